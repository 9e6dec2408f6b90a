/*
 * Builds each service request as a THttpRequest value. Post and Get fill in the method, address
 * and profile. Form bodies come from FormEncodeLines over "name=value" lines, and query values
 * pass through Q, so only ASCII from FormEncodeComponent reaches an address. The note requests
 * share AccountQuery, and most of them repeat the credentials in the body. Every variable part
 * comes from a TServiceCredentials snapshot and TServiceSettings.
 */
#include "servicerequests.h"

#include "core/helpers.h"
#include "core/noteoptions.h"

#include <QCryptographicHash>

// Post sets this on every POST; Get sets no content type.
const QByteArray FormContentType = "application/x-www-form-urlencoded";

namespace {

QString Q(const QString& value) {
    // FormEncodeComponent emits only ASCII, so the Latin-1 conversion is exact. A value such as
    // "a&b" becomes "a%26b" and cannot start a new parameter.
    return QString::fromLatin1(FormEncodeComponent(value));
}

// "?userid=..&userpass=..&pcid=.." shared by the note service requests.
QString AccountQuery(const TServiceCredentials& c) {
    // Each value is encoded on its own while "?", "&" and "=" stay literal. An empty UserID gives
    // "?userid=&userpass=...".
    return QStringLiteral("?userid=") + Q(c.UserID) + QStringLiteral("&userpass=") + Q(c.UserPass) +
           QStringLiteral("&pcid=") + Q(c.PcID);
}

THttpRequest Post(const QString& url, THttpProfile profile, const QByteArray& body) {
    THttpRequest r;
    r.Method = "POST";
    r.Url = url;
    r.Profile = profile;
    r.Body = body;
    // Every POST built here is form-shaped, including the update-history body that is assembled by
    // hand.
    r.ContentType = FormContentType;
    return r;
}

THttpRequest Get(const QString& url, THttpProfile profile) {
    THttpRequest r;
    r.Method = "GET";
    r.Url = url;
    r.Profile = profile;
    return r;
}

QByteArray UploadBody(const QString& notesXml) {
    // One nameless line; the service percent-decodes twice.
    return FormEncodeLines({UrlEncode(notesXml.toUtf8())});
}

} // namespace

TServiceCredentials CredentialsSnapshot(const TNoteOptions& options) {
    // Account() is read once into a local copy, so the number, name and digest all come from the
    // same TAccount value.
    const TAccount account = options.Account();
    return {account.UserID, account.UserName, account.UserPass, options.configPcID(),
            options.configAffId()};
}

QString PasswordDigest(const QString& password) {
    // The 16 hash bytes become 32 hexadecimal characters, and toHex writes them in lower case.
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

QByteArray FormEncodeComponent(const QString& text) {
    // The digits are upper case, so the byte 0xC3 becomes "%C3".
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    // Each byte produces at most three output bytes, so one reservation covers the worst case.
    out.reserve(bytes.size() * 3);
    // Example: "a b&é" gives "a+b%26%C3%A9", where é is the two UTF-8 bytes C3 A9. "~" is not in
    // the kept set, so it becomes "%7E".
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
            b == '*' || b == '-' || b == '.' || b == '_') {
            out += char(b);
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

QByteArray FormEncodeLines(const QStringList& lines) {
    QByteArray out;
    for (int i = 0; i < lines.size(); ++i) {
        // The "&" separator goes in unencoded, and an empty list gives an empty body.
        if (i > 0) out += '&';
        const QString& line = lines[i];
        // Only the first "=" splits the line, so "nid=a=b" gives "nid=a%3Db".
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            // A line without "=", such as the upload's single line, goes out with no "=" at all.
            out += FormEncodeComponent(line);
        } else {
            out += FormEncodeComponent(line.left(eq));
            out += '=';
            out += FormEncodeComponent(line.mid(eq + 1));
        }
    }
    return out;
}

THttpRequest BuildUploadNotesRequest(const TServiceSettings& settings,
                                     const TServiceCredentials& credentials, TUploadFields fields,
                                     const QString& notesXml) {
    // The text from UploadFieldsToString goes into the query as it is, and os is always "Windows".
    const QString url = settings.NoteServiceBaseUrl() + QStringLiteral("update_note.php") +
                        AccountQuery(credentials) + QStringLiteral("&uploadfields=") +
                        UploadFieldsToString(fields) + QStringLiteral("&os=Windows");
    return Post(url, THttpProfile::Service, UploadBody(notesXml));
}

THttpRequest BuildUploadOnCloseRequest(const TServiceSettings& settings,
                                       const TServiceCredentials& credentials,
                                       const QString& notesXml) {
    const QString url = settings.NoteServiceBaseUrl() + QStringLiteral("update_note.php") +
                        AccountQuery(credentials);
    // This uses the same base address and account query as the normal upload, but the plain
    // profile instead of the service one.
    THttpRequest r = Post(url, THttpProfile::Plain, UploadBody(notesXml));
    // The plain profile has no time-outs, and the program is closing.
    r.DeadlineMs = UploadOnCloseDeadlineMs;
    return r;
}

THttpRequest BuildDeleteNoteRequest(const TServiceSettings& settings,
                                    const TServiceCredentials& credentials, const QString& noteId) {
    // Here the credentials travel only in the body, and they include the account name, which the
    // other note requests do not send.
    return Post(settings.NoteServiceBaseUrl() + QStringLiteral("del_note.php"),
                THttpProfile::Service,
                FormEncodeLines({QStringLiteral("nid=") + noteId,
                                 QStringLiteral("userid=") + credentials.UserID,
                                 QStringLiteral("userpass=") + credentials.UserPass,
                                 QStringLiteral("username=") + credentials.UserName}));
}

THttpRequest BuildGetNotesRequest(const TServiceSettings& settings,
                                  const TServiceCredentials& credentials) {
    // The account goes both into the query and into the form fields of the body.
    return Post(settings.NoteServiceBaseUrl() + QStringLiteral("get_notes.php") +
                    AccountQuery(credentials),
                THttpProfile::Service,
                FormEncodeLines({QStringLiteral("userid=") + credentials.UserID,
                                 QStringLiteral("userpass=") + credentials.UserPass,
                                 QStringLiteral("pcid=") + credentials.PcID}));
}

THttpRequest BuildGetSingleNoteRequest(const TServiceSettings& settings,
                                       const TServiceCredentials& credentials,
                                       const QString& noteId) {
    // noteId is encoded by Q in the query and by FormEncodeLines in the body, so both copies carry
    // the same text.
    return Post(settings.NoteServiceBaseUrl() + QStringLiteral("get_single_note.php") +
                    AccountQuery(credentials) + QStringLiteral("&noteid=") + Q(noteId),
                THttpProfile::Service,
                FormEncodeLines({QStringLiteral("userid=") + credentials.UserID,
                                 QStringLiteral("userpass=") + credentials.UserPass,
                                 QStringLiteral("pcid=") + credentials.PcID,
                                 QStringLiteral("noteid=") + noteId}));
}

THttpRequest BuildAttachmentRequest(const TServiceSettings& settings,
                                    const TServiceCredentials& credentials, const QString& noteId,
                                    int noteType) {
    // This is a GET with no body. The note type is a number, so QString::number gives digits that
    // need no encoding.
    return Get(settings.NoteServiceBaseUrl() + QStringLiteral("downloadfiles.php") +
                   AccountQuery(credentials) + QStringLiteral("&notetype=") +
                   QString::number(noteType) + QStringLiteral("&noteid=") + Q(noteId),
               THttpProfile::Service);
}

THttpRequest BuildSingleNoteAttachmentRequest(const TServiceSettings& settings,
                                              const TServiceCredentials& credentials,
                                              const QString& noteId) {
    return Get(settings.NoteServiceBaseUrl() + QStringLiteral("downloadfiles.php") +
                   AccountQuery(credentials) + QStringLiteral("&noteid=") + Q(noteId),
               THttpProfile::Service);
}

THttpRequest BuildServiceInfoRequest(const TServiceSettings& settings) {
    // No credentials are sent; the address depends only on NoteSiteUrl.
    return Get(settings.NoteSiteUrl() + QStringLiteral("/pimonote.xml"), THttpProfile::Service);
}

THttpRequest BuildSignInRequest(const TServiceSettings& settings, const QString& typedName,
                                const QString& password, const QString& appVersion) {
    // Only the trimmed name and the digest of the password leave the program, and the product list
    // is fixed.
    return Post(settings.SignOnBaseUrl() + QStringLiteral("login_80124.php"), THttpProfile::SignIn,
                FormEncodeLines({QStringLiteral("username=") + typedName.trimmed(),
                                 QStringLiteral("password=") + PasswordDigest(password),
                                 QStringLiteral("version=") + appVersion,
                                 QStringLiteral("productidlist=1,2")}));
}

THttpRequest BuildSignUpRequest(const TServiceSettings& settings, const TSignUpForm& form,
                                const TServiceCredentials& credentials) {
    // The name is sent trimmed as username but as typed as uemail. The password goes in plain, not
    // as a digest, and affid is the only place AffId is used.
    return Post(
        settings.SignOnBaseUrl() + QStringLiteral("reg_6541z.php"), THttpProfile::SignUp,
        FormEncodeLines(
            {QStringLiteral("username=") + form.Email.trimmed(),
             QStringLiteral("password=") + form.Password, QStringLiteral("uemail=") + form.Email,
             QStringLiteral("uname=") + form.UName, QStringLiteral("utel=") + form.Tel,
             QStringLiteral("umobile=") + form.Mobile, QStringLiteral("usite=") + form.Site,
             QStringLiteral("uprovince=") + form.Province, QStringLiteral("ucity=") + form.City,
             QStringLiteral("uqq=") + form.QQ, QStringLiteral("umsn=") + form.Msn,
             QStringLiteral("uremark=") + form.Remark, QStringLiteral("regfrom=Pimo Note"),
             QStringLiteral("affid=") + credentials.AffId}));
}

QString AdvertisementAppFlag() {
    return UrlEncode(QByteArrayLiteral("Pimo Note"));
}

QString AdvertisementVersionFlag(const QString& appVersion) {
    // The "v" prefix is added before encoding, so it is encoded together with the version.
    return UrlEncode((QStringLiteral("v") + appVersion).toUtf8());
}

THttpRequest BuildAdvertisementRequest(const TServiceSettings& settings, int langId,
                                       const QString& appFlag, const QString& versionFlag) {
    // The flags are UrlEncoded already: letters, digits, "+" and "%XX" only.
    return Get(settings.AdServiceUrl() + QStringLiteral("?clang=") + QString::number(langId) +
                   QStringLiteral("&app=") + appFlag + QStringLiteral("&appver=") + versionFlag,
               THttpProfile::Advertisement);
}

THttpRequest BuildFeedbackRequest(const TServiceSettings& settings, const QString& name,
                                  const QString& email, const QString& content,
                                  const QString& appVersion) {
    // Each value is UrlEncoded here. FormEncodeLines then splits at the "=" this lambda writes and
    // form-encodes the result again, so any "%" from UrlEncode becomes "%25".
    auto line = [](const char* field, const QString& value) {
        return QLatin1String(field) + QLatin1Char('=') + UrlEncode(value.toUtf8());
    };
    return Post(
        settings.MakerSiteUrl() + QStringLiteral("/utils/feedback.php"), THttpProfile::Plain,
        FormEncodeLines({line("fbname", name), line("fbemail", email), line("fbcontent", content),
                         line("fbproduct", QStringLiteral("Pimo Note v") + appVersion)}));
}

QString QrDownloadPageUrl(const TServiceSettings& settings,
                          const TServiceCredentials& credentials) {
    // Only the account number goes into the query; this address carries no digest.
    return settings.NoteSiteUrl() + QStringLiteral("/qrcode_dl.php?userid=") +
           Q(credentials.UserID);
}

THttpRequest BuildUpdateHistoryRequest(const TServiceSettings& settings,
                                       const TServiceCredentials& credentials,
                                       const QString& noteId) {
    // This body is built by hand rather than with FormEncodeLines. Q keeps every value ASCII, so
    // toLatin1 loses nothing.
    const QString body = QStringLiteral("userid=") + Q(credentials.UserID) +
                         QStringLiteral("&userpass=") + Q(credentials.UserPass) +
                         QStringLiteral("&noteid=") + Q(noteId);
    return Post(settings.NoteSiteUrl() + QStringLiteral("/update_his.php"), THttpProfile::Plain,
                body.toLatin1());
}

QString HomePageUrl(const TServiceSettings& settings, const QString& appVersion) {
    // The version is encoded by Q, which keeps dots, so "1.0" stays "1.0".
    return settings.NoteSiteUrl() + QStringLiteral("?from=app&version=") + Q(appVersion);
}

QString ForgotPasswordUrl(const TServiceSettings& settings) {
    return settings.MakerSiteUrl() + QStringLiteral("/forgotpassword.php");
}

QString SupportMailUrl(const TServiceSettings& settings) {
    // The address from SupportEmail is appended as it is, with no encoding.
    return QStringLiteral("mailto:") + settings.SupportEmail();
}
