// pimo-server's sign-on service, its certificate, the advertisement list,
// feedback, pages, update folder and command line.

#include "common/testmain.h"
#include "servertest.h"

#include "core/helpers.h"

#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QXmlStreamReader>

namespace {
// All group and other bits. A file masked with this must come out as an empty set to count as the
// owner's alone.
const QFileDevice::Permissions GroupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteOther | QFileDevice::ExeOther;
} // namespace

// Every test shares the one server started in initTestCase and runs in declaration order. Tests
// that need a known first account number start their own TServerProcess instead.
class TestServerAccount : public QObject {
    Q_OBJECT

    std::unique_ptr<TServerProcess> FServer;

    // Reads one value from the server's store (the server may be running).
    QVariant StoreValue(const QString& sql, const QVariant& bound) {
        QVariant value;
        {
            // The inner scope destroys db and q before removeDatabase runs. Otherwise the
            // connection would still be in use when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(FServer->DataDir() + "/pimo-server.db");
            // Read-only, with a busy timeout, so the test can read the store while the running
            // server holds it.
            db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000");
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(sql);
                q.addBindValue(bound);
                // Only the first column of the first row is returned; an open failure or no row
                // leaves the QVariant invalid.
                if (q.exec() && q.next()) value = q.value(0);
            }
        }
        QSqlDatabase::removeDatabase("peek");
        return value;
    }

    // A plain-HTTP GET relative to the note site's URL, with no TLS configuration.
    THttpResult Get(const QString& path) { return HttpGet(QUrl(FServer->NoteSiteUrl() + path)); }

private slots:
    void initTestCase() {
        FServer = std::make_unique<TServerProcess>();
        QVERIFY2(FServer->IsRunning(), qPrintable(FServer->ErrorText()));
    }

    void signInAnswersEightBytes() {
        // A server of its own, with an empty store, so the first account number is known.
        TServerProcess fresh;
        QVERIFY2(fresh.IsRunning(), qPrintable(fresh.ErrorText()));
        QCOMPARE(fresh
                     .RunCommand({"add-account", "--email", "first@example.org", "--password",
                                  "opensesame"})
                     .trimmed(),
                 QStringLiteral("12345"));
        QByteArray raw;
        SignIn(fresh, "first@example.org", Digest("opensesame"), &raw);
        // The code 0 comes first, then account 12345 in the byte order SignIn reads.
        QCOMPARE(raw, QByteArray("\x00\x00\x00\x00\x39\x30\x00\x00", 8));

        // The e-mail address is unique, also to the command line.
        fresh.RunCommand({"add-account", "--email", "First@Example.org", "--password", "other1"});
        // The earlier address differs only in case, so uniqueness ignores case here too. A refusal
        // exits with 1, and no number is used up: the next account still gets 12346.
        QCOMPARE(fresh.LastExitCode(), 1);
        QCOMPARE(fresh
                     .RunCommand({"add-account", "--email", "second@example.org", "--password",
                                  "opensesame"})
                     .trimmed(),
                 QStringLiteral("12346"));
    }

    void signUpCodes_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("new account") << "new@example.org"
                                     << "secret"
                                     << "Ann" << QByteArray("0");
        // Blanks and capitals still match the taken account, so this gives -2 rather than -1.
        QTest::newRow("address taken, other case") << " Taken@Example.ORG "
                                                   << "secret2"
                                                   << "Bob" << QByteArray("-2");
        QTest::newRow("no address") << ""
                                    << "secret"
                                    << "Ann" << QByteArray("-1");
        QTest::newRow("not an address") << "no-at-sign"
                                        << "secret"
                                        << "Ann" << QByteArray("-1");
        // Five characters are refused, so the shortest password the server takes has at least six.
        QTest::newRow("five characters") << "short@example.org"
                                         << "12345"
                                         << "Ann" << QByteArray("-1");
        QTest::newRow("no user name") << "noname@example.org"
                                      << "secret"
                                      << " " << QByteArray("-1");
    }
    void signUpCodes() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, name);
        QFETCH(QByteArray, code);
        static bool taken = false;
        if (!taken) QCOMPARE(SignUp(*FServer, "taken@example.org", "secret1"), QByteArray("0"));
        taken = true;
        QCOMPARE(SignUp(*FServer, email, password, name), code);
        const bool created = code == "0";
        // Only a created account signs in. The taken row fails too, because secret2 is not the
        // password the account was made with.
        QCOMPARE(SignIn(*FServer, email, Digest(password)).first, created ? 0 : -1);
    }

    void signInCodes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("as signed up") << "user@example.org"
                                      << "right pass" << true;
        QTest::newRow("blanks and capitals") << "  User@Example.org "
                                             << "right pass" << true;
        QTest::newRow("wrong password") << "user@example.org"
                                        << "wrong pass" << false;
        QTest::newRow("password case matters") << "user@example.org"
                                               << "Right pass" << false;
        QTest::newRow("unknown account") << "nobody@example.org"
                                         << "right pass" << false;
        QTest::newRow("no name") << ""
                                 << "right pass" << false;
    }
    void signInCodes() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        // Made once through the command line and reused by every row. The number is parsed from
        // the command's output.
        static qint64 account = 0;
        if (account == 0)
            account = FServer
                          ->RunCommand({"add-account", "--email", "user@example.org", "--password",
                                        "right pass"})
                          .trimmed()
                          .toLongLong();
        QVERIFY(account > 0);
        const auto reply = SignIn(*FServer, name, Digest(password));
        QCOMPARE(reply.first, accepted ? 0 : -1);
        // On refusal the account number in the reply is 0.
        QCOMPARE(qint64(reply.second), accepted ? account : 0);
    }

    void thePasswordIsStoredOnlyStretched() {
        const QString password = QStringLiteral("Sup3r secret!");
        QCOMPARE(SignUp(*FServer, "stretch@example.org", password), QByteArray("0"));
        const QString digest = Digest(password);
        const QByteArray rawDigest = QByteArray::fromHex(digest.toLatin1());
        // Walks every file under the data folder, including any files that sit beside the
        // database.
        QDirIterator files(FServer->DataDir(), QDir::Files, QDirIterator::Subdirectories);
        int scanned = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // Neither the plain password, nor its digest in lower or upper case, nor the 16 raw
            // digest bytes may appear in any stored byte.
            QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(file.fileName()));
            QVERIFY2(!bytes.contains(digest.toLatin1()), qPrintable(file.fileName()));
            QVERIFY2(!bytes.contains(digest.toUpper().toLatin1()), qPrintable(file.fileName()));
            QVERIFY2(!bytes.contains(rawDigest), qPrintable(file.fileName()));
            // Counts every file whose name contains the database name, so side files count as
            // well. At least the database itself must have been read.
            scanned += file.fileName().contains("pimo-server.db");
        }
        QVERIFY(scanned >= 1);
        const QString stored =
            StoreValue("SELECT credential FROM accounts WHERE email_key = ?", "stretch@example.org")
                .toString();
        // The credential must have four '$'-separated parts: the scheme name, a number of at least
        // six digits, 32 hex digits and 64 hex digits.
        QVERIFY2(QRegularExpression("^pbkdf2-sha256\\$\\d{6,}\\$[0-9a-f]{32}\\$[0-9a-f]{64}$")
                     .match(stored)
                     .hasMatch(),
                 qPrintable(stored));

        // After a restart nothing is remembered in memory: the stretched
        // credential alone decides.
        QVERIFY(FServer->Stop());
        // Restarting FServer here means every later test in this class runs against the restarted
        // process.
        QVERIFY2(FServer->Start(), qPrintable(FServer->ErrorText()));
        QCOMPARE(SignIn(*FServer, "stretch@example.org", digest).first, 0);
        // The digest of the same password without its final '!' is refused.
        QCOMPARE(SignIn(*FServer, "stretch@example.org", Digest("Sup3r secret")).first, -1);
    }

    void signOnIsHttpsOnlyWithItsOwnCertificate() {
        QCOMPARE(SignUp(*FServer, "tls@example.org", "tls-pass"), QByteArray("0"));
        const QByteArray body = FormEncode({{"username", "tls@example.org"},
                                            {"password", Digest("tls-pass").toLatin1()},
                                            {"version", "2.1.0.15"},
                                            {"productidlist", "1,2"}});
        const THttpResult plain =
            HttpPost(QUrl(FServer->NoteSiteUrl() + "/v3/login_80124.php"), body);
        // The plain note site does not serve the sign-on path.
        QCOMPARE(plain.Status, 404);

        const QString url = FServer->SignOnBaseUrl() + "login_80124.php";
        const QSslConfiguration systemOnly = QSslConfiguration::defaultConfiguration();
        const THttpResult untrusted = HttpPost(QUrl(url), body, &systemOnly);
        // With only the system's CAs the server's certificate is not trusted, so no request body
        // is ever exchanged.
        QCOMPARE(untrusted.Error, QNetworkReply::SslHandshakeFailedError);
        QVERIFY(untrusted.Body.isEmpty());

        const QSslConfiguration tls = TrustOnly(FServer->CertPath());
        // The first four bytes are the result code, and 0 means accepted.
        QCOMPARE(HttpPost(QUrl(url), body, &tls).Body.left(4), QByteArray(4, '\0'));
        // The certificate names localhost as well as 127.0.0.1.
        const QString byName =
            QStringLiteral("https://localhost:%1/v3/login_80124.php").arg(FServer->HttpsPort());
        QCOMPARE(HttpPost(QUrl(byName), body, &tls).Body.left(4), QByteArray(4, '\0'));

        QCOMPARE(FServer->CertPath(), FServer->DataDir() + "/cert.pem");
        // The key and the data folder are the owner's alone.
        QCOMPARE(QFile::permissions(FServer->DataDir() + "/key.pem") & GroupOrOther,
                 QFileDevice::Permissions());
        // Both the key file and the data folder itself must have no group or other permission
        // bits.
        QCOMPARE(QFile::permissions(FServer->DataDir()) & GroupOrOther, QFileDevice::Permissions());
    }

    void advertisements_data() {
        QTest::addColumn<QByteArray>("file"); // empty: no ads.xml
        QTest::addColumn<bool>("servedAsIs");
        // An empty value means ads.xml is removed and none is written.
        QTest::newRow("absent") << QByteArray() << false;
        QTest::newRow("present")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ads><aditem>"
                          "<adtext>Sticky notes \xE4\xBE\xBF\xE7\xAD\xBE</adtext>"
                          "<adurl>http://127.0.0.1/a?x=1&amp;y=2</adurl></aditem></ads>\n")
            << true;
        QTest::newRow("not well-formed") << QByteArray("<ads><aditem><adtext>cut") << false;
        // Well-formed, but with a root other than ads, so the file is not served as it stands.
        QTest::newRow("other root") << QByteArray("<NOTES><aditem/></NOTES>") << false;
    }
    void advertisements() {
        QFETCH(QByteArray, file);
        QFETCH(bool, servedAsIs);
        const QString path = FServer->DataDir() + "/ads.xml";
        // The file is removed both before and after the request, so no row sees the file from the
        // row before.
        QFile::remove(path);
        if (!file.isEmpty()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
        }
        const THttpResult reply = Get("/getad.php?clang=1033&app=Pimo+Note&appver=v2%2E1%2E0%2E15");
        // Removed before any QCOMPARE, because a failing comparison returns at once and would
        // leave the file in place.
        QFile::remove(path);
        QCOMPARE(reply.Status, 200);
        if (servedAsIs) {
            QCOMPARE(reply.Body, file);
            return;
        }
        // In every case that is not served as written, the reply must be an ads root with no child
        // element and no parse error.
        QXmlStreamReader reader(reply.Body);
        QVERIFY(reader.readNextStartElement());
        QCOMPARE(reader.name().toString(), QStringLiteral("ads"));
        QVERIFY(!reader.readNextStartElement());
        QVERIFY(!reader.hasError());
    }

    void feedback_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QByteArray>("code");
        // The four names the successful rows send. The no-content row leaves out fbcontent.
        const QStringList all = {"fbname", "fbemail", "fbcontent", "fbproduct"};
        QTest::newRow("plus sign and lines")
            << all
            << QStringList{"Ann", "ann@example.org", "1+1 = 2\r\n100% sure <ok>",
                           "Pimo Note v2.1.0.15"}
            << QByteArray("0");
        // An empty name is accepted, but an empty e-mail or blank content gives -1.
        QTest::newRow("empty name")
            << all << QStringList{"", "anon@example.org", "hello", "Pimo Note v2.1.0.15"}
            << QByteArray("0");
        QTest::newRow("no content field")
            << QStringList{"fbname", "fbemail", "fbproduct"}
            << QStringList{"Ann", "ann@example.org", "Pimo Note v2.1.0.15"} << QByteArray("-1");
        QTest::newRow("blank content")
            << all << QStringList{"Ann", "ann@example.org", " \r\n ", "Pimo Note"}
            << QByteArray("-1");
        QTest::newRow("empty e-mail")
            << all << QStringList{"Ann", "", "hello", "Pimo Note"} << QByteArray("-1");
    }
    void feedback() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        QFETCH(QByteArray, code);
        QList<QPair<QString, QByteArray>> fields;
        for (int i = 0; i < names.size(); ++i)
            fields.append({names[i], UrlEncode(values[i].toUtf8()).toLatin1()});
        const QByteArray body = FormEncode(fields);
        // A plus sign arrives encoded twice.
        if (values.join(QString()).contains('+')) QVERIFY(body.contains("1%252B1"));
        const THttpResult reply =
            HttpPost(QUrl(FServer->NoteSiteUrl() + "/utils/feedback.php"), body);
        QCOMPARE(reply.Body, code);
        // Refused rows store nothing, so they skip the store checks. Each accepted row uses its
        // own address, so the lookups by e-mail find only that row's entry.
        if (code != "0") return;
        // The stored text equals the original value, so both layers of encoding were undone, with
        // the line break and markup kept.
        QCOMPARE(
            StoreValue("SELECT fbcontent FROM feedback WHERE fbemail = ?", values[1]).toString(),
            values[2]);
        QCOMPARE(StoreValue("SELECT fbname FROM feedback WHERE fbemail = ?", values[1]).toString(),
                 values[0]);
    }

    void pages_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("home") << "/?from=app&version=2.1.0.15" << 200;
        QTest::newRow("forgot password") << "/forgotpassword.php" << 200;
        QTest::newRow("portable version") << "/greenversion.php" << 200;
        QTest::newRow("phone download") << "/qrcode_dl.php?userid=12345" << 200;
        // An empty userid still gives a page.
        QTest::newRow("phone download, signed out") << "/qrcode_dl.php?userid=" << 200;
        QTest::newRow("unknown") << "/nothing.php" << 404;
    }
    void pages() {
        QFETCH(QString, path);
        QFETCH(int, status);
        const THttpResult page = Get(path);
        QCOMPARE(page.Status, status);
        // Every row, including the 404, must answer with a complete UTF-8 HTML document.
        QVERIFY(page.ContentType.startsWith("text/html"));
        QVERIFY(page.Body.startsWith("<!DOCTYPE html>"));
        QVERIFY(page.Body.contains("<meta charset=\"utf-8\">"));
        QVERIFY(page.Body.contains("</html>"));
    }

    void pagesEscapeWhatTheyShow() {
        // The script tags come encoded in the query; the page must show them escaped and never as
        // markup.
        const THttpResult page = Get("/qrcode_dl.php?userid=%3Cscript%3Ealert(1)%3C/script%3E");
        QCOMPARE(page.Status, 200);
        QVERIFY(page.Body.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
        QVERIFY(!page.Body.contains("<script>"));
    }

    void updateFolder_data() {
        QTest::addColumn<QByteArray>("target");  // request target, sent as is
        QTest::addColumn<QByteArray>("content"); // empty: refused
        // Rows with content must be served over both HTTP and HTTPS. Rows without content must get
        // 404 on a raw request.
        QTest::newRow("file") << QByteArray("/update/manifest.ini")
                              << QByteArray("[files]\nupdate.exe=1\n");
        QTest::newRow("nested, encoded space")
            << QByteArray("/update/sub/my%20file.bin") << QByteArray("\x01\x02\x00\x03", 4);
        // A symlink to a file inside the folder is served like that file.
        QTest::newRow("link inside")
            << QByteArray("/update/inside") << QByteArray("[files]\nupdate.exe=1\n");
        QTest::newRow("dot dot") << QByteArray("/update/../key.pem") << QByteArray();
        QTest::newRow("encoded dot dot") << QByteArray("/update/%2e%2e/key.pem") << QByteArray();
        // Encoded slashes and dots that would climb two levels up to key.pem.
        QTest::newRow("encoded slashes")
            << QByteArray("/update/sub%2f..%2f..%2fkey.pem") << QByteArray();
        // A symlink inside the folder that points at the key is refused.
        QTest::newRow("link outside") << QByteArray("/update/outside") << QByteArray();
        QTest::newRow("folder") << QByteArray("/update/sub") << QByteArray();
        // The double slash puts an absolute path after the folder prefix.
        QTest::newRow("absolute") << QByteArray("/update//etc/passwd") << QByteArray();
    }
    void updateFolder() {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, content);
        const QString dir = FServer->DataDir() + "/update";
        // The tree is rebuilt for every row; on rows after the first the links may already exist.
        QDir().mkpath(dir + "/sub");
        auto write = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write(dir + "/manifest.ini", "[files]\nupdate.exe=1\n"));
        QVERIFY(write(dir + "/sub/my file.bin", QByteArray("\x01\x02\x00\x03", 4)));
        QFile::link(dir + "/manifest.ini", dir + "/inside");
        QFile::link(FServer->DataDir() + "/key.pem", dir + "/outside");

        if (!content.isEmpty()) {
            // fromEncoded keeps the target's escapes as written, so %20 reaches the server still
            // encoded.
            const THttpResult plain = HttpGet(QUrl::fromEncoded(
                "http://127.0.0.1:" + QByteArray::number(FServer->HttpPort()) + target));
            QCOMPARE(plain.Status, 200);
            QCOMPARE(plain.Body, content);
            const QSslConfiguration tls = TrustOnly(FServer->CertPath());
            const THttpResult secure = HttpGet(
                QUrl::fromEncoded("https://127.0.0.1:" + QByteArray::number(FServer->HttpsPort()) +
                                  target),
                &tls);
            QCOMPARE(secure.Status, 200);
            QCOMPARE(secure.Body, content);
            return;
        }
        // Written byte for byte, so that no client tidies the path first.
        const QByteArray answer =
            RawHttp(FServer->HttpPort(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // Only the first 40 bytes of the answer are printed when it fails.
        QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.left(40).constData());
        // Neither the key nor the system password file may leak into the answer, whatever its
        // status.
        QVERIFY(!answer.contains("PRIVATE KEY"));
        QVERIFY(!answer.contains("root:"));
    }

    void startupErrorsEndWithExitCodeOne_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("port in use") << QStringList{"--http-port", "USED"} << "cannot listen";
        QTest::newRow("data folder is a file") << QStringList{"--data", "FILE"} << "data folder";
        QTest::newRow("bad port") << QStringList{"--push-port", "70000"} << "--push-port";
        QTest::newRow("unknown command") << QStringList{"remove-everything"} << "unknown command";
    }
    void startupErrorsEndWithExitCodeOne() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Each row gets a fresh temporary folder, which holds an empty plain file to stand where a
        // data folder is expected.
        QTemporaryDir dir;
        QFile file(dir.filePath("plain-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // USED becomes the running server's HTTP port, so that port is already taken.
        args.replaceInStrings("USED", QString::number(FServer->HttpPort()));
        args.replaceInStrings("FILE", file.fileName());
        // Unless the row sets --data, the process gets a data folder of its own and never touches
        // the shared server's folder.
        if (!args.contains("--data")) args << "--data" << dir.filePath("data");
        for (const char* port : {"--http-port", "--https-port", "--push-port"})
            if (!args.contains(port)) args << port << "0";
        QProcess process;
        process.start(TServerProcess::ProgramPath(), args);
        // Waits up to 30 seconds; a process still running after that fails the row.
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString error = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(error.contains(message), qPrintable(error));
        // The error goes to standard error alone, and standard output stays empty.
        QVERIFY(process.readAllStandardOutput().isEmpty());
    }

    void theDefaultDataFolderIsTheOwnersAlone() {
        QTemporaryDir home;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_DATA_HOME points into a temporary folder. With no --data argument, the default data
        // folder is created there.
        env.insert("XDG_DATA_HOME", home.path());
        process.setProcessEnvironment(env);
        process.start(TServerProcess::ProgramPath(),
                      {"add-account", "--email", "home@example.org", "--password", "home-pass"});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        // The default folder sits under Pimo/Server and must hold the database once the command
        // has run.
        const QString dir = home.path() + "/Pimo/Server";
        QVERIFY(QFile::exists(dir + "/pimo-server.db"));
        // The folder the program creates by itself has no group or other permission bits.
        QCOMPARE(QFile::permissions(dir) & GroupOrOther, QFileDevice::Permissions());
    }

    void malformedRequestsAreAnswered() {
        // A request line with no method, one with no HTTP version, and a Content-Length that is
        // not a number. Each must get a 400 and not a dropped connection.
        for (const QByteArray& request :
             {QByteArray("GARBAGE\r\n\r\n"), QByteArray("GET /\r\n\r\n"),
              QByteArray("POST /utils/feedback.php HTTP/1.1\r\nContent-Length: x\r\n\r\n")}) {
            const QByteArray answer = RawHttp(FServer->HttpPort(), request);
            QVERIFY2(answer.startsWith("HTTP/1.1 400"), request.constData());
        }
        const QByteArray chunked = RawHttp(
            FServer->HttpPort(), "POST /utils/feedback.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
        // A chunked body without Content-Length is answered with 411.
        QVERIFY(chunked.startsWith("HTTP/1.1 411"));
    }

    // Stop must succeed, which also shows the server survived every test.
    void cleanupTestCase() { QVERIFY(FServer->Stop()); }
};

PIMO_TEST_MAIN(TestServerAccount)
#include "test_server_account.moc"
