/*
 * Serves the note program's HTTP endpoints on a QHttpServer, turning each request into calls on
 * the shared TServerStore and answering with short text codes, XML, HTML pages or raw bytes.
 * AddRoutes registers the handlers, makes every response close its connection and sends unmatched
 * GET paths under /update/ to files in the data folder. Note endpoints first pass Authenticate,
 * which reads userid and userpass from the query string or the parsed form body and yields 0 on
 * any failure, answered as "-2". Store failures are written to stderr through Warn and answered as
 * "-1" or "-3".
 */
#include "webservice.h"

#include "formcodec.h"
#include "pages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QMimeDatabase>
#include <QTextStream>
#include <QtEndian>
#include <cstdio>

namespace {

using TStatus = QHttpServerResponse::StatusCode;
using TMethod = QHttpServerRequest::Method;

const QByteArray TextType = "text/plain; charset=utf-8";
const QByteArray XmlType = "text/xml; charset=utf-8";
const QByteArray HtmlType = "text/html; charset=utf-8";

// An ads.xml larger than this is never read, so it leaves an empty byte array, fails IsAdsDocument
// and an empty list is sent with a warning.
constexpr qint64 MaxAdsFile = 1024 * 1024;
constexpr int MaxEmailBytes = 100; // the push login carries it in 100 bytes
constexpr int MinPasswordLength = 6;

// The numeric code in the body is what the program reads; the HTTP status stays 200 unless a
// caller passes another, so most failures travel only in the code.
QHttpServerResponse Reply(const QByteArray& code, TStatus status = TStatus::Ok) {
    return QHttpServerResponse(TextType, code, status);
}

QHttpServerResponse Html(const QByteArray& page, TStatus status = TStatus::Ok) {
    return QHttpServerResponse(HtmlType, page, status);
}

QHttpServerResponse NotFound() {
    return Html(MessagePage(QStringLiteral("Not found"),
                            QStringLiteral("There is no such page on this service.")),
                TStatus::NotFound);
}

QString QueryValue(const QHttpServerRequest& request, const QString& name) {
    // Percent escapes are resolved; a missing item gives an empty string.
    return request.query().queryItemValue(name, QUrl::FullyDecoded);
}

// A value given in the query string or, failing that, as a form field.
QString Value(const QHttpServerRequest& request, const TFormFields* form, const char* name) {
    const QString key = QLatin1String(name);
    // The query string wins even when the form also has the field; with a null form and no query
    // item the result is empty.
    if (request.query().hasQueryItem(key)) return QueryValue(request, key);
    return form ? form->Text(name) : QString();
}

bool IsPlausibleEmail(const QString& email) {
    // The limit counts UTF-8 bytes, not characters: 60 two-byte characters make 120 bytes and are
    // rejected.
    if (email.isEmpty() || email.toUtf8().size() > MaxEmailBytes) return false;
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0 || email.indexOf(QLatin1Char('@'), at + 1) >= 0) return false;
    const QString domain = email.mid(at + 1);
    const qsizetype dot = domain.indexOf(QLatin1Char('.'));
    if (dot <= 0 || domain.endsWith(QLatin1Char('.'))) return false;
    for (QChar c : email)
        if (c.isSpace() || c.category() == QChar::Other_Control) return false;
    return true;
}

void Warn(const QString& text) {
    // Flushed at once so the warning appears right away even when stderr is buffered.
    std::fprintf(stderr, "pimo-server: %s\n", qPrintable(text));
    std::fflush(stderr);
}

} // namespace

TWebService::TWebService(TServerStore& store, TServiceConfig config)
    : FStore(store), FConfig(std::move(config)) {}

void TWebService::AddRoutes(QHttpServer& server, bool secure) {
    server.route(QStringLiteral("/api/ovo13/update_note.php"), TMethod::Post,
                 [this](const QHttpServerRequest& r) { return UpdateNote(r); });
    server.route(QStringLiteral("/api/ovo13/del_note.php"), TMethod::Post,
                 [this](const QHttpServerRequest& r) { return DeleteNote(r); });
    server.route(QStringLiteral("/api/ovo13/get_notes.php"), TMethod::Post,
                 [this](const QHttpServerRequest& r) { return GetNotes(r); });
    server.route(QStringLiteral("/api/ovo13/get_single_note.php"), TMethod::Post,
                 [this](const QHttpServerRequest& r) { return GetSingleNote(r); });
    server.route(QStringLiteral("/api/ovo13/downloadfiles.php"), TMethod::Get,
                 [this](const QHttpServerRequest& r) { return DownloadFile(r); });
    server.route(QStringLiteral("/pimonote.xml"), TMethod::Get, [this] {
        return QHttpServerResponse(XmlType, BasicInfoXml(FConfig.PushAddress));
    });
    // Sign-in and sign-up exist only on a server set up with secure true; elsewhere those paths
    // reach the missing handler and get the 404 page.
    if (secure) {
        server.route(QStringLiteral("/v3/login_80124.php"), TMethod::Post,
                     [this](const QHttpServerRequest& r) { return SignIn(r); });
        server.route(QStringLiteral("/v3/reg_6541z.php"), TMethod::Post,
                     [this](const QHttpServerRequest& r) { return SignUp(r); });
    }
    server.route(QStringLiteral("/getad.php"), TMethod::Get, [this] { return Advertisements(); });
    server.route(QStringLiteral("/utils/feedback.php"), TMethod::Post,
                 [this](const QHttpServerRequest& r) { return Feedback(r); });
    server.route(QStringLiteral("/qrcode_dl.php"), TMethod::Get, [](const QHttpServerRequest& r) {
        return Html(QrDownloadPage(QueryValue(r, QStringLiteral("userid"))));
    });
    server.route(QStringLiteral("/update_his.php"), TMethod::Post,
                 [this](const QHttpServerRequest& r) { return UpdateHistory(r); });
    server.route(QStringLiteral("/forgotpassword.php"), TMethod::Get,
                 [] { return Html(ForgotPasswordPage()); });
    server.route(QStringLiteral("/greenversion.php"), TMethod::Get,
                 [] { return Html(PortableVersionPage()); });
    server.route(QStringLiteral("/"), TMethod::Get, [] { return Html(HomePage()); });

    // Every connection carries one request (see THttpGate).
    server.afterRequest([](QHttpServerResponse&& response) {
        response.setHeader("Connection", "close");
        return std::move(response);
    });
    server.setMissingHandler([this](const QHttpServerRequest& request,
                                    QHttpServerResponder&& responder) {
        const QString path = request.url().path(QUrl::FullyDecoded);
        const QString prefix = QStringLiteral("/update/");
        // "/update/a/b.zip" becomes "a/b.zip"; any other unmatched path, or a non-GET method, gets
        // the 404 page.
        QHttpServerResponse response = request.method() == TMethod::Get && path.startsWith(prefix)
                                           ? UpdateFile(path.mid(prefix.size()))
                                           : NotFound();
        // Set here too, so update downloads and 404 pages close the connection like the routed
        // replies.
        response.setHeader("Connection", "close");
        response.write(std::move(responder));
    });
}

qint64 TWebService::Authenticate(const QHttpServerRequest& request, const TFormFields* form) {
    bool ok = false;
    // "  42 " gives 42; text, 0 or a negative number answer 0 without asking the store. The
    // password value is passed untrimmed.
    const qint64 userId = Value(request, form, "userid").trimmed().toLongLong(&ok);
    if (!ok || userId <= 0) return 0;
    return FStore.CheckCredential(userId, Value(request, form, "userpass")) ? userId : 0;
}

QHttpServerResponse TWebService::UpdateNote(const QHttpServerRequest& request) {
    // Credentials come only from the query string, because the body is the encoded note document
    // handed to DecodeTwice, not a form.
    const qint64 userId = Authenticate(request, nullptr);
    if (userId == 0) return Reply("-2");
    const auto xml = DecodeTwice(request.body());
    if (!xml) return Reply("-1");
    QString why;
    const auto notes = ParseUploadXml(*xml, &why);
    if (!notes) return Reply("-1");

    // Without uploadfields (the upload when the program closes) every field
    // counts as changed.
    std::array<bool, 11> mask;
    mask.fill(true);
    const QString fields = QueryValue(request, QStringLiteral("uploadfields"));
    // uploadfields is read one character per field: any character but '0' marks the field changed.
    // "101" gives true, false, true and leaves the other eight true; characters past the eleventh
    // are ignored.
    for (int k = 0; k < int(mask.size()) && k < fields.size(); ++k)
        mask[k] = fields[k] != QLatin1Char('0');
    // All notes go into one transaction, so a failure answers "-1" for the whole upload.
    if (!FStore.ApplyUpload(userId, *notes, mask)) {
        Warn(QStringLiteral("an upload could not be stored: %1").arg(FStore.LastError()));
        return Reply("-1");
    }
    return Reply("0");
}

QHttpServerResponse TWebService::DeleteNote(const QHttpServerRequest& request) {
    TFormFields form;
    form.Parse(request.body());
    const qint64 userId = Authenticate(request, &form);
    if (userId == 0) return Reply("-2");
    const QString noteId = Value(request, &form, "nid").trimmed();
    if (noteId.isEmpty()) return Reply("-1");
    // Unknown and Failed both answer "-1"; only a store failure is logged.
    switch (FStore.DeleteNote(userId, noteId)) {
    case TServerStore::TDeleteResult::Deleted:
        return Reply("0");
    case TServerStore::TDeleteResult::Unknown:
        return Reply("-1");
    case TServerStore::TDeleteResult::Failed:
        break;
    }
    Warn(QStringLiteral("a deletion could not be stored: %1").arg(FStore.LastError()));
    return Reply("-1");
}

QHttpServerResponse TWebService::GetNotes(const QHttpServerRequest& request) {
    TFormFields form;
    form.Parse(request.body());
    const qint64 userId = Authenticate(request, &form);
    if (userId == 0) return Reply("-2");
    const auto rows = FStore.ReadNotes(userId);
    // A read failure also sets status 500, unlike the upload and delete paths, which answer 200.
    if (!rows) return Reply("-1", TStatus::InternalServerError);
    return QHttpServerResponse(XmlType, WriteNotesXml(*rows));
}

QHttpServerResponse TWebService::GetSingleNote(const QHttpServerRequest& request) {
    TFormFields form;
    form.Parse(request.body());
    const qint64 userId = Authenticate(request, &form);
    if (userId == 0) return Reply("-2");
    // A deleted or unknown note gives an empty list: the program then keeps
    // its own copy instead of losing the text.
    const auto rows = FStore.ReadLiveNote(userId, Value(request, &form, "noteid").trimmed());
    if (!rows) return Reply("-1", TStatus::InternalServerError);
    return QHttpServerResponse(XmlType, WriteNotesXml(*rows));
}

QHttpServerResponse TWebService::DownloadFile(const QHttpServerRequest& request) {
    // A GET request, so userid, userpass and noteid come from the query string only; failures also
    // carry 403 or 404.
    const qint64 userId = Authenticate(request, nullptr);
    if (userId == 0) return Reply("-2", TStatus::Forbidden);
    const auto file = FStore.ReadAttachment(userId, QueryValue(request, QStringLiteral("noteid")));
    if (!file) return Reply("-1", TStatus::NotFound);
    const QString type = QueryValue(request, QStringLiteral("notetype"));
    // notetype is optional; when given it must match the stored type, so notetype=2 for a
    // recording (type 1) gives 404. A non-numeric value reads as 0.
    if (!type.isEmpty() && type.toInt() != file->NoteType) return Reply("-1", TStatus::NotFound);
    // Only type 2 (a picture) is labelled image/png; every other type goes out as raw bytes.
    return QHttpServerResponse(file->NoteType == 2 ? QByteArray("image/png")
                                                   : QByteArray("application/octet-stream"),
                               file->Content);
}

QHttpServerResponse TWebService::SignIn(const QHttpServerRequest& request) {
    TFormFields form;
    form.Parse(request.body());
    const QString name = form.Text("username").trimmed();
    const QString digest = form.Text("password");
    const qint64 userId = name.isEmpty() ? 0 : FStore.SignIn(name, digest);
    // Eight little-endian bytes: a 32-bit status (0 success, -1 failure) then the account number
    // cut to 32 bits. Account 12345 gives 00 00 00 00 39 30 00 00; a failure gives FF FF FF FF 00
    // 00 00 00. An empty name skips the store.
    QByteArray reply(8, '\0');
    qToLittleEndian<qint32>(userId > 0 ? 0 : -1, reply.data());
    qToLittleEndian<qint32>(qint32(userId), reply.data() + 4);
    return QHttpServerResponse(QByteArray("application/octet-stream"), reply);
}

QHttpServerResponse TWebService::SignUp(const QHttpServerRequest& request) {
    TFormFields form;
    // Unlike the other form handlers, an unparsable body is refused here.
    if (!form.Parse(request.body())) return Reply("-1");
    TNewAccount account;
    account.Email = form.Text("username").trimmed();
    const QString password = form.Text("password");
    account.Name = form.Text("uname").trimmed();
    // The length check counts QString units; the password is then reduced to its digest, so the
    // store never sees it.
    if (!IsPlausibleEmail(account.Email) || password.size() < MinPasswordLength ||
        account.Name.isEmpty())
        return Reply("-1");
    account.Digest = PasswordDigest(password);
    account.Tel = form.Text("utel");
    account.Mobile = form.Text("umobile");
    account.Site = form.Text("usite");
    account.Province = form.Text("uprovince");
    account.City = form.Text("ucity");
    account.QQ = form.Text("uqq");
    account.Msn = form.Text("umsn");
    account.Remark = form.Text("uremark");
    account.RegFrom = form.Text("regfrom");
    account.AffId = form.Text("affid");
    qint64 userId = 0;
    // Codes: 0 added, -1 invalid input, -2 address already registered, -3 store failure.
    switch (FStore.AddAccount(account, &userId)) {
    case TServerStore::TAddResult::Added:
        return Reply("0");
    case TServerStore::TAddResult::Exists:
        return Reply("-2");
    case TServerStore::TAddResult::Failed:
        break;
    }
    Warn(QStringLiteral("an account could not be stored: %1").arg(FStore.LastError()));
    return Reply("-3");
}

QHttpServerResponse TWebService::Advertisements() {
    QFile file(FConfig.DataDir + QStringLiteral("/ads.xml"));
    // A missing file is normal and gives the empty list without a warning.
    if (!file.exists()) return QHttpServerResponse(XmlType, EmptyAdsXml());
    QByteArray xml;
    // The size is checked before opening, so an oversized or unreadable file leaves xml empty and
    // falls into the warning below.
    if (file.size() <= MaxAdsFile && file.open(QIODevice::ReadOnly)) xml = file.readAll();
    if (!IsAdsDocument(xml)) {
        Warn(QStringLiteral("%1 is not an advertisement list (root element ads); an empty "
                            "list is sent instead")
                 .arg(file.fileName()));
        return QHttpServerResponse(XmlType, EmptyAdsXml());
    }
    return QHttpServerResponse(XmlType, xml);
}

QHttpServerResponse TWebService::Feedback(const QHttpServerRequest& request) {
    TFormFields form;
    if (!form.Parse(request.body())) return Reply("-1");
    // Each value was URL-encoded by the program before the form encoding.
    auto value = [&](const char* name) -> std::optional<QString> {
        // A missing field or one whose second decoding fails makes the whole submission answer
        // "-1".
        if (!form.Contains(name)) return std::nullopt;
        const auto bytes = PercentDecode(form.Raw(name), true);
        if (!bytes) return std::nullopt;
        return QString::fromUtf8(*bytes);
    };
    const auto name = value("fbname");
    const auto email = value("fbemail");
    const auto content = value("fbcontent");
    const auto product = value("fbproduct");
    // The program sends an empty name when the user gave none.
    if (!name || !email || !content || !product || email->trimmed().isEmpty() ||
        content->trimmed().isEmpty() || product->trimmed().isEmpty())
        return Reply("-1");
    if (!FStore.AddFeedback(
            {*name, *email, *content, *product, request.remoteAddress().toString()})) {
        Warn(QStringLiteral("feedback could not be stored: %1").arg(FStore.LastError()));
        return Reply("-3");
    }
    return Reply("0");
}

QHttpServerResponse TWebService::UpdateHistory(const QHttpServerRequest& request) {
    TFormFields form;
    form.Parse(request.body());
    const qint64 userId = Authenticate(request, &form);
    // This endpoint answers with HTML pages, so failures are shown as message pages with 403 or
    // 500 instead of codes.
    if (userId == 0)
        return Html(MessagePage(QStringLiteral("Note history"),
                                QStringLiteral("The account or its password was not accepted. "
                                               "Sign in again in the note program.")),
                    TStatus::Forbidden);
    const QString noteId = Value(request, &form, "noteid").trimmed();
    const auto entries = FStore.NoteHistory(userId, noteId);
    if (!entries)
        return Html(MessagePage(QStringLiteral("Note history"),
                                QStringLiteral("The history cannot be read just now.")),
                    TStatus::InternalServerError);
    return Html(HistoryPage(noteId, *entries));
}

QHttpServerResponse TWebService::UpdateFile(const QString& path) {
    // Nothing outside the update folder is reachable: no "." or ".." step,
    // and the file's real location (links resolved) must lie inside it.
    const QStringList steps = path.split(QLatin1Char('/'));
    // Empty steps reject "a//b" and leading or trailing slashes; "../x", backslashes and NUL
    // characters also give 404.
    for (const QString& step : steps)
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String("..") ||
            step.contains(QLatin1Char('\\')) || step.contains(QChar(0)))
            return NotFound();
    const QString root = QFileInfo(FConfig.DataDir + QStringLiteral("/update")).canonicalFilePath();
    // An empty canonical path means the update folder does not exist.
    if (root.isEmpty()) return NotFound();
    const QFileInfo info(root + QLatin1Char('/') + path);
    const QString real = info.canonicalFilePath();
    // Comparing against root plus '/' stops a sibling such as "update2" from passing as inside
    // "update"; canonicalFilePath is empty for a missing file, and isFile turns away folders.
    if (real.isEmpty() || !real.startsWith(root + QLatin1Char('/')) || !info.isFile())
        return NotFound();
    QFile file(real);
    if (!file.open(QIODevice::ReadOnly)) return NotFound();
    // Shared across calls; the type comes from the file's extension only, not its contents.
    static const QMimeDatabase mimes;
    const QByteArray type =
        mimes.mimeTypeForFile(real, QMimeDatabase::MatchExtension).name().toUtf8();
    return QHttpServerResponse(type, file.readAll());
}
