// The feedback form against the reference service and the test server, and
// the about box.

#include "accountfixture.h"
#include "common/serverprocess.h"
#include "common/testmain.h"
#include "testhttpserver.h"

#include "cloud/fmabout.h"
#include "cloud/fmfeedback.h"
#include "core/helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace AccountTest;

namespace {

// The service's reading of a feedback value: form-decoded, then decoded
// again with "+" as a space.
QString DecodeTwice(const QString& raw) {
    // First pass: "+" becomes a space, then percent-decoding runs, so "1%252B1" becomes "1%2B1"
    // and "%2B" becomes "+".
    QByteArray once = QByteArray::fromPercentEncoding(raw.toLatin1().replace('+', ' '));
    // Second pass: the "+" produced by the first decoding is a space, then "%2B" from "%252B"
    // decodes to a literal "+", giving "1+1" back.
    once.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(once));
}

} // namespace

// Runs the feedback dialog against two back ends: a reference service process started once for
// every test, and a local test server that answers per route and records each request. A fresh
// note fixture is built for each test, and message boxes are answered through MsgBox.
class TestFeedback : public QObject {
    Q_OBJECT
    std::unique_ptr<TServerProcess> FService;
    TTestHttpServer FOdd;
    // Rebuilt by init and dropped by cleanup, so service settings from one test never reach the
    // next.
    std::unique_ptr<TNoteFixture> F;

    void UseOdd(bool refused = false) {
        TAddresses a;
        a.NoteSite = FOdd.BaseUrl();
        // A closed port makes the connection fail, which the replies test expects to report as a
        // network error.
        a.Maker = refused ? QString("http://127.0.0.1:%1").arg(ClosedPort()) : FOdd.BaseUrl();
        F->Options.SetService(Settings(a));
    }

    void Fill(TFmFeedback& dlg, const QString& name, const QString& email, const QString& content) {
        dlg.NameEdit()->setText(name);
        dlg.EmailEdit()->setText(email);
        dlg.ContentEdit()->setPlainText(content);
    }

    // Submits and waits for the answer; the boxes are answered.
    void Submit(TFmFeedback& dlg) {
        // The answer is preset so the message box that follows the reply does not block the wait
        // below.
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        dlg.btnSubmitClick();
        // While a request is in flight, Submit is disabled and Cancel stays enabled; the wait
        // allows up to 20 seconds.
        QVERIFY(dlg.IsSubmitting());
        QVERIFY(!dlg.SubmitButton()->isEnabled());
        QVERIFY(dlg.CancelButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsSubmitting(), 20000);
    }

    QString StoredFeedback(const QString& column) {
        QString value;
        {
            // A named read-only connection to the service's SQLite file; the busy timeout waits up
            // to 5 seconds if the service holds a lock.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(FService->DataDir() + "/pimo-server.db");
            db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000");
            if (db.open()) {
                QSqlQuery q(db);
                // The newest row by rowid is the one just submitted; an empty string comes back if
                // open or query fails.
                if (q.exec("SELECT " + column + " FROM feedback ORDER BY rowid DESC LIMIT 1") &&
                    q.next())
                    value = q.value(0).toString();
            }
        }
        // Only called after the inner scope ends, since the database and query objects must be
        // gone before their connection is removed.
        QSqlDatabase::removeDatabase("peek");
        return value;
    }

private slots:
    void initTestCase() {
        FService = std::make_unique<TServerProcess>();
        QVERIFY2(FService->IsRunning(), qPrintable(FService->ErrorText()));
        QVERIFY(FOdd.StartPlain());
    }
    void init() { F = std::make_unique<TNoteFixture>(); }
    void cleanup() { F.reset(); }

    void formTexts() {
        UseOdd();
        TFmFeedback dlg;
        QCOMPARE(dlg.windowTitle(), QString("Feedback"));
        QCOMPARE(dlg.ProductEdit()->text(), "Pimo Note v" + GetAppVersion());
        // The product field is hidden but still carries the version string that gets sent.
        QVERIFY(dlg.ProductEdit()->isHidden());
        QCOMPARE(dlg.NameEdit()->placeholderText(), QString("Input your name here"));
        QCOMPARE(dlg.EmailEdit()->placeholderText(), QString("Input your email address here."));
        QVERIFY(dlg.SendByEmailLink()->text().contains(
            "You can also send feedback to us by email help@example.org"));
        QVERIFY(dlg.SubmitButton()->isDefault());
        QCOMPARE(dlg.CancelButton()->text(), QString("Cancel"));
        QCOMPARE(dlg.ContentEdit()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    void checksBeforeSending_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("emailFocused");
        QTest::newRow("invalid e-mail") << "me@x"
                                        << "hello"
                                        << "Email address is invalid." << true;
        // The e-mail is checked first, so with both fields empty the e-mail message wins and the
        // e-mail field gets focus.
        QTest::newRow("invalid e-mail before blank content") << ""
                                                             << ""
                                                             << "Email address is invalid." << true;
        QTest::newRow("empty content") << "me@example.org"
                                       << ""
                                       << "Content cannot be blank." << false;
        // Content made only of spaces, tabs and line breaks counts as blank.
        QTest::newRow("blanks and line breaks") << "me@example.org"
                                                << " \n\t \r\n  "
                                                << "Content cannot be blank." << false;
    }
    void checksBeforeSending() {
        QFETCH(QString, email);
        QFETCH(QString, content);
        QFETCH(QString, message);
        QFETCH(bool, emailFocused);
        UseOdd();
        const int before = FOdd.Requests().size();
        TFmFeedback dlg;
        // The dialog must be shown and active for focusWidget to report where the check moved
        // focus.
        dlg.show();
        dlg.activateWindow();
        Fill(dlg, "Me", email, content);
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        dlg.btnSubmitClick();
        QCOMPARE(MsgBox::LastTitle(), QString("Error"));
        QCOMPARE(MsgBox::LastText(), message);
        QCOMPARE(dlg.focusWidget(), emailFocused ? static_cast<QWidget*>(dlg.EmailEdit())
                                                 : static_cast<QWidget*>(dlg.ContentEdit()));
        QVERIFY(!dlg.IsSubmitting());
        // A short wait lets any request that was wrongly sent reach the server before the count is
        // compared.
        QTest::qWait(50);
        QCOMPARE(FOdd.Requests().size(), before);
    }

    void sentDoubleEncoded() {
        // A reply of "0" counts as success: an Information box appears and the dialog is accepted.
        FOdd.Route("/utils/feedback.php", TServerBehaviour::Reply("0"));
        UseOdd();
        const QString content = "1+1 = 2 & 100%\nnext line: ü";
        TFmFeedback dlg;
        Fill(dlg, "", "me@example.org", content);
        Submit(dlg);
        const TReceivedRequest r = FOdd.Requests().last();
        QCOMPARE(r.Method, QByteArray("POST"));
        QCOMPARE(r.Path, QByteArray("/utils/feedback.php"));
        const auto raw = FormFields(r.Body, true);
        // All four fields are sent even when the name is empty; the keys come back in sorted
        // order.
        QCOMPARE(raw.keys(), QStringList({"fbcontent", "fbemail", "fbname", "fbproduct"}));
        // The plus sign is encoded twice on the wire and decodes back to itself.
        QVERIFY2(raw.value("fbcontent").startsWith("1%252B1%2B%253D%2B2"),
                 qPrintable(raw.value("fbcontent")));
        QCOMPARE(DecodeTwice(raw.value("fbcontent")), content);
        QCOMPARE(DecodeTwice(raw.value("fbname")), QString());
        QCOMPARE(DecodeTwice(raw.value("fbemail")), QString("me@example.org"));
        QCOMPARE(DecodeTwice(raw.value("fbproduct")), "Pimo Note v" + GetAppVersion());
        QCOMPARE(MsgBox::LastTitle(), QString("Information"));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void storedByTheReferenceService() {
        TAddresses a;
        // Maker points at the reference service, so the stored row shows what it decoded from the
        // double encoding.
        a.Maker = FService->NoteSiteUrl();
        F->Options.SetService(Settings(a));
        const QString content = "Plus+sign, percent 100% and 中文\nsecond line";
        TFmFeedback dlg;
        Fill(dlg, "Zoë", "zoe@example.org", content);
        Submit(dlg);
        QCOMPARE(MsgBox::LastText(),
                 QString("Feedback submited successfully, thanks for your suggestion!"));
        QCOMPARE(StoredFeedback("fbcontent"), content);
        QCOMPARE(StoredFeedback("fbname"), QString::fromUtf8("Zoë"));
    }

    void replies_data() {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        // -1 means incomplete information; -999 and a refused connection share the network error;
        // an empty body or any other code gives the unknown error.
        QTest::newRow("-1") << false << QByteArray("-1")
                            << "Failed to submit, incomplete information.";
        QTest::newRow("-999") << false << QByteArray("-999") << "Failed to submit, network error.";
        QTest::newRow("refused port") << true << QByteArray() << "Failed to submit, network error.";
        QTest::newRow("empty") << false << QByteArray() << "Failed to submit, unkown error.";
        QTest::newRow("other") << false << QByteArray("-3") << "Failed to submit, unkown error.";
    }
    void replies() {
        QFETCH(bool, refused);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        FOdd.Route("/utils/feedback.php", TServerBehaviour::Reply(reply));
        UseOdd(refused);
        TFmFeedback dlg;
        dlg.show();
        Fill(dlg, "Me", "me@example.org", "text");
        Submit(dlg);
        QCOMPARE(MsgBox::LastTitle(), QString("Error"));
        QCOMPARE(MsgBox::LastText(), message);
        // Left open with everything the user typed.
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.NameEdit()->text(), QString("Me"));
        QCOMPARE(dlg.ContentEdit()->toPlainText(), QString("text"));
        QVERIFY(dlg.SubmitButton()->isEnabled());
    }

    void secondClickSendsNothing() {
        TServerBehaviour slow = TServerBehaviour::Reply("-1");
        // The 300 ms delay keeps the first submission in flight, so the second click arrives while
        // IsSubmitting is true.
        slow.DelayMs = 300;
        FOdd.Route("/utils/feedback.php", slow);
        UseOdd();
        const int before = FOdd.Requests().size();
        TFmFeedback dlg;
        dlg.show();
        Fill(dlg, "Me", "me@example.org", "text");
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        dlg.btnSubmitClick();
        dlg.btnSubmitClick();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsSubmitting(), 10000);
        // The extra wait gives a stray second request time to arrive before exactly one new
        // request is asserted.
        QTest::qWait(100);
        QCOMPARE(FOdd.Requests().size(), before + 1);
    }

    void sendByEmailLink() {
        UseOdd();
        TUrlRecorder urls;
        TFmFeedback dlg;
        dlg.show();
        dlg.lblSendByEmailClick();
        QCOMPARE(urls.Opened, QStringList{"mailto:help@example.org"});
        QVERIFY(!dlg.isVisible());
    }

    // --- about box ---------------------------------------------------------

    void aboutBox() {
        TAddresses a;
        a.NoteSite = "http://notes.example.org:8000";
        F->Options.SetService(Settings(a));
        // Loaded so the test can check which texts are translated: the product name, version and
        // OK stay as they are, while the phone link shows the Chinese text.
        QVERIFY(LoadLanguage(&F->Language, PimoTest::SourceDir() + "/", "Chinese"));
        TUrlRecorder urls;
        TPageRecorder pages;
        TFmAbout box;
        box.show();
        // Its own texts, whatever the language.
        QCOMPARE(box.ProductNameLabel()->text(), QString("Pimo Note"));
        QVERIFY(box.ProductNameLabel()->font().bold());
        QCOMPARE(box.VersionLabel()->text(), GetAppVersion());
        QVERIFY(box.HomePageLink()->text().contains("http://notes.example.org:8000"));
        QVERIFY(box.EmailLink()->text().contains("help@example.org"));
        QVERIFY(box.PhoneDownloadLink()->text().contains(QString::fromUtf8("Android版下載")));
        QCOMPARE(box.OkButton()->text(), QString("OK"));

        // The QR download page opens with the controller as its owner, and the about box stays
        // visible.
        box.Label5Click(); // the phone page opens beside the box
        QCOMPARE(pages.Shown.size(), 1);
        QCOMPARE(pages.Shown[0].Request.Kind, TWebPageRequest::TKind::QrDownload);
        QCOMPARE(pages.Shown[0].Owner, static_cast<QObject*>(&F->Controller));
        QVERIFY(box.isVisible());

        // The home page link adds from=app and the version as a query, then closes the box.
        box.lblHomePageClick();
        QCOMPARE(urls.Opened,
                 QStringList{"http://notes.example.org:8000?from=app&version=" + GetAppVersion()});
        QVERIFY(!box.isVisible());

        // New boxes are needed because each earlier link click closed its box.
        TFmAbout second;
        second.show();
        second.Label2Click();
        QCOMPARE(urls.Opened.last(), QString("mailto:help@example.org"));
        QVERIFY(!second.isVisible());

        TFmAbout third;
        third.show();
        QTest::keyClick(&third, Qt::Key_Escape);
        QVERIFY(!third.isVisible());
    }
};

PIMO_TEST_MAIN(TestFeedback)
#include "test_feedback.moc"
