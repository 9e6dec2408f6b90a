#pragma once
// The sign-in dialog. A successful sign-in stores the account, starts a full
// download, connects the push channel and opens the phone download page.
// The request never blocks the program: the dialog's fields and its sign-in
// button are disabled while it runs, so a second click cannot send another.

#include "servicereplies.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QWidget;
class THttpCall;
class THttpClient;

class TFmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFmLogin(QWidget* parent = nullptr);

    QLineEdit* UserNameEdit() const { return edtUserName; }
    QLineEdit* PasswordEdit() const { return edtPassword; }
    QPushButton* LoginButton() const { return btnLogin; }
    QPushButton* CancelButton() const { return btnCancel; }
    QLabel* RegisterLink() const { return lblTitleRegister; }
    QLabel* ForgotPasswordLink() const { return lblTitleForgotPw; }
    QStatusBar* StatusBar() const { return StatusBar1; }
    THttpClient* Client() const { return FClient; }
    // True while the sign-in request runs.
    bool IsSigningIn() const { return FCall; }

    void btnLoginClick();
    void btnCancelClick();
    void lblTitleRegisterClick();
    void lblTitleForgotPwClick();

    void done(int result) override;

protected:
    bool event(QEvent* e) override;

private:
    void FormCreate();
    void WMUpdateLanguage();
    void SetRunning(bool running);
    void SignInDone(const TSignInReply& reply);
    void ShowFailure(const QString& text);

    QWidget* pnlHeader = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lblAppName = nullptr;
    QLabel* lblTitleAccount = nullptr;
    QLineEdit* edtUserName = nullptr;
    QLabel* lblTitlePass = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLabel* lblTitleHost = nullptr;
    QLabel* lblTitleRegister = nullptr;
    QLabel* lblTitleForgotPw = nullptr;
    QPushButton* btnLogin = nullptr;
    QPushButton* btnCancel = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    THttpClient* FClient = nullptr;
    QPointer<THttpCall> FCall;
    QString FTypedName;
    QString FDigest;
    bool FEnded = false;
};
