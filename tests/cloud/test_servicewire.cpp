/*
 * Checks how service requests are built, how they look on the wire, and how replies are read.
 * initTestCase starts a local recording HTTP server and writes its base URL into a settings file
 * loaded into FSettings. Every builder used later relies on those URLs, and Send returns exactly
 * what the server received: request line, target, query, headers and body. Reply readers are fed
 * THttpReply values built in memory, without a network. They are checked for network and
 * HTTP-status failures, refused credentials, charsets, broken or wrongly rooted XML, and random
 * edits to good documents.
 */
#include "common/testmain.h"

#include "cloud/servicereplies.h"
#include "cloud/servicerequests.h"
#include "core/helpers.h"
#include "core/queryresult.h"
#include "testhttpserver.h"

#include <QRandomGenerator>

namespace {

// The PC id appears as pcid= in account queries, compared as Latin-1 bytes.
const QString kPcId = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
// MD5 of "secret", the digest the services take as the credential.
const QString kSecretDigest = QStringLiteral("5eb65d433a752f20d1da4eb86c784c8a");

TServiceCredentials Account() {
    // The user id "42" shows up as userid=42. The name with a space shows "+" encoding in the
    // delete body, and "aff7" returns as affid in the sign-up body.
    return {"42", "alice smith", kSecretDigest, kPcId, "aff7"};
}

// The service's side of the double encoding: percent-decode, then decode
// again reading "+" as a space.
QByteArray DecodeTwice(const QByteArray& wire) {
    // Order matters. A space arrives as %2B, becomes "+" after the first pass and is then turned
    // into a space. A literal "+" arrives as %252B, is still %2B after the first pass, escapes the
    // replace, and only then decodes to "+".
    QByteArray once = QByteArray::fromPercentEncoding(wire);
    once.replace('+', ' ');
    return QByteArray::fromPercentEncoding(once);
}

TQueryResult OneNote(const QString& text) {
    // The columns and the row values line up one to one. The null QVariant leaves filemd5 empty.
    TQueryResult q;
    q.Open = true;
    q.Columns = QStringList{"id", "mynote", "form_x", "filemd5", "notetype"};
    q.Rows = {{QString("N-1"), text, 10, QVariant(), 0}};
    return q;
}

THttpReply Reply(const QByteArray& body, const QByteArray& charset = {}) {
    // A successful reply with no error set. An empty charset leaves the choice of decoding to the
    // reader.
    THttpReply r;
    r.Status = 200;
    r.Body = body;
    r.Charset = charset;
    return r;
}

THttpReply FailedReply() {
    // A reply with only a network error: no status and no body.
    THttpReply r;
    r.Error = THttpError::ConnectionRefused;
    return r;
}

// Only the two top-level NOTEITEMs, a1 and b2, are expected; the one nested in OTHER must be
// skipped. The CDATA text keeps its "&", and b2 has no FontSize, which noteItemFields shows reads
// as 9.
const QByteArray kNotesDoc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                             "<NOTES><NOTEITEM><ID>a1</ID><MyNote><![CDATA[one & two]]></MyNote>"
                             "<shownote>1</shownote><FontSize>12</FontSize></NOTEITEM>"
                             "<OTHER><NOTEITEM><ID>nested</ID></NOTEITEM></OTHER>"
                             "<NOTEITEM><ID>b2</ID><NoteType>1</NoteType>"
                             "<FileMd5>abc</FileMd5></NOTEITEM></NOTES>";

} // namespace

// These declarations let the types serve as QTest data columns.
Q_DECLARE_METATYPE(THttpProfile)
Q_DECLARE_METATYPE(THttpRequest)
Q_DECLARE_METATYPE(TUploadFields)

class TestServiceWire : public QObject {
    Q_OBJECT
    TTestHttpServer FServer;
    // This is empty until initTestCase loads the settings file.
    TServiceSettings FSettings;

    // Sends the request to the recording server and returns what it received.
    TReceivedRequest Send(const THttpRequest& request, THttpReply* reply = nullptr) {
        THttpClient client(FSettings);
        // Counting before and after means a request that never reached the server returns an empty
        // record rather than an older one. The comparisons then fail instead of matching stale
        // data.
        const int before = FServer.Requests().size();
        const THttpReply r = client.Execute(request);
        if (reply) *reply = r;
        if (FServer.Requests().size() != before + 1) return {};
        return FServer.Requests().last();
    }

private slots:
    void initTestCase() {
        QVERIFY(FServer.StartPlain());
        // The directory and file are removed when this function returns. LoadFromFile reads them
        // inside that scope.
        QTemporaryDir dir;
        QFile f(dir.filePath("config.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray base = FServer.BaseUrl().toUtf8();
        // All four service URLs point at the one server. Sign-on requests go under /v3/ and
        // advertisements to /getad.php, which is where the request lines below come from.
        f.write("[Service]\nNoteSiteUrl=" + base + "\nSignOnBaseUrl=" + base +
                "/v3/\nAdServiceUrl=" + base + "/getad.php\nMakerSiteUrl=" + base + "\n");
        f.close();
        FSettings.LoadFromFile(f.fileName());
    }

    void formEncoding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        // Letters, digits and "*-._" pass through, and a space becomes "+". Everything else, "~"
        // included, becomes upper-case percent hex of its UTF-8 bytes.
        QTest::newRow("kept") << "Az09*-._" << QByteArray("Az09*-._");
        QTest::newRow("space") << "a b" << QByteArray("a+b");
        QTest::newRow("plus and percent") << "+%" << QByteArray("%2B%25");
        QTest::newRow("separators") << "=&?/" << QByteArray("%3D%26%3F%2F");
        QTest::newRow("tilde") << "~" << QByteArray("%7E");
        QTest::newRow("non-ASCII") << QString::fromUtf8("é中") << QByteArray("%C3%A9%E4%B8%AD");
        QTest::newRow("line break") << "a\r\nb" << QByteArray("a%0D%0Ab");
    }
    void formEncoding() {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(FormEncodeComponent(text), encoded);
    }

    void formLines() {
        // Each line is split at its first "=", and the name and value are encoded separately, so
        // "x==y" gives x=%3Dy. A line without "=" is encoded whole, and the lines are joined with
        // "&".
        QCOMPARE(FormEncodeLines({"a b=c d", "x==y", "no name here", "empty="}),
                 QByteArray("a+b=c+d&x=%3Dy&no+name+here&empty="));
    }

    // The upload: query as built, body double-encoded, and decoding twice
    // gives the UTF-8 document back.
    void upload_data() {
        QTest::addColumn<TUploadFields>("fields");
        QTest::addColumn<QString>("flags");
        // The flag string has 20 positions, and an empty set means every field. In both other rows
        // the first eleven positions mark the chosen fields and the last nine stay 1.
        QTest::newRow("empty set: everything") << TUploadFields() << QString(20, '1');
        QTest::newRow("reminder only") << TUploadFields{utAlert} << "00000001000111111111";
        QTest::newRow("font") << TUploadFields{utFontName, utFontSize, utFontBold}
                              << "00111000000111111111";
    }
    void upload() {
        QFETCH(TUploadFields, fields);
        QFETCH(QString, flags);
        QString xml;
        // The text holds a space, a percent sign, a non-ASCII letter and "<", so each layer of
        // encoding shows in the body check below.
        NotesToXml(OneNote(QString::fromUtf8("a b%é<")), xml);
        QVERIFY(!xml.isEmpty());

        const THttpRequest r = BuildUploadNotesRequest(FSettings, Account(), fields, xml);
        QCOMPARE(r.Profile, THttpProfile::Service);
        THttpReply reply;
        const TReceivedRequest got = Send(r, &reply);
        QVERIFY(reply.Ok());
        QCOMPARE(got.Method, QByteArray("POST"));
        QCOMPARE(got.Path, QByteArray("/api/ovo13/update_note.php"));
        // The account, the flags and os=Windows travel in the query in this order. The body
        // carries only the document.
        QCOMPARE(got.Query, "userid=42&userpass=" + kSecretDigest.toLatin1() +
                                "&pcid=" + kPcId.toLatin1() + "&uploadfields=" + flags.toLatin1() +
                                "&os=Windows");
        QCOMPARE(got.Header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // space -> "+" -> %2B; "%" -> %25 -> %2525; é -> %C3%A9 -> %25C3%25A9
        QVERIFY2(got.Body.contains("a%2Bb%2525%25C3%25A9%253C"), got.Body.constData());
        // After the double encoding no "&", "=", "+" or other separator remains in the body.
        for (char c : got.Body)
            QVERIFY2(QChar::fromLatin1(c).isLetterOrNumber() || c == '%', got.Body.constData());
        // Decoding twice restores the document's exact UTF-8 bytes.
        QCOMPARE(DecodeTwice(got.Body), xml.toUtf8());
    }

    void uploadOnClose() {
        QString xml;
        NotesToXml(OneNote("x"), xml);
        // The upload made on close uses the Plain profile and its own deadline. Its query carries
        // only the credentials, without uploadfields or os.
        const THttpRequest r = BuildUploadOnCloseRequest(FSettings, Account(), xml);
        QCOMPARE(r.Profile, THttpProfile::Plain);
        QCOMPARE(r.DeadlineMs, UploadOnCloseDeadlineMs);
        const TReceivedRequest got = Send(r);
        QCOMPARE(got.Target, "/api/ovo13/update_note.php?userid=42&userpass=" +
                                 kSecretDigest.toLatin1() + "&pcid=" + kPcId.toLatin1());
        QCOMPARE(DecodeTwice(got.Body), xml.toUtf8());
    }

    // Every other request: method, target and body as the server got them.
    void requests_data() {
        // Each row gives the built request, the profile it must carry, and the exact request line
        // and body the server must see.
        QTest::addColumn<THttpRequest>("request");
        QTest::addColumn<THttpProfile>("profile");
        QTest::addColumn<QByteArray>("requestLine");
        QTest::addColumn<QByteArray>("body");
        const TServiceCredentials c = Account();
        const QByteArray d = kSecretDigest.toLatin1();
        const QByteArray pc = kPcId.toLatin1();
        const QByteArray account = "userid=42&userpass=" + d + "&pcid=" + pc;
        // Delete sends everything in the body, and the name's space becomes "+".
        QTest::newRow("delete") << BuildDeleteNoteRequest(FSettings, c, "N-1")
                                << THttpProfile::Service
                                << QByteArray("POST /api/ovo13/del_note.php HTTP/1.1")
                                << "nid=N-1&userid=42&userpass=" + d + "&username=alice+smith";
        // Fetching all notes sends the account both in the query and again as the body.
        QTest::newRow("all notes")
            << BuildGetNotesRequest(FSettings, c) << THttpProfile::Service
            << "POST /api/ovo13/get_notes.php?" + account + " HTTP/1.1" << account;
        QTest::newRow("one note") << BuildGetSingleNoteRequest(FSettings, c, "N-1")
                                  << THttpProfile::Service
                                  << "POST /api/ovo13/get_single_note.php?" + account +
                                         "&noteid=N-1 HTTP/1.1"
                                  << account + "&noteid=N-1";
        // The attachment GET puts notetype before noteid and has no body. Fetching before editing
        // omits notetype.
        QTest::newRow("attachment")
            << BuildAttachmentRequest(FSettings, c, "N-1", 2) << THttpProfile::Service
            << "GET /api/ovo13/downloadfiles.php?" + account + "&notetype=2&noteid=N-1 HTTP/1.1"
            << QByteArray();
        QTest::newRow("attachment before editing")
            << BuildSingleNoteAttachmentRequest(FSettings, c, "N-1") << THttpProfile::Service
            << "GET /api/ovo13/downloadfiles.php?" + account + "&noteid=N-1 HTTP/1.1"
            << QByteArray();
        QTest::newRow("service information")
            << BuildServiceInfoRequest(FSettings) << THttpProfile::Service
            << QByteArray("GET /pimonote.xml HTTP/1.1") << QByteArray();
        // Only the digest of the password travels.
        QTest::newRow("sign-in") << BuildSignInRequest(FSettings, "  alice@mail.org ", "secret",
                                                       "1.0.13.0")
                                 << THttpProfile::SignIn
                                 << QByteArray("POST /v3/login_80124.php HTTP/1.1")
                                 << "username=alice%40mail.org&password=" + d +
                                        "&version=1.0.13.0&productidlist=1%2C2";
        TSignUpForm form;
        // The username field gets the trimmed email, while uemail keeps the leading space as "+".
        // The password's leading space is kept, and empty fields are still sent as name=.
        form.Email = " bob@mail.org";
        form.Password = " my secret";
        form.UName = "Bob";
        form.Remark = "hi & bye";
        QTest::newRow("sign-up sends the password itself")
            << BuildSignUpRequest(FSettings, form, c) << THttpProfile::SignUp
            << QByteArray("POST /v3/reg_6541z.php HTTP/1.1")
            << QByteArray("username=bob%40mail.org&password=+my+secret&uemail=+bob%40mail.org"
                          "&uname=Bob&utel=&umobile=&usite=&uprovince=&ucity=&uqq=&umsn="
                          "&uremark=hi+%26+bye&regfrom=Pimo+Note&affid=aff7");
        // Qt writes %2E as "." on the wire; the decoded value is the same.
        QTest::newRow("advertisements")
            << BuildAdvertisementRequest(FSettings, 2052, AdvertisementAppFlag(),
                                         AdvertisementVersionFlag("1.0.13.0"))
            << THttpProfile::Advertisement
            << QByteArray("GET /getad.php?clang=2052&app=Pimo+Note&appver=v1.0.13.0 HTTP/1.1")
            << QByteArray();
        // Feedback values are encoded twice. "@" becomes %40 and then %2540, "." becomes %2E and
        // then %252E, and a space becomes "+" and then %2B. The empty name stays empty.
        QTest::newRow("feedback, empty name")
            << BuildFeedbackRequest(FSettings, "", "a@b.cd", "x+y z", "1.0.13.0")
            << THttpProfile::Plain << QByteArray("POST /utils/feedback.php HTTP/1.1")
            << QByteArray("fbname=&fbemail=a%2540b%252Ecd&fbcontent=x%252By%2Bz"
                          "&fbproduct=Pimo%2BNote%2Bv1%252E0%252E13%252E0");
    }
    void requests() {
        QFETCH(THttpRequest, request);
        QFETCH(THttpProfile, profile);
        QFETCH(QByteArray, requestLine);
        QFETCH(QByteArray, body);
        QCOMPARE(request.Profile, profile);
        const TReceivedRequest got = Send(request);
        QCOMPARE(got.RequestLine, requestLine);
        QCOMPARE(got.Body, body);
        // Only POST requests carry a form body, so only they are checked for its content type.
        if (request.Method == "POST")
            QCOMPARE(got.Header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    }

    void advertisementFlagsAsBuilt() {
        // The flags come already encoded: the space as "+" and each dot in the version as %2E.
        QCOMPARE(AdvertisementAppFlag(), QString("Pimo+Note"));
        QCOMPARE(AdvertisementVersionFlag("1.0.13.0"), QString("v1%2E0%2E13%2E0"));
        const THttpRequest r = BuildAdvertisementRequest(FSettings, 1033, AdvertisementAppFlag(),
                                                         AdvertisementVersionFlag(GetAppVersion()));
        // The version is taken from GetAppVersion, so this test follows whatever version the build
        // reports.
        QVERIFY(r.Url.endsWith("/getad.php?clang=1033&app=Pimo+Note&appver=" +
                               UrlEncode(("v" + GetAppVersion()).toUtf8())));
        // The built URL string itself keeps %2E for every dot, before the form seen on the wire.
        QVERIFY(r.Url.contains("appver=v" + GetAppVersion().replace(".", "%2E")));
    }

    void feedbackDecodesBack() {
        const QString content = QString::fromUtf8("1+1 = 2\n100% sûr <ok>");
        const TReceivedRequest got =
            Send(BuildFeedbackRequest(FSettings, "Zoë", "z@x.org", content, "2.1.0.15"));
        QHash<QByteArray, QByteArray> fields;
        // Each pair is split at its first "=" and its value decoded twice. This works because no
        // encoded value contains a literal "&" or "=".
        for (const QByteArray& pair : got.Body.split('&')) {
            const int eq = pair.indexOf('=');
            fields.insert(pair.left(eq), DecodeTwice(pair.mid(eq + 1)));
        }
        // "+", "=", a line break, "%", "<>" and non-ASCII letters all come back unchanged.
        QCOMPARE(QString::fromUtf8(fields["fbcontent"]), content);
        QCOMPARE(QString::fromUtf8(fields["fbname"]), QString::fromUtf8("Zoë"));
        QCOMPARE(fields["fbproduct"], QByteArray("Pimo Note v2.1.0.15"));
    }

    // Values from files or the network cannot add parameters.
    void oddValuesStayInTheirParameter() {
        TServiceCredentials c = Account();
        // The "&" and "=" in the id are encoded as %26 and %3D, so the server sees a single
        // userid. In the note id, "#" becomes %23 and cannot cut the query, and the space becomes
        // "+".
        c.UserID = "1&userid=2";
        const TReceivedRequest got = Send(BuildGetSingleNoteRequest(FSettings, c, "x#y z"));
        QCOMPARE(got.Query, "userid=1%26userid%3D2&userpass=" + kSecretDigest.toLatin1() +
                                "&pcid=" + kPcId.toLatin1() + "&noteid=x%23y+z");
    }

    void pagesAndUpdateHistory() {
        const TServiceCredentials c = Account();
        const QString base = FSettings.NoteSiteUrl();
        // Signed-out credentials still send the userid parameter, with an empty value.
        QCOMPARE(QrDownloadPageUrl(FSettings, c), base + "/qrcode_dl.php?userid=42");
        TServiceCredentials signedOut;
        QCOMPARE(QrDownloadPageUrl(FSettings, signedOut), base + "/qrcode_dl.php?userid=");
        QCOMPARE(HomePageUrl(FSettings, "1.0.13.0"), base + "?from=app&version=1.0.13.0");
        QCOMPARE(ForgotPasswordUrl(FSettings), base + "/forgotpassword.php");
        QCOMPARE(SupportMailUrl(FSettings), "mailto:" + FSettings.SupportEmail());
        // This request is only built, never sent. Its body has the user id, the digest and the
        // note id, but no pcid.
        const THttpRequest h = BuildUpdateHistoryRequest(FSettings, c, "N-1");
        QCOMPARE(h.Method, QByteArray("POST"));
        QCOMPARE(h.Url, base + "/update_his.php");
        QCOMPARE(h.ContentType, QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(h.Body, "userid=42&userpass=" + kSecretDigest.toLatin1() + "&noteid=N-1");
    }

    void passwordDigest() {
        QCOMPARE(PasswordDigest("secret"), kSecretDigest);
        QCOMPARE(PasswordDigest(""), QString("d47674ac2c7e54972b55dccb0338e717"));
    }

    // --- replies -----------------------------------------------------------

    void notesReplies_data() {
        QTest::addColumn<THttpReply>("reply");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("ids");
        // Failed is set only by network or HTTP-status errors. Credentials count as refused only
        // when the decoded body is exactly "-2", so surrounding whitespace disqualifies it.
        QTest::newRow("refused") << Reply("-2") << false << true << QStringList();
        QTest::newRow("-2 with a space") << Reply(" -2") << false << false << QStringList();
        QTest::newRow("-2 with a line break") << Reply("-2\n") << false << false << QStringList();
        // The four bytes read as UTF-16LE give "-2", so the check applies after charset decoding.
        QTest::newRow("-2 in UTF-16") << Reply(QByteArray("-\0"
                                                          "2\0",
                                                          4),
                                               "utf-16le")
                                      << false << true << QStringList();
        QTest::newRow("blank") << Reply(" \r\n") << false << false << QStringList();
        QTest::newRow("notes") << Reply(kNotesDoc) << false << false << QStringList{"a1", "b2"};
        // The replace renames both the opening and closing tags, and with any root other than
        // NOTES no notes are read.
        QTest::newRow("NoteList root")
            << Reply(QByteArray(kNotesDoc).replace("NOTES>", "NoteList>")) << false << false
            << QStringList();
        // Cutting three bytes breaks the closing tag. No notes come back, not even a1, which was
        // complete.
        QTest::newRow("broken document")
            << Reply(kNotesDoc.left(kNotesDoc.size() - 3)) << false << false << QStringList();
        QTest::newRow("network error") << FailedReply() << true << false << QStringList();
        THttpReply status500 = Reply(kNotesDoc);
        status500.Status = 500;
        status500.Error = THttpError::HttpStatus;
        // An error status overrides a body that holds valid notes.
        QTest::newRow("status 500 with notes") << status500 << true << false << QStringList();
    }
    void notesReplies() {
        QFETCH(THttpReply, reply);
        QFETCH(bool, failed);
        QFETCH(bool, refused);
        QFETCH(QStringList, ids);
        const TNotesReply r = ReadNotesReply(reply);
        QCOMPARE(r.Failed, failed);
        QCOMPARE(r.CredentialsRefused, refused);
        QStringList got;
        for (const TNoteItem& n : r.Notes)
            got << n.NoteID;
        QCOMPARE(got, ids);
    }

    void noteItemFields() {
        const QVector<TNoteItem> notes = ReadNotesXml(
            "<NOTES><NOTEITEM><ID>no-shownote</ID></NOTEITEM>"
            "<NOTEITEM><ID>odd</ID><shownote>yes</shownote><ShowNote>0</ShowNote></NOTEITEM>"
            "<NOTEITEM><ID>kept</ID><shownote>2</shownote><MyNote>t</MyNote></NOTEITEM></NOTES>");
        QCOMPARE(notes.size(), 3);
        // The value 0 under "ShowNote" does not override the unreadable lower-case value, which
        // counts as shown.
        QCOMPARE(notes[0].ShowNote, 0); // absent: the local copy goes
        QCOMPARE(notes[1].ShowNote, 1); // not a number: shown
        QCOMPARE(notes[2].ShowNote, 2);
        QCOMPARE(notes[2].NNote, QString("t"));
        const QVector<TNoteItem> doc = ReadNotesXml(kNotesDoc);
        // The CDATA text comes back unescaped. b2 has no FontSize and gets 9, and FileMd5 fills
        // VoiceMd5.
        QCOMPARE(doc[0].NNote, QString("one & two"));
        QCOMPARE(doc[0].FontSize, 12);
        QCOMPARE(doc[1].NoteType, 1);
        QCOMPARE(doc[1].VoiceMd5, QString("abc"));
        QCOMPARE(doc[1].FontSize, 9);
    }

    void notesXmlCharset() {
        const QByteArray gbkDoc = "<NOTES><NOTEITEM><ID>g</ID><MyNote>\xD6\xD0</MyNote>"
                                  "</NOTEITEM></NOTES>";
        // With no declaration in the document, the charset argument decides how its bytes are
        // read.
        QCOMPARE(ReadNotesXml(gbkDoc, "gbk").value(0).NNote, QString::fromUtf8("中"));
        const QByteArray declared = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                    "<NOTES><NOTEITEM><MyNote>caf\xE9</MyNote></NOTEITEM></NOTES>";
        // With no charset argument, the document's own encoding declaration is followed.
        QCOMPARE(ReadNotesXml(declared).value(0).NNote, QString::fromUtf8("café"));
    }

    void signInReplies_data() {
        QTest::addColumn<THttpReply>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("account");
        QTest::addColumn<bool>("hasAccount");
        QTest::addColumn<int>("result");
        // The reply is two little-endian int32, the code and then the account number. 00000000
        // 39300000 gives code 0 and account 12345. Extra bytes are ignored, fewer than eight give
        // code -1000 with no account, and a network error gives -999.
        QTest::newRow("signed in as 12345") << Reply(QByteArray::fromHex("0000000039300000")) << 0
                                            << 12345 << true << int(TSignInResult::SignedIn);
        QTest::newRow("no such user") << Reply(QByteArray::fromHex("ffffffff07000000")) << -1 << 7
                                      << true << int(TSignInResult::NoSuchUser);
        QTest::newRow("refused -3") << Reply(QByteArray::fromHex("fdffffff00000000")) << -3 << 0
                                    << true << int(TSignInResult::Refused);
        QTest::newRow("longer reply") << Reply(QByteArray::fromHex("0500000001000000ffff")) << 5
                                      << 1 << true << int(TSignInResult::Unknown);
        QTest::newRow("empty") << Reply("") << -1000 << 0 << false << int(TSignInResult::Unknown);
        QTest::newRow("too short") << Reply(QByteArray::fromHex("00000000393000")) << -1000 << 0
                                   << false << int(TSignInResult::Unknown);
        QTest::newRow("network error")
            << FailedReply() << -999 << 0 << false << int(TSignInResult::NetworkError);
    }
    void signInReplies() {
        QFETCH(THttpReply, reply);
        QFETCH(int, code);
        QFETCH(int, account);
        QFETCH(bool, hasAccount);
        QFETCH(int, result);
        const TSignInReply r = ReadSignInReply(reply);
        QCOMPARE(r.Code, code);
        QCOMPARE(r.AccountNumber, account);
        QCOMPARE(r.HasAccountNumber, hasAccount);
        // ClassifySignIn maps 0, -1, -3 and -999 to their results, and any other code to Unknown.
        QCOMPARE(int(ClassifySignIn(r.Code)), result);
    }

    // The binary reply arrives byte for byte.
    void signInOverTheWire() {
        TTestHttpServer server;
        QVERIFY(server.StartPlain());
        // An octet-stream reply shows that the client passes binary bytes through unchanged.
        server.Route("/v3/login_80124.php",
                     TServerBehaviour::Reply(QByteArray::fromHex("0000000039300000"), 200,
                                             "application/octet-stream"));
        TServiceSettings s;
        THttpRequest r = BuildSignInRequest(s, "a", "b", "1");
        // Default settings are used and the URL is pointed at this server by hand.
        r.Url = server.BaseUrl() + "/v3/login_80124.php";
        THttpClient client(s);
        const TSignInReply reply = ReadSignInReply(client.Execute(r));
        QCOMPARE(reply.Code, 0);
        QCOMPARE(reply.AccountNumber, 12345);
    }

    void textResults_data() {
        QTest::addColumn<THttpReply>("reply");
        QTest::addColumn<int>("upload");
        QTest::addColumn<int>("signUp");
        QTest::addColumn<int>("feedback");
        // The same body goes through three readers, which share some codes and differ on others.
        // Only an exact body matches, so "0\n" is not success. An empty body means NetworkError to
        // sign-up but Unknown to feedback, and status 500 overrides a body of "0".
        QTest::newRow("0") << Reply("0") << int(TUploadResult::Stored)
                           << int(TSignUpResult::Success) << int(TFeedbackResult::Success);
        QTest::newRow("-1") << Reply("-1") << int(TUploadResult::Failed)
                            << int(TSignUpResult::IncompleteInfo)
                            << int(TFeedbackResult::IncompleteInfo);
        QTest::newRow("-2") << Reply("-2") << int(TUploadResult::CredentialsRefused)
                            << int(TSignUpResult::ExistingUser) << int(TFeedbackResult::Unknown);
        QTest::newRow("-999 from the server")
            << Reply("-999") << int(TUploadResult::Failed) << int(TSignUpResult::NetworkError)
            << int(TFeedbackResult::NetworkError);
        QTest::newRow("0 with a line break")
            << Reply("0\n") << int(TUploadResult::Failed) << int(TSignUpResult::Unknown)
            << int(TFeedbackResult::Unknown);
        QTest::newRow("empty") << Reply("") << int(TUploadResult::Failed)
                               << int(TSignUpResult::NetworkError) << int(TFeedbackResult::Unknown);
        QTest::newRow("network error")
            << FailedReply() << int(TUploadResult::Failed) << int(TSignUpResult::NetworkError)
            << int(TFeedbackResult::NetworkError);
        THttpReply status500 = Reply("0");
        status500.Status = 500;
        status500.Error = THttpError::HttpStatus;
        QTest::newRow("0 with status 500")
            << status500 << int(TUploadResult::Failed) << int(TSignUpResult::NetworkError)
            << int(TFeedbackResult::NetworkError);
    }
    void textResults() {
        QFETCH(THttpReply, reply);
        QFETCH(int, upload);
        QFETCH(int, signUp);
        QFETCH(int, feedback);
        QCOMPARE(int(ReadUploadReply(reply)), upload);
        QCOMPARE(int(ReadSignUpReply(reply)), signUp);
        QCOMPARE(int(ReadFeedbackReply(reply)), feedback);
    }

    void advertisements_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("texts");
        // Only aditem elements directly under ads with a non-empty text and URL are kept, in
        // document order. The children may come in any order, and whitespace around the URL is
        // trimmed.
        QTest::newRow("items in order, incomplete ones skipped")
            << QByteArray("<ads><aditem><adtext>One</adtext><adurl>http://1</adurl></aditem>"
                          "<aditem><adtext>No url</adtext><adurl></adurl></aditem>"
                          "<other><adtext>x</adtext><adurl>y</adurl></other>"
                          "<aditem><adurl>http://3</adurl></aditem>"
                          "<aditem>\n  <adurl> http://2 </adurl>\n  <adtext>Two</adtext>\n"
                          "</aditem></ads>")
            << QStringList{"One|http://1", "Two|http://2"};
        QTest::newRow("other root") << QByteArray("<list><aditem><adtext>a</adtext><adurl>b</adurl>"
                                                  "</aditem></list>")
                                    << QStringList();
        // An unclosed document yields nothing, even though it holds a complete item.
        QTest::newRow("broken") << QByteArray("<ads><aditem><adtext>a</adtext><adurl>b</adurl>")
                                << QStringList();
        QTest::newRow("empty") << QByteArray() << QStringList();
    }
    void advertisements() {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, texts);
        QStringList got;
        for (const TAdItem& a : ReadAdvertisementXml(xml))
            got << a.AdText + "|" + a.AdUrl;
        QCOMPARE(got, texts);
    }

    void serviceInfo_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("host");
        // The asyncserver value is trimmed. It is read only under a basicinfo root, and input that
        // is not XML gives an empty host.
        QTest::newRow("named") << QByteArray("<basicinfo><version>3</version>"
                                             "<asyncserver> 10.0.0.7\n</asyncserver></basicinfo>")
                               << "10.0.0.7";
        QTest::newRow("no asyncserver")
            << QByteArray("<basicinfo><a>1</a></basicinfo>") << QString();
        QTest::newRow("other root")
            << QByteArray("<info><asyncserver>1.2.3.4</asyncserver></info>") << QString();
        QTest::newRow("not XML") << QByteArray("<html>404") << QString();
    }
    void serviceInfo() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, host);
        QCOMPARE(ReadServiceInfoXml(xml), host);
    }

    // Every cut of a good document is broken and yields nothing; random
    // changes never crash a reader.
    void readersSurviveBadInput() {
        // Every strict prefix of a good document is incomplete, and none may yield a partial
        // result.
        for (int n = 0; n < kNotesDoc.size(); ++n)
            QVERIFY2(ReadNotesXml(kNotesDoc.left(n)).isEmpty(), qPrintable(QString::number(n)));
        const QByteArray ads = "<ads><aditem><adtext>a</adtext><adurl>b</adurl></aditem></ads>";
        for (int n = 0; n < ads.size(); ++n)
            QVERIFY(ReadAdvertisementXml(ads.left(n)).isEmpty());

        // A fixed seed makes any failing input repeat from run to run.
        QRandomGenerator rng(7);
        const QByteArray seeds[] = {kNotesDoc, ads,
                                    "<basicinfo><asyncserver>1.2.3.4</asyncserver></basicinfo>"};
        for (int i = 0; i < 3000; ++i) {
            QByteArray input = seeds[i % 3];
            // Each round makes one to six edits: replace a byte, insert a byte, or remove up to
            // seven bytes at a random position.
            const int edits = 1 + int(rng.bounded(6));
            for (int k = 0; k < edits; ++k) {
                const int at = int(rng.bounded(input.size() + 1));
                switch (rng.bounded(3)) {
                case 0:
                    if (at < input.size()) input[at] = char(rng.bounded(256));
                    break;
                case 1:
                    input.insert(at, char(rng.bounded(256)));
                    break;
                default:
                    input.remove(at, int(rng.bounded(8)));
                }
            }
            // Any note returned has a nonzero FontSize, and any advertisement has both a text and
            // a URL.
            for (const TNoteItem& n : ReadNotesXml(input))
                QVERIFY(n.FontSize != 0);
            for (const TAdItem& a : ReadAdvertisementXml(input))
                QVERIFY(!a.AdText.isEmpty() && !a.AdUrl.isEmpty());
            // These results are discarded; the readers only have to return. The charset alternates
            // between GBK and none.
            ReadServiceInfoXml(input, i % 2 ? "gbk" : "");
            // Up to eleven bytes are passed, so the short-reply path is taken often.
            ParseSignInReply(input.left(int(rng.bounded(12))));
        }
    }
};

PIMO_TEST_MAIN(TestServiceWire)
#include "test_servicewire.moc"
