/*
 * Checks THttpClient against a local TTestHttpServer that can reply, redirect, stall, trickle,
 * close early or send junk. initTestCase makes three certificates, writes two of them into a
 * ca.pem bundle, and loads one set of service settings from an ini file; all tests share those
 * settings. Most tests build their own server and client, send a request, and check what the
 * client reports or what arrived on the wire. Profiles decide time-outs, headers and redirects,
 * and a test can replace a profile with SetProfile. Execute blocks until the reply; Start returns
 * at once and reports through a callback tied to a context object.
 */
#include "common/testmain.h"

#include "cloud/httpclient.h"
#include "core/inifile.h"
#include "testhttpserver.h"

#include <QThread>

namespace {

// The profile defaults to Service; callers set Method, Body, ContentType, limits and deadline on
// the returned request themselves.
THttpRequest Get(const QString& url, THttpProfile profile = THttpProfile::Service) {
    THttpRequest r;
    r.Url = url;
    r.Profile = profile;
    return r;
}

// A profile with short time-outs so that faults show within a second; the
// deadline catches a time-out that does not fire.
THttpProfileSettings Quick(int connectMs, int readMs) {
    // For example, Quick(2000, 300) gives a 2 s connect time-out and a 300 ms read time-out, so a
    // stalled read fails well before a 5 s deadline.
    THttpProfileSettings p;
    p.ConnectTimeoutMs = connectMs;
    p.ReadTimeoutMs = readMs;
    return p;
}

} // namespace

// These types are used as QTest data columns and with QFETCH, so they must be registered
// metatypes.
Q_DECLARE_METATYPE(THttpError)
Q_DECLARE_METATYPE(THttpProfile)
Q_DECLARE_METATYPE(TServerBehaviour)

class TestHttpClient : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    TTestCertificate FTrusted;   // for 127.0.0.1, listed in CaCertificates
    TTestCertificate FWrongHost; // for "localhost" only, listed in CaCertificates
    TTestCertificate FStranger;  // for 127.0.0.1, not listed
    // Loaded once in initTestCase with three unresolvable service addresses; they only feed the
    // derived referers, and no request goes to them.
    TServiceSettings FSettings;

    // Settings as a user would write them, with the test's CA file.
    TServiceSettings LoadSettings(const QByteArray& serviceLines) {
        // The ini file sits in FDir next to ca.pem, so the relative CaCertificates value resolves
        // into FDir (initTestCase checks this).
        const QString path = FDir.filePath("config.ini");
        QFile f(path);
        // On an open failure, default settings come back and the test's later comparisons fail.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        // The first of two equal keys wins: the test's lines come first.
        f.write("[Service]\n" + serviceLines + "CaCertificates=ca.pem\n");
        f.close();
        TServiceSettings s;
        s.LoadFromFile(path);
        return s;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(MakeTestCertificate(FDir.path(), "trusted", "IP:127.0.0.1", &FTrusted, &error),
                 qPrintable(error));
        QVERIFY2(
            MakeTestCertificate(FDir.path(), "wronghost", "DNS:localhost", &FWrongHost, &error),
            qPrintable(error));
        QVERIFY2(MakeTestCertificate(FDir.path(), "stranger", "IP:127.0.0.1", &FStranger, &error),
                 qPrintable(error));
        QFile bundle(FDir.filePath("ca.pem"));
        QVERIFY(bundle.open(QIODevice::WriteOnly));
        // Only the trusted and the wrong-host certificates go into the bundle; the stranger is
        // left out so that its chain cannot be verified.
        for (const QString& p : {FTrusted.CertPath, FWrongHost.CertPath}) {
            QFile c(p);
            QVERIFY(c.open(QIODevice::ReadOnly));
            bundle.write(c.readAll());
        }
        bundle.close();
        FSettings = LoadSettings("NoteSiteUrl=http://notes.test:1/\n"
                                 "SignOnBaseUrl=https://sign.test:2/v3/\n"
                                 "AdServiceUrl=http://ads.test:3/getad.php\n");
        QCOMPARE(FSettings.CaCertificates(), FDir.filePath("ca.pem"));
    }

    void profileValues_data() {
        QTest::addColumn<THttpProfile>("profile");
        QTest::addColumn<int>("connectMs");
        QTest::addColumn<int>("readMs");
        QTest::addColumn<QString>("referer");
        QTest::addColumn<QByteArray>("userAgent");
        QTest::addColumn<QByteArray>("accept");
        QTest::addColumn<int>("redirects");
        const QByteArray longAccept =
            "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
        QTest::newRow("service") << THttpProfile::Service << 10000 << 10000
                                 << "http://notes.test:1/api/ovo13/" << ServiceUserAgent
                                 << longAccept << 0;
        QTest::newRow("sign-in") << THttpProfile::SignIn << 30000 << 30000
                                 << "https://sign.test:2/v3/" << ServiceUserAgent << longAccept
                                 << 0;
        QTest::newRow("sign-up") << THttpProfile::SignUp << 20000 << 30000
                                 << "https://sign.test:2/v3/" << ServiceUserAgent
                                 << QByteArray("text/html, */*") << 15;
        QTest::newRow("advertisement")
            << THttpProfile::Advertisement << 0 << 0 << "http://ads.test:3/getad.php"
            << ServiceUserAgent << longAccept << 0;
        // Plain takes nothing from the settings: no referer, no user agent, and the short Accept
        // header.
        QTest::newRow("plain") << THttpProfile::Plain << 0 << 0 << QString() << QByteArray()
                               << QByteArray("text/html, */*") << 0;
    }
    void profileValues() {
        QFETCH(THttpProfile, profile);
        QFETCH(int, connectMs);
        QFETCH(int, readMs);
        QFETCH(QString, referer);
        QFETCH(QByteArray, userAgent);
        QFETCH(QByteArray, accept);
        QFETCH(int, redirects);
        const THttpProfileSettings p = THttpClient(FSettings).Profile(profile);
        QCOMPARE(p.ConnectTimeoutMs, connectMs);
        QCOMPARE(p.ReadTimeoutMs, readMs);
        QCOMPARE(p.Referer, referer);
        QCOMPARE(p.UserAgent, userAgent);
        QCOMPARE(p.Accept, accept);
        QCOMPARE(p.MaxRedirects, redirects);
        // The user-agent string that every profile except Plain sends must keep this browser-like
        // prefix.
        QVERIFY(ServiceUserAgent.startsWith("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; "));
    }

    // What each profile puts on the wire, and whether it follows a redirect.
    void profileOnTheWire_data() {
        QTest::addColumn<THttpProfile>("profile");
        QTest::newRow("service") << THttpProfile::Service;
        QTest::newRow("sign-in") << THttpProfile::SignIn;
        QTest::newRow("sign-up") << THttpProfile::SignUp;
        QTest::newRow("advertisement") << THttpProfile::Advertisement;
        QTest::newRow("plain") << THttpProfile::Plain;
    }
    // Each profile requests /moved, which redirects to /final, so one request shows both its
    // headers and its redirect policy.
    void profileOnTheWire() {
        QFETCH(THttpProfile, profile);
        TTestHttpServer server;
        QVERIFY(server.StartPlain());
        server.Route("/moved", TServerBehaviour::Redirect("/final"));
        server.Route("/final", TServerBehaviour::Reply("arrived"));
        THttpClient client(FSettings);
        const THttpProfileSettings p = client.Profile(profile);

        const THttpReply reply = client.Execute(Get(server.BaseUrl() + "/moved", profile));
        // The first recorded request is the one to /moved, sent before any redirect was followed.
        const TReceivedRequest& got = server.Requests().first();
        QCOMPARE(got.RequestLine, QByteArray("GET /moved HTTP/1.1"));
        bool hasReferer = false;
        // The out flag tells a missing header from an empty one: with an empty Referer the header
        // must be absent, not sent blank.
        QCOMPARE(QString::fromUtf8(got.Header("Referer", &hasReferer)), p.Referer);
        QCOMPARE(hasReferer, !p.Referer.isEmpty());
        QCOMPARE(got.Header("Accept"), p.Accept);
        if (profile == THttpProfile::Plain) {
            // Nothing set: the library's own User-Agent goes out.
            QVERIFY(got.Header("User-Agent") != ServiceUserAgent);
        } else {
            QCOMPARE(got.Header("User-Agent"), ServiceUserAgent);
        }

        // Only sign-up allows redirects, so only it reaches /final; every other profile stops at
        // the 302 and reports a Redirect error.
        if (profile == THttpProfile::SignUp) {
            QVERIFY2(reply.Ok(), qPrintable(reply.ErrorText));
            QCOMPARE(reply.Body, QByteArray("arrived"));
            // Qt may send a request again on a connection the server closed.
            QVERIFY(server.Requests().size() >= 2);
            QCOMPARE(server.Requests().last().Path, QByteArray("/final"));
        } else {
            QCOMPARE(reply.Error, THttpError::Redirect);
            QCOMPARE(reply.Status, 302);
            // The short wait gives a followed redirect time to reach the server, so a count of one
            // shows that the client did not follow it.
            QTest::qWait(50);
            QCOMPARE(server.Requests().size(), 1);
        }
    }

    // /loop redirects to itself, so only the sign-up limit of fifteen ends the chain.
    void redirectsEndAfterFifteen() {
        TTestHttpServer server;
        QVERIFY(server.StartPlain());
        server.Route("/loop", TServerBehaviour::Redirect("/loop"));
        THttpClient client(FSettings);
        const THttpReply reply =
            client.Execute(Get(server.BaseUrl() + "/loop", THttpProfile::SignUp));
        QCOMPARE(reply.Error, THttpError::Redirect);
        // Fifteen were followed before the client gave up; Qt's network thread
        // may have sent a few more by the time the reply ended.
        QVERIFY(server.Requests().size() >= 1 + 15);
    }

    void failures_data() {
        QTest::addColumn<TServerBehaviour>("behaviour");
        QTest::addColumn<QString>("url"); // empty: the server's own address
        QTest::addColumn<int>("maxBody");
        QTest::addColumn<THttpError>("error");
        QTest::addColumn<int>("status");
        const TServerBehaviour ok = TServerBehaviour::Reply("0");
        // This row has its own address on a closed port, so the route's reply never matters and no
        // status is seen.
        QTest::newRow("refused") << ok << QString("http://127.0.0.1:%1/x").arg(ClosedPort()) << 1000
                                 << THttpError::ConnectionRefused << 0;
        // With a 300 ms read time-out from Quick, the stall ends as TimedOut long before the 5 s
        // deadline.
        QTest::newRow("stalls past the read time-out")
            << TServerBehaviour::Fault(TServerBehaviour::Stall) << QString() << 1000
            << THttpError::TimedOut << 0;
        // The status line has already arrived when the connection drops, so the reply keeps status
        // 200 but reports a Network error.
        QTest::newRow("closes mid-reply")
            << TServerBehaviour::Fault(TServerBehaviour::CloseMidReply) << QString() << 1000
            << THttpError::Network << 200;
        QTest::newRow("status 500") << TServerBehaviour::Reply("0", 500) << QString() << 1000
                                    << THttpError::HttpStatus << 500;
        QTest::newRow("status 404") << TServerBehaviour::Reply("0", 404) << QString() << 1000
                                    << THttpError::HttpStatus << 404;
        QTest::newRow("junk") << TServerBehaviour::Fault(TServerBehaviour::Junk) << QString()
                              << 1000 << THttpError::Network << 0;
        // The 10-byte body is over the 5-byte limit, so TooLarge is reported even though the
        // status was 200.
        QTest::newRow("too large") << TServerBehaviour::Reply("0123456789") << QString() << 5
                                   << THttpError::TooLarge << 200;
        // A non-HTTP scheme is turned down as InvalidRequest with status 0.
        QTest::newRow("not http") << ok << "ftp://127.0.0.1/x" << 1000 << THttpError::InvalidRequest
                                  << 0;
        QTest::newRow("well-behaved") << ok << QString() << 1000 << THttpError::None << 200;
    }
    void failures() {
        QFETCH(TServerBehaviour, behaviour);
        QFETCH(QString, url);
        QFETCH(int, maxBody);
        QFETCH(THttpError, error);
        QFETCH(int, status);
        TTestHttpServer server;
        QVERIFY(server.StartPlain());
        server.Route("/x", behaviour);
        THttpClient client(FSettings);
        // Only this client's Service profile is replaced; FSettings stays as it is for other
        // tests.
        client.SetProfile(THttpProfile::Service, Quick(2000, 300));
        THttpRequest r = Get(url.isEmpty() ? server.BaseUrl() + "/x" : url);
        r.MaxBodyBytes = maxBody;
        r.DeadlineMs = 5000;
        const THttpReply reply = client.Execute(r);
        QCOMPARE(reply.Error, error);
        QCOMPARE(reply.Ok(), error == THttpError::None);
        QCOMPARE(reply.Status, status);
        if (reply.Ok()) QCOMPARE(reply.Text(), QString("0"));
        // Every failing row must also carry a readable error text.
        if (!reply.Ok()) QVERIFY(!reply.ErrorText.isEmpty());
    }

    // A server that accepts but never completes the TLS handshake: only the
    // connect time-out can end the wait.
    void connectTimeout() {
        // The server speaks plain HTTP, but the request uses https to its port, so the TLS
        // handshake never finishes.
        TTestHttpServer silent;
        QVERIFY(silent.StartPlain());
        THttpClient client(FSettings);
        // A read time-out of 0 leaves the 300 ms connect time-out as the limit under test.
        client.SetProfile(THttpProfile::SignIn, Quick(300, 0));
        THttpRequest r =
            Get(QString("https://127.0.0.1:%1/x").arg(silent.serverPort()), THttpProfile::SignIn);
        r.DeadlineMs = 5000;
        QCOMPARE(client.Execute(r).Error, THttpError::TimedOut);
    }

    // A reply that trickles in never trips the read time-out; the deadline
    // bounds the whole request.
    void deadlineBoundsATrickle() {
        TTestHttpServer server;
        QVERIFY(server.StartPlain());
        server.Route("/slow", TServerBehaviour::Fault(TServerBehaviour::Trickle));
        THttpClient client(FSettings);
        client.SetProfile(THttpProfile::Plain, Quick(2000, 300));
        THttpRequest r = Get(server.BaseUrl() + "/slow", THttpProfile::Plain);
        // The 800 ms deadline sits below the 2 s connect time-out, and each trickled piece keeps
        // resetting the 300 ms read time-out.
        r.DeadlineMs = 800;
        QElapsedTimer t;
        t.start();
        const THttpReply reply = client.Execute(r);
        QCOMPARE(reply.Error, THttpError::DeadlineExceeded);
        // An elapsed time of at least 800 ms shows that the deadline ended the request, not an
        // earlier time-out.
        QVERIFY(t.elapsed() >= 800);
    }

    void charsets_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        const QString zh = QString::fromUtf8("中文");
        QTest::newRow("declared gbk")
            << QByteArray("text/plain; charset=GBK") << QByteArray("\xD6\xD0\xCE\xC4") << zh;
        // The charset value is quoted here, so the client has to strip the quotes before it can
        // look it up.
        QTest::newRow("declared latin-1, quoted")
            << QByteArray("text/html; charset=\"ISO-8859-1\"") << QByteArray("caf\xE9")
            << QString::fromUtf8("café");
        QTest::newRow("none declared: UTF-8") << QByteArray("text/plain") << zh.toUtf8() << zh;
        // An unknown charset name falls back to UTF-8 instead of failing.
        QTest::newRow("unknown charset: UTF-8")
            << QByteArray("text/plain; charset=x-no-such") << zh.toUtf8() << zh;
        // Leading spaces and the trailing CR LF must survive into Text().
        QTest::newRow("no trimming")
            << QByteArray("text/plain") << QByteArray(" 0\r\n") << " 0\r\n";
    }
    void charsets() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        TTestHttpServer server;
        QVERIFY(server.StartPlain());
        server.Route("/t", TServerBehaviour::Reply(body, 200, contentType));
        THttpClient client(FSettings);
        const THttpReply reply = client.Execute(Get(server.BaseUrl() + "/t"));
        QVERIFY2(reply.Ok(), qPrintable(reply.ErrorText));
        QCOMPARE(reply.Text(), text);
    }

    void tls_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("trusted through CaCertificates") << "trusted" << true;
        QTest::newRow("trusted, wrong host name") << "wronghost" << false;
        QTest::newRow("not trusted") << "stranger" << false;
    }
    void tls() {
        QFETCH(QString, which);
        QFETCH(bool, accepted);
        const TTestCertificate& cert = which == "trusted"     ? FTrusted
                                       : which == "wronghost" ? FWrongHost
                                                              : FStranger;
        TTestHttpServer server;
        QVERIFY(server.StartTls(cert.CertPath, cert.KeyPath));
        // A form POST like a sign-in; on success the test also checks that the body reached the
        // server unchanged.
        server.Route("/v3/login_80124.php", TServerBehaviour::Reply("secure"));
        THttpClient client(FSettings);
        THttpRequest r = Get(server.BaseUrl() + "/v3/login_80124.php", THttpProfile::SignIn);
        r.Method = "POST";
        r.Body = "password=x";
        r.ContentType = "application/x-www-form-urlencoded";
        const THttpReply reply = client.Execute(r);
        if (accepted) {
            QVERIFY2(reply.Ok(), qPrintable(reply.ErrorText));
            QCOMPARE(reply.Body, QByteArray("secure"));
            QCOMPARE(server.Requests().first().Body, QByteArray("password=x"));
        } else {
            QCOMPARE(reply.Error, THttpError::Tls);
            // A rejected handshake ends before any HTTP is exchanged, so the server records no
            // request.
            QVERIFY(server.Requests().isEmpty());
        }
    }

    void withoutTheCaFileTheTestCertificateFails() {
        // The test's line comes first, so missing.pem takes precedence over ca.pem; the trusted
        // certificate then has no chain to verify against.
        TServiceSettings noCa = LoadSettings("CaCertificates=missing.pem\n");
        TTestHttpServer server;
        QVERIFY(server.StartTls(FTrusted.CertPath, FTrusted.KeyPath));
        THttpClient client(noCa);
        QCOMPARE(client.Execute(Get(server.BaseUrl() + "/x")).Error, THttpError::Tls);
    }

    // A worker thread: its own client, a blocking Execute inside run().
    void workerThread_data() {
        QTest::addColumn<bool>("https");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }
    void workerThread() {
        QFETCH(bool, https);
        TTestHttpServer server;
        QVERIFY(https ? server.StartTls(FTrusted.CertPath, FTrusted.KeyPath) : server.StartPlain());
        server.Route("/w", TServerBehaviour::Reply("from the worker"));
        THttpReply reply;
        // Copies are taken before the thread starts, so the thread reads only these locals; reply
        // is read only after isFinished.
        const TServiceSettings settings = FSettings;
        const QString url = server.BaseUrl() + "/w";
        std::unique_ptr<QThread> worker(QThread::create([&] {
            // The client is created inside the worker thread, so it runs on that thread, not on
            // the test's thread.
            THttpClient client(settings);
            THttpRequest r = Get(url);
            r.Method = "POST";
            r.Body = "a=1";
            r.ContentType = "application/x-www-form-urlencoded";
            reply = client.Execute(r);
        }));
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 15000);
        QVERIFY2(reply.Ok(), qPrintable(reply.ErrorText));
        QCOMPARE(reply.Body, QByteArray("from the worker"));
        QCOMPARE(server.Requests().first().Body, QByteArray("a=1"));
    }

    // On the user-interface thread: Start returns at once and the event loop
    // keeps running until the callback brings the reply.
    void asynchronousCall() {
        TTestHttpServer server;
        QVERIFY(server.StartPlain());
        TServerBehaviour late = TServerBehaviour::Reply("late");
        // The 300 ms delay gives the event loop time to run while the call is outstanding.
        late.DelayMs = 300;
        server.Route("/late", late);
        THttpClient client(FSettings);
        QObject context;
        bool called = false;
        THttpReply reply;
        client.Start(Get(server.BaseUrl() + "/late"), &context, [&](const THttpReply& r) {
            called = true;
            reply = r;
        });
        QVERIFY(!called);
        QVERIFY(server.Requests().isEmpty()); // nothing was even sent while we were inside
        int ticks = 0;
        QTimer ticker;
        // At 20 ms per tick, more than three ticks before the callback show that the event loop
        // kept running during the delay.
        connect(&ticker, &QTimer::timeout, [&] {
            if (!called) ++ticks;
        });
        ticker.start(20);
        QTRY_VERIFY_WITH_TIMEOUT(called, 10000);
        QVERIFY(ticks > 3);
        QCOMPARE(reply.Body, QByteArray("late"));
    }

    void destroyedContextAbortsTheCall() {
        TTestHttpServer server;
        QVERIFY(server.StartPlain());
        server.Route("/stall", TServerBehaviour::Fault(TServerBehaviour::Stall));
        THttpClient client(FSettings);
        bool called = false;
        // The context is allocated on the heap so that it can be deleted while the request is
        // still stalled.
        auto* context = new QObject;
        THttpCall* call = client.Start(Get(server.BaseUrl() + "/stall"), context,
                                       [&](const THttpReply&) { called = true; });
        THttpReply seen;
        // The call's own finished signal is watched, because the callback tied to the context must
        // never run.
        connect(call, &THttpCall::finished, [&](const THttpReply& r) { seen = r; });
        QVERIFY(server.WaitForRequests(1));
        delete context;
        // This is checked right after the delete, with no waiting: the abort is reported
        // synchronously.
        QCOMPARE(seen.Error, THttpError::Aborted);
        // The call objects are children of the client and go away only later, so this waits for
        // them.
        QTRY_VERIFY(client.findChildren<THttpCall*>().isEmpty());
        QVERIFY(!called);
    }

    void abortAll() {
        TTestHttpServer server;
        QVERIFY(server.StartPlain());
        server.Route("/stall", TServerBehaviour::Fault(TServerBehaviour::Stall));
        THttpClient client(FSettings);
        QList<THttpError> errors;
        for (int i = 0; i < 3; ++i)
            client.Start(Get(server.BaseUrl() + "/stall"), &client,
                         [&](const THttpReply& r) { errors << r.Error; });
        QVERIFY(server.WaitForRequests(3));
        client.AbortAll();
        QCOMPARE(errors, QList<THttpError>(3, THttpError::Aborted));
    }
};

// PIMO_TEST_MAIN supplies the test's main for this class.
PIMO_TEST_MAIN(TestHttpClient)
#include "test_httpclient.moc"
