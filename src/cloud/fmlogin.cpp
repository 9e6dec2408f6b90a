/*
 * Runs the sign-in dialog. After the widgets are built, FormCreate fills the texts by sending the
 * dialog a language message. btnLoginClick checks the fields, disables them, keeps the typed name
 * and a password digest, and starts one request; its callback hands the parsed reply to SignInDone
 * unless the dialog has ended. SignInDone turns the reply code into a result: success stores the
 * account and starts the main controller's work, and any other result shows a message and enables
 * the fields again. done marks the dialog ended and aborts the client's calls.
 */
#include "fmlogin.h"

#include "core/broadcast.h"
#include "core/controller.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/noteoptions.h"
#include "dialogparts.h"
#include "fmqrcodedl.h"
#include "fmregister.h"
#include "i18n/languageobject.h"
#include "platform/platform.h"
#include "servicerequests.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TFmLogin::TFmLogin(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Default service settings are used when NoteOptions is null; the client is a child of the
    // dialog.
    FClient = new THttpClient(NoteOptions ? NoteOptions->Service() : TServiceSettings(), this);

    pnlHeader = new QWidget(this);
    // Filling the panel's background with a white window colour sets the header apart from the
    // dialog's own background.
    pnlHeader->setAutoFillBackground(true);
    QPalette white = pnlHeader->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnlHeader->setPalette(white);
    Image1 = new QLabel(pnlHeader);
    Image1->setPixmap(PimoPicture(40));
    lblAppName = new QLabel(pnlHeader);
    QFont big = lblAppName->font();
    // 1.6 times the label's font size, bold; e.g. 9 points becomes 14.4.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lblAppName->setFont(big);
    auto* header = new QHBoxLayout(pnlHeader);
    header->setContentsMargins(16, 10, 16, 10);
    header->setSpacing(12);
    header->addWidget(Image1);
    header->addWidget(lblAppName);
    header->addStretch();

    lblTitleAccount = new QLabel(this);
    edtUserName = new QLineEdit(this);
    lblTitlePass = new QLabel(this);
    edtPassword = new QLineEdit(this);
    edtPassword->setEchoMode(QLineEdit::Password);
    lblTitleAccount->setBuddy(edtUserName);
    lblTitlePass->setBuddy(edtPassword);
    // The host caption is hidden, though WMUpdateLanguage still sets its text.
    lblTitleHost = new QLabel(this);
    lblTitleHost->hide();
    lblTitleRegister = MakeLinkLabel(this, [this] { lblTitleRegisterClick(); });
    lblTitleForgotPw = MakeLinkLabel(this, [this] { lblTitleForgotPwClick(); });

    btnLogin = new QPushButton(this);
    btnLogin->setDefault(true);
    btnCancel = new QPushButton(this);
    connect(btnLogin, &QPushButton::clicked, this, &TFmLogin::btnLoginClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFmLogin::btnCancelClick);

    StatusBar1 = new QStatusBar(this);
    // No size grip, since the dialog has a fixed size.
    StatusBar1->setSizeGripEnabled(false);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->addWidget(lblTitleAccount, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(edtUserName, 0, 1);
    grid->addWidget(lblTitlePass, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(edtPassword, 1, 1);
    // The forgot-password link sits 10 pixels right of the sign-up link,
    // whatever length the language gives the first.
    auto* links = new QHBoxLayout;
    links->setSpacing(10);
    links->addWidget(lblTitleRegister);
    links->addWidget(lblTitleForgotPw);
    links->addStretch();
    grid->addLayout(links, 2, 1);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnLogin);
    buttons->addWidget(btnCancel);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 12);
    body->setSpacing(14);
    body->addLayout(grid);
    body->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    // No outer margins, so the header and status bar reach the dialog's edges; the body has its
    // own.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlHeader);
    layout->addLayout(body);
    layout->addWidget(StatusBar1);

    FormCreate();
}

void TFmLogin::FormCreate() {
    lblAppName->setText(QStringLiteral("Pimo Note"));
    // Texts come before the size is taken, so the fixed size fits the current language.
    SendNoteMessage(this, WM_UPDATELANGUAGE);
    edtUserName->setMinimumWidth(220);
    layout()->activate();
    // Width at least 380, height as laid out.
    setFixedSize(qMax(380, sizeHint().width()), sizeHint().height());
    CenterOnScreen(this);
}

void TFmLogin::WMUpdateLanguage() {
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmLoginCaption());
    lblTitleAccount->setText(L.FmLoginlblTitleAccount_Caption());
    lblTitleHost->setText(L.FmLoginlblTitleHost_Caption());
    lblTitlePass->setText(L.FmLoginlblTitlePass_Caption());
    SetLinkText(lblTitleRegister, L.FmLoginlblTitleRegister_Caption());
    SetLinkText(lblTitleForgotPw, L.FmLoginlblTitleForgotPW_Caption());
    btnLogin->setText(L.FmLoginbtnLogin_Caption());
    btnCancel->setText(L.FmLoginbtnCancel_Caption());
}

bool TFmLogin::event(QEvent* e) {
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

// Cancel stays enabled, so the user can leave while a request runs; done then drops it.
void TFmLogin::SetRunning(bool running) {
    btnLogin->setEnabled(!running);
    edtUserName->setEnabled(!running);
    edtPassword->setEnabled(!running);
}

void TFmLogin::btnLoginClick() {
    // Only one request at a time, none after the dialog has ended, and none without texts for its
    // messages.
    if (FCall || FEnded || !LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    const QString errorTitle = MsgBox::Texts().Error;
    // Not trimmed: a name or password of spaces passes these checks.
    if (edtUserName->text().isEmpty()) {
        WarningBox(this, errorTitle, L.FmLoginlaNoAccount());
        return;
    }
    if (edtPassword->text().isEmpty()) {
        WarningBox(this, errorTitle, L.FmLoginlaNoPass());
        return;
    }
    SetRunning(true);
    StatusBar1->showMessage(L.FmLoginlsrunning());
    // What SignInDone stores comes from these copies, taken when the request is sent; the plain
    // password is kept only long enough to build the request.
    FTypedName = edtUserName->text();
    const QString password = edtPassword->text();
    FDigest = PasswordDigest(password);
    FCall = FClient->Start(
        BuildSignInRequest(FClient->Settings(), FTypedName, password, GetAppVersion()), this,
        [this](const THttpReply& reply) {
            FCall = nullptr;
            // FCall is cleared first, so a new sign-in can start once this reply is handled.
            if (!FEnded) SignInDone(ReadSignInReply(reply));
        });
}

void TFmLogin::SignInDone(const TSignInReply& reply) {
    const TLanguageObject& L = *LanguageObject;
    TSignInResult result = ClassifySignIn(reply.Code);
    // "Signed in" without an account number cannot be used: no account is 0.
    if (result == TSignInResult::SignedIn && (!reply.HasAccountNumber || reply.AccountNumber <= 0))
        result = TSignInResult::Unknown;
    switch (result) {
    case TSignInResult::SignedIn: {
        // The push channel signs in with this number; only a real sign-in
        // changes it, so a failed attempt never leaves the signed-in account
        // with a wrong one.
        CurrentUserId = reply.AccountNumber;
        if (NoteOptions) {
            // The account number is stored as text; e.g. 1234 becomes "1234", next to the typed
            // name and the digest.
            NoteOptions->SetAccount({QString::number(reply.AccountNumber), FTypedName, FDigest});
            SaveSettingsOrReport(this);
        }
        // The success text goes both to the status bar and to a box.
        StatusBar1->showMessage(L.FmLoginlsaccess());
        WarningBox(this, MsgBox::Texts().Information, L.FmLoginlsaccess());
        if (MainController) {
            // In this order: notes are fetched, the push channel is opened, then the phone
            // download page is shown without blocking, parented to the main form so it outlives
            // this dialog.
            MainController->GetNotesFromSrv();
            MainController->CreateClientSock();
            (new TFmQrcodeDl(MainController->MainForm()))->show();
        }
        // accept ends through done, which aborts whatever the client still runs.
        accept();
        return;
    }
    case TSignInResult::NoSuchUser:
        ShowFailure(L.FmLoginlseNoUser());
        break;
    case TSignInResult::Refused:
        // The service said no and nothing more is to be told.
        StatusBar1->clearMessage();
        break;
    case TSignInResult::NetworkError:
        ShowFailure(L.FmLoginlseNetError());
        break;
    case TSignInResult::Unknown:
        ShowFailure(L.FmLoginlseUnknownError());
        break;
    }
    // Every failure comes here to enable the fields again; success has already returned.
    SetRunning(false);
}

// The status bar keeps the text after the box is closed.
void TFmLogin::ShowFailure(const QString& text) {
    StatusBar1->showMessage(text);
    WarningBox(this, MsgBox::Texts().Error, text);
}

void TFmLogin::btnCancelClick() {
    reject();
}

void TFmLogin::done(int result) {
    // A request still running is dropped with the dialog; its answer is
    // not shown.
    FEnded = true;
    FClient->AbortAll();
    QDialog::done(result);
}

void TFmLogin::lblTitleRegisterClick() {
    // The sign-up dialog is modal and lives on the stack; its result does not change this dialog's
    // fields.
    TFmRegister dlg(this);
    MsgBox::Exec(&dlg);
}

void TFmLogin::lblTitleForgotPwClick() {
    // The address is built from this client's service settings.
    Platform::ShellOpen(ForgotPasswordUrl(FClient->Settings()));
}
