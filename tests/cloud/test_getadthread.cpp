// The advertisement lines: fetched by a worker from the reference service or
// from a test server that answers oddly, published in one step when the
// worker ends.

#include "accountfixture.h"
#include "common/serverprocess.h"
#include "common/testmain.h"
#include "testhttpserver.h"

#include "cloud/getadthread.h"
#include "cloud/servicerequests.h"
#include "core/helpers.h"
#include "platform/platform.h"

#include <QUrlQuery>

using namespace AccountTest;

// Registered so that TServerBehaviour can be used as a QTest data column in oddReplies_data.
Q_DECLARE_METATYPE(TServerBehaviour)

namespace {

// Puts each item as "text -> url", so a single list comparison checks the order and both fields of
// every line.
QStringList Texts(const QVector<TAdItem>& items) {
    QStringList out;
    for (const TAdItem& i : items)
        out << i.AdText + " -> " + i.AdUrl;
    return out;
}

// Of the five entries, only two should survive: items with an empty address or empty text are
// dropped, the non-aditem element is ignored, and the last item shows that adurl may come before
// adtext.
const QByteArray kAds = "<?xml version=\"1.0\" encoding=\"utf-8\"?><ads>"
                        "<aditem><adtext>First line</adtext><adurl>http://a.example/1</adurl>"
                        "</aditem>"
                        "<aditem><adtext>No address</adtext><adurl></adurl></aditem>"
                        "<aditem><adtext></adtext><adurl>http://a.example/no-text</adurl></aditem>"
                        "<other><adtext>Other</adtext><adurl>http://a.example/o</adurl></other>"
                        "<aditem><adurl>http://a.example/2</adurl><adtext>Second line</adtext>"
                        "</aditem></ads>";

} // namespace

// One odd-reply server is started once for all tests, while a fresh fixture is made before each
// test and destroyed after it.
class TestGetAdThread : public QObject {
    Q_OBJECT
    TTestHttpServer FOdd;
    std::unique_ptr<TNoteFixture> F;

    // Only the Ads address is set before the settings are passed to the fixture's options.
    void UseAds(const QString& url) {
        TAddresses a;
        a.Ads = url;
        F->Options.SetService(Settings(a));
    }

private slots:
    // The server runs plain HTTP for the whole run; each test sets its own /getad.php route.
    void initTestCase() { QVERIFY(FOdd.StartPlain()); }
    void init() { F = std::make_unique<TNoteFixture>(); }
    void cleanup() { F.reset(); }

    void linesFromTheReferenceService() {
        TServerProcess service;
        QVERIFY2(service.IsRunning(), qPrintable(service.ErrorText()));
        // The reference service serves ads.xml from its data folder, so kAds is written there
        // before the address is pointed at getad.php.
        QFile ads(service.DataDir() + "/ads.xml");
        QVERIFY(ads.open(QIODevice::WriteOnly));
        ads.write(kAds);
        ads.close();
        UseAds(service.NoteSiteUrl() + "/getad.php");
        QObject owner;
        int finished = 0;
        StartGetAdThread(AdvertisementAppFlag(), AdvertisementVersionFlag(GetAppVersion()), &owner,
                         [&] {
                             // Published before the end is told.
                             QCOMPARE(AdItems.size(), 2);
                             ++finished;
                         });
        // Nothing is published while the worker runs, so the list is still empty right after the
        // start.
        QVERIFY(AdItems.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 20000);
        QCOMPARE(Texts(AdItems), QStringList({"First line -> http://a.example/1",
                                              "Second line -> http://a.example/2"}));
    }

    void theRequest() {
        // An empty <ads/> reply keeps the check on the request alone.
        FOdd.Route("/getad.php", TServerBehaviour::Reply("<ads/>", 200, "text/xml"));
        UseAds(FOdd.BaseUrl() + "/getad.php");
        QObject owner;
        bool finished = false;
        StartGetAdThread(AdvertisementAppFlag(), AdvertisementVersionFlag("1.0.13.0"), &owner,
                         [&] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        // Uses last() because the shared server keeps requests from earlier tests.
        const TReceivedRequest r = FOdd.Requests().last();
        QCOMPARE(r.Method, QByteArray("GET"));
        QCOMPARE(r.Path, QByteArray("/getad.php"));
        const QUrlQuery q(QString::fromLatin1(r.Query));
        QCOMPARE(q.queryItemValue("clang"), QString::number(Platform::SystemDefaultLangId()));
        // Compared in encoded form, so the raw query must carry exactly "Pimo+Note".
        QCOMPARE(q.queryItemValue("app", QUrl::FullyEncoded), QString("Pimo+Note"));
        QCOMPARE(q.queryItemValue("appver", QUrl::FullyDecoded), QString("v1.0.13.0"));
        QVERIFY(r.Header("Referer").startsWith(FOdd.BaseUrl().toLatin1()));
    }

    void oddReplies_data() {
        QTest::addColumn<TServerBehaviour>("answer");
        QTest::addColumn<QStringList>("lines");
        // This marks rows in which nothing is appended after the earlier line.
        const QStringList none;
        // A wrong root discards the items inside it, even when they are complete.
        QTest::newRow("root is not ads")
            << TServerBehaviour::Reply("<list><aditem><adtext>x</adtext><adurl>http://x</adurl>"
                                       "</aditem></list>",
                                       200, "text/xml")
            << none;
        QTest::newRow("empty address skipped")
            << TServerBehaviour::Reply("<ads><aditem><adtext>x</adtext><adurl/></aditem>"
                                       "<aditem><adtext>y</adtext><adurl>http://y</adurl>"
                                       "</aditem></ads>")
            << QStringList{"y -> http://y"};
        // Without the closing </ads>, even the complete first item is dropped.
        QTest::newRow("not well-formed")
            << TServerBehaviour::Reply("<ads><aditem><adtext>x</adtext><adurl>http://x</adurl>"
                                       "</aditem>")
            << none;
        QTest::newRow("empty reply") << TServerBehaviour::Reply("") << none;
        // A 500 status discards a body that would otherwise give a line.
        QTest::newRow("server error")
            << TServerBehaviour::Reply("<ads><aditem><adtext>x</adtext><adurl>http://x</adurl>"
                                       "</aditem></ads>",
                                       500)
            << none;
        QTest::newRow("cut short")
            << TServerBehaviour::Fault(TServerBehaviour::CloseMidReply) << none;
        QTest::newRow("declared charset")
            << TServerBehaviour::Reply(QString::fromUtf8("<ads><aditem><adtext>便签</adtext>"
                                                         "<adurl>http://z</adurl></aditem></ads>")
                                           .toUtf8(),
                                       200, "text/xml; charset=utf-8")
            << QStringList{QString::fromUtf8("便签 -> http://z")};
    }
    void oddReplies() {
        QFETCH(TServerBehaviour, answer);
        QFETCH(QStringList, lines);
        FOdd.Route("/getad.php", answer);
        UseAds(FOdd.BaseUrl() + "/getad.php");
        // Lines of an earlier fetch stay; a fetch only appends.
        AdItems = {TAdItem{"earlier", "http://earlier"}};
        QObject owner;
        bool finished = false;
        StartGetAdThread("a", "v", &owner, [&] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        QCOMPARE(Texts(AdItems), QStringList{"earlier -> http://earlier"} + lines);
    }

    void failedRequestStillEnds() {
        // The request is refused, and the finish callback must still run.
        UseAds(QString("http://127.0.0.1:%1/getad.php").arg(ClosedPort()));
        QObject owner;
        bool finished = false;
        StartGetAdThread("a", "v", &owner, [&] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        QVERIFY(AdItems.isEmpty());
    }

    void ownerGoneStopsTheWorker() {
        FOdd.Route("/getad.php", TServerBehaviour::Fault(TServerBehaviour::Stall));
        UseAds(FOdd.BaseUrl() + "/getad.php");
        const int before = FOdd.Requests().size();
        bool finished = false;
        {
            QObject owner;
            StartGetAdThread("a", "v", &owner, [&] { finished = true; });
            // Waits until the request is at the server, so the owner is destroyed while the worker
            // is in the middle of the request.
            QVERIFY(FOdd.WaitForRequests(before + 1));
            // The owner goes while the service keeps silent: the worker is
            // stopped and waited for, and tells nobody.
        }
        // This gives a queued finish callback time to run, had one been posted.
        QTest::qWait(200);
        QVERIFY(!finished);
        QVERIFY(AdItems.isEmpty());
    }
};

PIMO_TEST_MAIN(TestGetAdThread)
#include "test_getadthread.moc"
