// The main form's account, about and feedback commands, the refused-account
// message, "My Account" and the advertisement fetch at start.

#include "cloud/testhttpserver.h"
#include "common/testmain.h"

#include "app/fmmain.h"
#include "cloud/fmuserinfo.h"
#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/screen.h"

#include <QLabel>

namespace {

// Built from XDG_DATA_HOME; init removes this folder before each test, so every test starts with
// no store and no settings from an earlier one.
QString DataFolder() {
    return qEnvironmentVariable("XDG_DATA_HOME") + "/Pimo/Note/";
}

// Collects the account dialogs among the top-level widgets, so a test can count them and see them
// disappear when the main form goes.
QList<TFmUserInfo*> AccountDialogs() {
    QList<TFmUserInfo*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TFmUserInfo*>(w)) out << d;
    return out;
}

} // namespace

// Lets TMainAction values travel in QTest data rows, through addColumn and QFETCH.
Q_DECLARE_METATYPE(TMainAction)

class TestFmMainAccount : public QObject {
    Q_OBJECT
    TTestHttpServer FAds;
    // The main form under test: init makes a new one and cleanup resets it.
    std::unique_ptr<TFmMain> M;

    void Start() {
        QDir().mkpath(DataFolder());
        QFile ini(DataFolder() + "config.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Written before the form is made: English texts, no tray hint box, and ads fetched from
        // the local test server instead of a real service.
        ini.write("[config]\nLanguage=English\n[General]\nShowNoTrayHint=0\n[Service]\n"
                  "AdServiceUrl=" +
                  FAds.BaseUrl().toUtf8() + "/getad.php\n");
        ini.close();
        M = std::make_unique<TFmMain>();
        QVERIFY(M->FormCreate());
    }

    // Runs `trigger` and returns the class of the modal dialog it opened
    // ("" for none); the dialog is answered at once.
    QString OpenedBy(const std::function<void()>& trigger) {
        // The handler records the dialog's class from its meta-object and rejects it, so the modal
        // dialog closes at once and the trigger returns.
        QString opened;
        MsgBox::SetNextDialogHandler([&](QDialog* d) {
            opened = QString::fromLatin1(d->metaObject()->className());
            return int(QDialog::Rejected);
        });
        trigger();
        // Gives a dialog opened through the event loop time to appear before the result is read.
        QTest::qWait(20);
        // A handler that caught nothing is cleared, so it cannot take a dialog from a later test.
        if (opened.isEmpty()) MsgBox::ResetHooks();
        return opened;
    }

private slots:
    void initTestCase() {
        // The server is started once for the whole class; its one route answers with an XML list
        // holding a single ad item.
        QVERIFY(FAds.StartPlain());
        FAds.Route("/getad.php",
                   TServerBehaviour::Reply("<ads><aditem><adtext>Try it</adtext>"
                                           "<adurl>http://ads.example/1</adurl></aditem></ads>",
                                           200, "text/xml"));
    }
    void init() {
        QDir(DataFolder()).removeRecursively();
        ResetGlobals();
        MsgBox::ResetHooks();
        Screen::SetGeometry(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080));
        // Each test gets a freshly made main form.
        Start();
    }
    void cleanup() {
        M.reset();
        MsgBox::ResetHooks();
        Screen::SetGeometry(QRect(), QRect());
    }

    void trayActionsOpenTheirDialogs_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("sign in") << "actLogin"
                                 << "TFmLogin";
        QTest::newRow("sign up") << "actRegister"
                                 << "TFmRegister";
        QTest::newRow("sign out") << "actLogout"
                                  << "TFmLogout";
        QTest::newRow("about") << "actAbout"
                               << "TFmAbout";
        QTest::newRow("feedback") << "actFeedBack"
                                  << "TFmFeedback";
    }
    void trayActionsOpenTheirDialogs() {
        QFETCH(QString, action);
        QFETCH(QString, dialog);
        // Maps the row's name to the form's action; any name not matched earlier falls through to
        // actFeedBack.
        QAction* a = action == "actLogin"      ? M->actLogin
                     : action == "actRegister" ? M->actRegister
                     : action == "actLogout"   ? M->actLogout
                     : action == "actAbout"    ? M->actAbout
                                               : M->actFeedBack;
        QVERIFY(a->isEnabled());
        // The action must also sit in the tray menu, not merely exist enabled.
        QVERIFY(M->TrayMenu()->actions().contains(a));
        QCOMPARE(OpenedBy([a] { a->trigger(); }), dialog);
    }

    void noteMenuCommandsOpenTheSameDialogs_data() {
        QTest::addColumn<TMainAction>("action");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Login") << TMainAction::Login << "TFmLogin";
        QTest::newRow("Register") << TMainAction::Register << "TFmRegister";
        QTest::newRow("Logout") << TMainAction::Logout << "TFmLogout";
        QTest::newRow("About") << TMainAction::About << "TFmAbout";
        QTest::newRow("Feedback") << TMainAction::Feedback << "TFmFeedback";
    }
    void noteMenuCommandsOpenTheSameDialogs() {
        QFETCH(TMainAction, action);
        QFETCH(QString, dialog);
        // Called through the controller interface, the same way as the note menu commands.
        IMainController* c = M.get();
        QCOMPARE(OpenedBy([c, action] { c->RunMainAction(action); }), dialog);
    }

    void refusedAccountOpensOneSignInDialog() {
        int opened = 0;
        // Counts openings; while the dialog is open a second refusal is sent, and it must not open
        // another dialog.
        MsgBox::SetNextDialogHandler([&](QDialog* d) {
            ++opened;
            // Refused again while the dialog is open: the same one answers.
            SendNoteMessage(M.get(), WM_LOGINFAILED);
            QTest::qWait(50);
            return d->result();
        });
        // The sender (a worker, normally) is not kept waiting for the user.
        SendNoteMessage(M.get(), WM_LOGINFAILED);
        // Still zero right after the send: the dialog is opened later by the event loop, not
        // inside SendNoteMessage.
        QCOMPARE(opened, 0);
        QTRY_COMPARE(opened, 1);
        QTest::qWait(50);
        QCOMPARE(opened, 1);
        QCOMPARE(MsgBox::PendingAnswers(), 0);
    }

    void myAccountShowsTheAccountOfNow() {
        NoteOptions->SetAccount({"12345", "first@example.org", "d1"});
        M->RunMainAction(TMainAction::UserInfo);
        QCOMPARE(AccountDialogs().size(), 1);
        QPointer<TFmUserInfo> first = AccountDialogs().first();
        QVERIFY(first->isVisible());
        QVERIFY(!first->isModal());
        QCOMPARE(first->CurrentUserLabel()->text(), QString("first@example.org"));

        NoteOptions->SetAccount({"54321", "second@example.org", "d2"});
        M->RunMainAction(TMainAction::UserInfo);
        // Runs pending deleteLater calls, so the QPointer shows whether the first dialog was
        // scheduled for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QCOMPARE(AccountDialogs().size(), 1);
        QCOMPARE(AccountDialogs().first()->CurrentUserLabel()->text(),
                 QString("second@example.org"));
        // It goes with the main form.
        M.reset();
        // Resetting the main form leaves no account dialog behind.
        QVERIFY(AccountDialogs().isEmpty());
    }

    void advertisementLinesArriveAfterStart() {
        // The ad fetch runs after start without blocking, so the global list is polled for up to
        // 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(AdItems.size(), 1, 20000);
        QCOMPARE(AdItems.first().AdText, QString("Try it"));
        QCOMPARE(AdItems.first().AdUrl, QString("http://ads.example/1"));
    }
};

PIMO_TEST_MAIN(TestFmMainAccount)
#include "test_fmmain_account.moc"
