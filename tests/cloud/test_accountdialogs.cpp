// The sign-in, sign-up and sign-out dialogs against the reference service
// and against a test server that answers what each case needs.

#include "accountfixture.h"
#include "common/serverprocess.h"
#include "common/testmain.h"
#include "testhttpserver.h"

#include "cloud/dialogparts.h"
#include "cloud/fmlogin.h"
#include "cloud/fmlogout.h"
#include "cloud/fmregister.h"
#include "cloud/servicerequests.h"
#include "core/helpers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtEndian>

using namespace AccountTest;

namespace {

// Builds the 8-byte binary sign-in reply: a little-endian 32-bit code, then a 32-bit account
// number. For example, (-1, 0) gives FF FF FF FF 00 00 00 00.
QByteArray SignInBytes(qint32 code, qint32 account) {
    QByteArray b(8, '\0');
    qToLittleEndian(code, b.data());
    qToLittleEndian(account, b.data() + 4);
    return b;
}

QString ReadFile(const QString& path) {
    // Returns the file's whole content as UTF-8, or an empty string if it cannot be opened. It
    // lets a test look at config.ini as written on disk.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Uses two servers. The reference service is started once for all cases. FOdd is a TLS test server
// whose routes each case sets to the reply it needs.
class TestAccountDialogs : public QObject {
    Q_OBJECT
    std::unique_ptr<TServerProcess> FService;
    TTestHttpServer FOdd; // TLS, answers as each case asks
    // Holds the generated certificate and key files; FCert has their paths.
    QTemporaryDir FCerts;
    TTestCertificate FCert;
    // Rebuilt by init and dropped by cleanup, so no case sees another's settings or controller
    // counts.
    std::unique_ptr<TNoteFixture> F;

    // The reference service: its own sign-on service and certificate.
    TAddresses Reference() const {
        TAddresses a;
        a.NoteSite = FService->NoteSiteUrl();
        a.SignOn = FService->SignOnBaseUrl();
        // In the reference setup the maker site is the note site.
        a.Maker = FService->NoteSiteUrl();
        a.Cert = FService->CertPath();
        return a;
    }
    TAddresses Odd(const QString& signOn = {}) const {
        TAddresses a;
        a.NoteSite = FOdd.BaseUrl();
        // The sign-on requests go to /v3/login_80124.php and /v3/reg_6541z.php under this base.
        // Passing a base on a closed port makes only sign-on fail to connect, while the other
        // addresses still reach FOdd.
        a.SignOn = signOn.isEmpty() ? FOdd.BaseUrl() + "/v3/" : signOn;
        a.Maker = FOdd.BaseUrl();
        a.Cert = FCert.CertPath;
        return a;
    }
    // The addresses go through Settings() into the fixture's options. Each case calls this before
    // building its dialog.
    void Use(const TAddresses& a) { F->Options.SetService(Settings(a)); }

    // Returns the trimmed output of the service's add-account command.
    // signInWithTheReferenceService expects it to be a positive number.
    QString AddAccount(const QString& email, const QString& password) {
        return FService->RunCommand({"add-account", "--email", email, "--password", password})
            .trimmed();
    }

    // Fills the sign-in dialog, clicks Sign In and waits until the request
    // has ended; every message box is answered.
    void SignIn(TFmLogin& dlg, const QString& name, const QString& password) {
        dlg.UserNameEdit()->setText(name);
        dlg.PasswordEdit()->setText(password);
        // Two answers are queued so every box a sign-in may show gets one. Cases then check how
        // many were used with PendingAnswers: 2 left means no box appeared, 1 means exactly one
        // did.
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        // The request runs without blocking, so IsSigningIn is already true on return. That lets
        // the checks below see the waiting state.
        dlg.btnLoginClick();
        QVERIFY(dlg.IsSigningIn());
        // The dialog's fields and its button wait with the request.
        QVERIFY(!dlg.LoginButton()->isEnabled());
        QVERIFY(!dlg.UserNameEdit()->isEnabled());
        QVERIFY(!dlg.PasswordEdit()->isEnabled());
        QVERIFY(dlg.CancelButton()->isEnabled());
        // Waits up to 20 seconds for the request to end, whatever its outcome.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsSigningIn(), 20000);
    }

    // Only fills the four fields; the caller clicks.
    void FillSignUp(TFmRegister& dlg, const QString& email, const QString& uname,
                    const QString& password, const QString& confirm) {
        dlg.UserNameEdit()->setText(email);
        dlg.UNameEdit()->setText(uname);
        dlg.PasswordEdit()->setText(password);
        dlg.ConfirmPassEdit()->setText(confirm);
    }

private slots:
    void initTestCase() {
        FService = std::make_unique<TServerProcess>();
        QVERIFY2(FService->IsRunning(), qPrintable(FService->ErrorText()));
        QString error;
        QVERIFY2(MakeTestCertificate(FCerts.path(), "odd", "IP:127.0.0.1", &FCert, &error),
                 qPrintable(error));
        QVERIFY(FOdd.StartTls(FCert.CertPath, FCert.KeyPath));
    }

    void init() {
        F = std::make_unique<TNoteFixture>();
        // Clears queued answers and the last title and text, so each case starts from no message.
        MsgBox::ResetHooks();
    }
    void cleanup() { F.reset(); }

    // --- sign-in -----------------------------------------------------------

    void signInWithTheReferenceService() {
        const QString id = AddAccount("alice@example.org", "opensesame");
        // A positive id proves the account was made.
        QVERIFY(id.toInt() > 0);
        Use(Reference());
        // Made before signing in, so the phone page that sign-in opens is recorded rather than
        // shown.
        TPageRecorder pages;
        TFmLogin dlg;
        dlg.show();
        // The name is sent trimmed and kept as typed.
        SignIn(dlg, "  alice@example.org ", "opensesame");

        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(MsgBox::LastTitle(), QString("Information"));
        QCOMPARE(MsgBox::LastText(), QString("Sign in successfully."));
        // CurrentUserId takes the number from the reply.
        QCOMPARE(CurrentUserId, id.toInt());
        const TAccount stored = F->Options.Account();
        QCOMPARE(stored.UserID, id);
        QCOMPARE(stored.UserName, QString("  alice@example.org "));
        // The stored credential is the digest of the password.
        QCOMPARE(stored.UserPass, PasswordDigest("opensesame"));

        // Saved at once, the credential protected in the file.
        TNoteOptions reread;
        reread.LoadFromFile(DataPath + "config.ini");
        QCOMPARE(reread.Account().UserID, id);
        QCOMPARE(reread.Account().UserName, stored.UserName);
        QCOMPARE(reread.Account().UserPass, stored.UserPass);
        // The digest text itself does not appear in the raw file.
        QVERIFY(!ReadFile(DataPath + "config.ini").contains(stored.UserPass));

        // The notes sync, the push channel connects, the phone page opens.
        QCOMPARE(F->Controller.Downloads, 1);
        QCOMPARE(F->Controller.SocketOpens, 1);
        QCOMPARE(pages.Shown.size(), 1);
        // The page window belongs to the fixture's controller, and its address is the note site
        // plus "/qrcode_dl.php?userid=" and the account id.
        QCOMPARE(pages.Shown[0].Owner, static_cast<QObject*>(&F->Controller));
        QCOMPARE(pages.Shown[0].Request.Kind, TWebPageRequest::TKind::QrDownload);
        QCOMPARE(pages.Shown[0].Request.Url,
                 FService->NoteSiteUrl() + "/qrcode_dl.php?userid=" + id);
    }

    void wrongPasswordChangesNothing() {
        AddAccount("bob@example.org", "bobsecret");
        Use(Reference());
        // An earlier account is set so that a failed sign-in can be seen leaving it untouched.
        F->Options.SetAccount({"777", "earlier@example.org", PasswordDigest("earlier")});
        CurrentUserId = 777;
        TFmLogin dlg;
        dlg.show();
        SignIn(dlg, "bob@example.org", "not-his");

        QVERIFY(dlg.isVisible());
        QCOMPARE(MsgBox::LastTitle(), QString("Error"));
        QCOMPARE(MsgBox::LastText(),
                 QString("Failed to sign in, account is not exist or wrong password."));
        QCOMPARE(dlg.StatusBar()->currentMessage(), MsgBox::LastText());
        QVERIFY(dlg.LoginButton()->isEnabled() && dlg.UserNameEdit()->isEnabled() &&
                dlg.PasswordEdit()->isEnabled());
        QCOMPARE(F->Options.Account().UserID, QString("777"));
        QCOMPARE(F->Options.Account().UserName, QString("earlier@example.org"));
        // The signed-in account keeps its number for the push channel.
        QCOMPARE(CurrentUserId, 777);
        // Nothing was saved, so config.ini never got written.
        QVERIFY(!QFile::exists(DataPath + "config.ini"));
        QCOMPARE(F->Controller.Downloads, 0);
        QCOMPARE(F->Controller.SocketOpens, 0);
    }

    void signInReplies_data() {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message"); // empty: no message at all
        // Code -1 gives the wrong-password message. Codes -2, -3 and -4 show no box and no status
        // text. A refused connection and code -999 both give the network message. An empty reply,
        // code 17, a 4-byte reply and code 0 with account 0 all give the unknown-error message.
        QTest::newRow("-1") << false << SignInBytes(-1, 0)
                            << "Failed to sign in, account is not exist or wrong password.";
        for (qint32 code : {-2, -3, -4})
            QTest::newRow(qPrintable(QString::number(code)))
                << false << SignInBytes(code, 0) << QString();
        QTest::newRow("-999 refused port")
            << true << QByteArray() << "Failed to sign in, network error, please contact us.";
        QTest::newRow("-999 in the reply")
            << false << SignInBytes(-999, 0)
            << "Failed to sign in, network error, please contact us.";
        QTest::newRow("-1000 empty reply")
            << false << QByteArray() << "Failed to sign in, unknown error.";
        QTest::newRow("unknown code")
            << false << SignInBytes(17, 0) << "Failed to sign in, unknown error.";
        QTest::newRow("too short")
            << false << QByteArray(4, '\0') << "Failed to sign in, unknown error.";
        QTest::newRow("0 without an account")
            << false << SignInBytes(0, 0) << "Failed to sign in, unknown error.";
    }
    void signInReplies() {
        QFETCH(bool, refused);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        // Each row's bytes are sent back with status 200 as octet-stream.
        FOdd.Route("/v3/login_80124.php",
                   TServerBehaviour::Reply(reply, 200, "application/octet-stream"));
        // In the refused row, sign-on points at a closed port so the connection fails.
        Use(Odd(refused ? QString("https://127.0.0.1:%1/v3/").arg(ClosedPort()) : QString()));
        F->Options.SetAccount({"777", "earlier@example.org", PasswordDigest("earlier")});
        CurrentUserId = 777;
        TFmLogin dlg;
        dlg.show();
        SignIn(dlg, "carol@example.org", "whatever");

        QVERIFY(dlg.isVisible());
        if (message.isEmpty()) {
            // Both queued answers are unused, so no box was shown.
            QCOMPARE(MsgBox::PendingAnswers(), 2); // no box took an answer
            QCOMPARE(dlg.StatusBar()->currentMessage(), QString());
        } else {
            QCOMPARE(MsgBox::PendingAnswers(), 1);
            QCOMPARE(MsgBox::LastTitle(), QString("Error"));
            QCOMPARE(MsgBox::LastText(), message);
            QCOMPARE(dlg.StatusBar()->currentMessage(), message);
        }
        QVERIFY(dlg.LoginButton()->isEnabled() && dlg.UserNameEdit()->isEnabled() &&
                dlg.PasswordEdit()->isEnabled());
        QCOMPARE(F->Options.Account().UserID, QString("777"));
        QCOMPARE(CurrentUserId, 777);
        QCOMPARE(F->Controller.Downloads, 0);
    }

    void signInChecksTheFieldsFirst_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // The account is checked before the password, so "both empty" reports the missing account.
        QTest::newRow("no account") << ""
                                    << "x"
                                    << "Please input your account.";
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "Please input your account.";
        QTest::newRow("no password") << "dave@example.org"
                                     << ""
                                     << "Please input your password.";
    }
    void signInChecksTheFieldsFirst() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, message);
        // Requests go to FOdd, so any request that got out would be counted.
        Use(Odd());
        const int before = FOdd.Requests().size();
        TFmLogin dlg;
        dlg.UserNameEdit()->setText(name);
        dlg.PasswordEdit()->setText(password);
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        dlg.btnLoginClick();
        // The check fails before any request, so the dialog is not left waiting.
        QVERIFY(!dlg.IsSigningIn());
        QCOMPARE(MsgBox::LastTitle(), QString("Error"));
        QCOMPARE(MsgBox::LastText(), message);
        QVERIFY(dlg.LoginButton()->isEnabled());
        // Gives a request that had gone out time to arrive before the count is compared.
        QTest::qWait(50);
        QCOMPARE(FOdd.Requests().size(), before);
    }

    void secondClickWhileSigningInSendsNothing() {
        TServerBehaviour slow = TServerBehaviour::Reply(SignInBytes(-3, 0));
        // The 400 ms delay keeps the first request open while the second click and the Return key
        // come in; only one request may reach FOdd.
        slow.DelayMs = 400;
        FOdd.Route("/v3/login_80124.php", slow);
        Use(Odd());
        const int before = FOdd.Requests().size();
        TFmLogin dlg;
        dlg.show();
        dlg.UserNameEdit()->setText("erin@example.org");
        dlg.PasswordEdit()->setText("secret");
        dlg.btnLoginClick();
        dlg.btnLoginClick();
        QTest::keyClick(&dlg, Qt::Key_Return); // the default button is disabled too
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsSigningIn(), 10000);
        // Waits 100 ms after the end so any later request would still be counted.
        QTest::qWait(100);
        QCOMPARE(FOdd.Requests().size(), before + 1);
    }

    void cancelWhileSigningInShowsNoAnswer() {
        TServerBehaviour slow = TServerBehaviour::Reply(SignInBytes(-1, 0));
        // The reply comes 300 ms later, after Cancel has already rejected the dialog.
        slow.DelayMs = 300;
        FOdd.Route("/v3/login_80124.php", slow);
        Use(Odd());
        TFmLogin dlg;
        dlg.show();
        dlg.UserNameEdit()->setText("erin@example.org");
        dlg.PasswordEdit()->setText("secret");
        dlg.btnLoginClick();
        dlg.CancelButton()->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // Waits past the reply's arrival; a box for its answer would have set LastText.
        QTest::qWait(600);
        QCOMPARE(MsgBox::LastText(), QString());
    }

    void signUpSendsThePasswordSignInOnlyItsDigest() {
        FOdd.Route("/v3/reg_6541z.php", TServerBehaviour::Reply("0"));
        FOdd.Route("/v3/login_80124.php", TServerBehaviour::Reply(SignInBytes(-1, 0)));
        Use(Odd());
        // Sign-up sends this value as affid.
        F->Options.Set_configAffId("aff-9");
        // The space and the plus test the encoding. FormFields turns "+" into a space, so the
        // password only comes back intact if the two were encoded differently.
        const QString password = "pa ss+word";
        {
            TFmRegister dlg;
            FillSignUp(dlg, "frank@example.org", "Frank", password, password);
            dlg.DetailEdits()[0]->setText("555-0100");
            // The "&" would split the form into a new field if it were not encoded.
            dlg.DetailEdits()[7]->setText("hello & goodbye");
            MsgBox::SetNextAnswer(QMessageBox::Ok);
            dlg.btnRegisterClick();
            QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsSubmitting(), 20000);
        }
        // The last request FOdd got is the one the sign-up sent.
        const TReceivedRequest signUp = FOdd.Requests().last();
        QCOMPARE(signUp.Path, QByteArray("/v3/reg_6541z.php"));
        const auto up = FormFields(signUp.Body);
        QCOMPARE(up.value("username"), QString("frank@example.org"));
        QCOMPARE(up.value("password"), password);
        QCOMPARE(up.value("uname"), QString("Frank"));
        QCOMPARE(up.value("utel"), QString("555-0100"));
        QCOMPARE(up.value("uremark"), QString("hello & goodbye"));
        QCOMPARE(up.value("regfrom"), QString("Pimo Note"));
        QCOMPARE(up.value("affid"), QString("aff-9"));
        {
            TFmLogin dlg;
            SignIn(dlg, "frank@example.org", password);
        }
        const TReceivedRequest signIn = FOdd.Requests().last();
        QCOMPARE(signIn.Path, QByteArray("/v3/login_80124.php"));
        // Sign-up sends the password in plain form, while sign-in sends only PasswordDigest of it.
        const auto in = FormFields(signIn.Body);
        QCOMPARE(in.value("password"), PasswordDigest(password));
        QVERIFY(!signIn.Body.contains(FormEncodeComponent(password)));
        // Percent-decoding the whole body would also reveal the password if it had been sent with
        // %20 for its space.
        QVERIFY(!QString::fromUtf8(QByteArray::fromPercentEncoding(signIn.Body)).contains("pa ss"));
    }

    // --- sign-up -----------------------------------------------------------

    void signUpChecksInOrder_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("uname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("emailCleared");
        // The checks run in a fixed order. The e-mail comes first, even when other fields are also
        // wrong. Then a blank name or password, where whitespace alone counts as blank. Then
        // length below six. Then the confirmation, which is compared with case, so "Secret" and
        // "secret" differ. Only an invalid e-mail clears its field.
        const QString invalid = "Not a invalid Email Account, please input again.";
        const QString incomplete = "Red items should be fill in.";
        const QString tooShort = "Password must be 6 characters in length, please input again.";
        const QString mismatch = "Confirm password doesn't match password, please input again.";
        QTest::newRow("invalid e-mail first") << "gina@@example"
                                              << ""
                                              << "123"
                                              << "9" << invalid << true;
        QTest::newRow("empty e-mail") << ""
                                      << "Gina"
                                      << "123456"
                                      << "123456" << invalid << true;
        QTest::newRow("e-mail with a blank") << " gina@example.org"
                                             << "Gina"
                                             << "123456"
                                             << "123456" << invalid << true;
        QTest::newRow("blank user name") << "gina@example.org"
                                         << "   "
                                         << "123456"
                                         << "123456" << incomplete << false;
        QTest::newRow("blank password") << "gina@example.org"
                                        << "Gina"
                                        << "      "
                                        << "      " << incomplete << false;
        QTest::newRow("5 characters") << "gina@example.org"
                                      << "Gina"
                                      << "12345"
                                      << "12345" << tooShort << false;
        QTest::newRow("5 characters, not confirmed") << "gina@example.org"
                                                     << "Gina"
                                                     << "12345"
                                                     << "" << tooShort << false;
        QTest::newRow("6 characters, not confirmed") << "gina@example.org"
                                                     << "Gina"
                                                     << "123456"
                                                     << "123457" << mismatch << false;
        QTest::newRow("confirmation differs in case") << "gina@example.org"
                                                      << "Gina"
                                                      << "Secret"
                                                      << "secret" << mismatch << false;
    }
    void signUpChecksInOrder() {
        QFETCH(QString, email);
        QFETCH(QString, uname);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        QFETCH(bool, emailCleared);
        Use(Odd());
        const int before = FOdd.Requests().size();
        TFmRegister dlg;
        FillSignUp(dlg, email, uname, password, confirm);
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        dlg.btnRegisterClick();
        QCOMPARE(MsgBox::LastTitle(), QString("Error"));
        QCOMPARE(MsgBox::LastText(), message);
        QCOMPARE(dlg.UserNameEdit()->text(), emailCleared ? QString() : email);
        QVERIFY(!dlg.IsSubmitting());
        QVERIFY(dlg.RegisterButton()->isEnabled());
        QTest::qWait(50);
        // No failed check sends anything to FOdd.
        QCOMPARE(FOdd.Requests().size(), before);
    }

    void signUpReplies_data() {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // Reply texts are compared exactly. "0" is success but "0\n" is unknown. An empty reply
        // and a refused port both give the network message, and -3 is unknown.
        QTest::newRow("0") << false << QByteArray("0") << "Information"
                           << "Submit successfully, please remember your password well.";
        QTest::newRow("-1") << false << QByteArray("-1") << "Error"
                            << "Failed to sign up, incomplete information.";
        QTest::newRow("-2") << false << QByteArray("-2") << "Error"
                            << "Failed to sign up, email account or pc code is exist.";
        QTest::newRow("-999") << false << QByteArray("-999") << "Error"
                              << "Failed to sign up, network error, please contact us.";
        QTest::newRow("refused port") << true << QByteArray() << "Error"
                                      << "Failed to sign up, network error, please contact us.";
        QTest::newRow("empty reply") << false << QByteArray() << "Error"
                                     << "Failed to sign up, network error, please contact us.";
        QTest::newRow("-3") << false << QByteArray("-3") << "Error"
                            << "Failed to sign up, unknown error.";
        QTest::newRow("0 with a line break") << false << QByteArray("0\n") << "Error"
                                             << "Failed to sign up, unknown error.";
    }
    void signUpReplies() {
        QFETCH(bool, refused);
        QFETCH(QByteArray, reply);
        QFETCH(QString, title);
        QFETCH(QString, message);
        TServerBehaviour answer = TServerBehaviour::Reply(reply);
        // The 100 ms delay leaves time to check the submitting state before the answer comes.
        answer.DelayMs = 100;
        FOdd.Route("/v3/reg_6541z.php", answer);
        Use(Odd(refused ? QString("https://127.0.0.1:%1/v3/").arg(ClosedPort()) : QString()));
        TFmRegister dlg;
        dlg.show();
        FillSignUp(dlg, "hank@example.org", "Hank", "123456", "123456");
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        dlg.btnRegisterClick();
        QVERIFY(dlg.IsSubmitting());
        QVERIFY(!dlg.RegisterButton()->isEnabled());
        QVERIFY(!dlg.CancelButton()->isEnabled());
        QCOMPARE(dlg.RegisterButton()->text(), QString("Submiting..."));
        // Rejecting is ignored while submitting, so the dialog stays open.
        dlg.reject(); // cannot be left while the answer is awaited
        QVERIFY(dlg.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsSubmitting(), 20000);

        QCOMPARE(MsgBox::LastTitle(), title);
        QCOMPARE(MsgBox::LastText(), message);
        // Success closes the dialog; any error keeps it open.
        QCOMPARE(dlg.isVisible(), title != "Information");
        QVERIFY(dlg.RegisterButton()->isEnabled() && dlg.CancelButton()->isEnabled());
        QCOMPARE(dlg.RegisterButton()->text(), QString("Submit"));
        // Signing up does not sign in.
        QCOMPARE(F->Options.configUserID(), QString());
    }

    void signUpWithTheReferenceService() {
        Use(Reference());
        // The same account is signed up twice: first it is accepted, then it is reported as
        // existing. After that it must be able to sign in.
        for (const QString& expected :
             {QString("Submit successfully, please remember your password well."),
              QString("Failed to sign up, email account or pc code is exist.")}) {
            TFmRegister dlg;
            FillSignUp(dlg, "ivy@example.org", "Ivy", "ivy-secret", "ivy-secret");
            MsgBox::SetNextAnswer(QMessageBox::Ok);
            dlg.btnRegisterClick();
            QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsSubmitting(), 20000);
            QCOMPARE(MsgBox::LastText(), expected);
        }
        // The new account signs in.
        TPageRecorder pages;
        TFmLogin login;
        SignIn(login, "ivy@example.org", "ivy-secret");
        QCOMPARE(login.result(), int(QDialog::Accepted));
        QVERIFY(CurrentUserId > 0);
    }

    void detailsGrowAndShrinkTheDialog() {
        TFmRegister dlg;
        dlg.show();
        // With the details shown the dialog is more than 150 px taller. Its frame stays centered
        // vertically within 2 px, and each detail field is at least 200 px wide. Hiding them
        // brings back exactly the first height.
        const int small = dlg.height();
        QVERIFY(!dlg.DetailedInfoGroup()->isVisible());
        dlg.DetailedInfoBox()->click();
        QVERIFY(dlg.DetailedInfoGroup()->isVisible());
        QVERIFY(dlg.height() > small + 150);
        // Kept in the middle of the screen's height.
        const QRect screen = Screen::Bounds();
        QVERIFY(qAbs(dlg.frameGeometry().center().y() - screen.center().y()) <= 2);
        for (QLineEdit* e : dlg.DetailEdits())
            QVERIFY(e->isVisible() && e->width() >= 200);
        dlg.DetailedInfoBox()->click();
        QVERIFY(!dlg.DetailedInfoGroup()->isVisible());
        QCOMPARE(dlg.height(), small);
        // A password the confirmation cannot hold cannot be typed either.
        QCOMPARE(dlg.PasswordEdit()->maxLength(), dlg.ConfirmPassEdit()->maxLength());
        // The e-mail field takes at most 50 characters.
        QCOMPARE(dlg.UserNameEdit()->maxLength(), 50);
    }

    // --- sign-out ----------------------------------------------------------

    void signOut() {
        // The name is kept with its spaces, and the question text shows it that way.
        F->Options.SetAccount({"12345", "  jo@example.org ", PasswordDigest("x")});
        CurrentUserId = 12345;
        {
            TFmLogout cancel;
            QVERIFY(cancel.QuestionLabel()->text().contains("with   jo@example.org , are you"));
            cancel.CancelButton()->click();
            QCOMPARE(cancel.result(), int(QDialog::Rejected));
            // Cancelling keeps the account.
            QCOMPARE(F->Options.configUserID(), QString("12345"));
        }
        TFmLogout dlg;
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        // Signing out clears the account in memory and in config.ini and closes the push channel
        // once. CurrentUserId keeps its value.
        dlg.btnLogoutClick();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(MsgBox::LastTitle(), QString("Information"));
        QCOMPARE(MsgBox::LastText(), QString("Logout successfully!"));
        const TAccount a = F->Options.Account();
        QVERIFY(a.UserID.isEmpty() && a.UserName.isEmpty() && a.UserPass.isEmpty());
        // The push channel closes; the number stays until the next sign-in.
        QCOMPARE(F->Controller.SocketCloses, 1);
        QCOMPARE(CurrentUserId, 12345);
        TNoteOptions reread;
        reread.LoadFromFile(DataPath + "config.ini");
        QVERIFY(reread.Account().UserID.isEmpty());
        QVERIFY(reread.Account().UserPass.isEmpty());
    }

    // Return answers Cancel: a stray key never signs out.
    void returnKeyKeepsTheAccount() {
        F->Options.SetAccount({"12345", "lee@example.org", PasswordDigest("x")});
        TFmLogout dlg;
        dlg.show();
        dlg.activateWindow();
        // The window is waited on until active, so the Return key reaches its focused widget, or
        // the dialog if there is none.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dlg,
                        Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(F->Options.configUserID(), QString("12345"));
        QCOMPARE(F->Controller.SocketCloses, 0);
    }

    void signOutThatCannotBeSavedSaysSo() {
        F->Options.SetAccount({"12345", "kim@example.org", PasswordDigest("x")});
        // config.ini cannot be written: a folder stands in its place.
        QVERIFY(QDir().mkpath(DataPath + "config.ini"));
        TFmLogout dlg;
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        dlg.btnLogoutClick();
        // The failure and then the sign-out itself were told.
        QCOMPARE(MsgBox::PendingAnswers(), 0);
        QCOMPARE(MsgBox::LastText(), QString("Logout successfully!"));
        // The account is cleared in memory even though saving failed.
        QVERIFY(F->Options.configUserID().isEmpty());
    }

    void saveFailureText() {
        // The failure box of the line above, on its own.
        QVERIFY(QDir().mkpath(DataPath + "config.ini"));
        // With an empty account, SaveSettingsOrReport returns false and shows an Error box. Its
        // text starts with the fixed sentence and is followed by the reason.
        F->Options.SetAccount({});
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        QVERIFY(!SaveSettingsOrReport(nullptr));
        QCOMPARE(MsgBox::LastTitle(), QString("Error"));
        QVERIFY2(MsgBox::LastText().startsWith("Pimo Note could not save its settings. Reason: "),
                 qPrintable(MsgBox::LastText()));
    }
};

PIMO_TEST_MAIN(TestAccountDialogs)
#include "test_accountdialogs.moc"
