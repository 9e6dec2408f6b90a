/*
 * Shows the current account's name and a QR code made from its id, name and password text, with
 * buttons to open the password page, to sign out and to close. The constructor builds the widgets
 * and layouts. FormCreate then fills them from the options as they are at that moment, sets the
 * translated texts through the same note message that a language change sends, and fixes the size
 * to the result. Later language changes arrive as note messages through event.
 */
#include "fmuserinfo.h"

#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/noteoptions.h"
#include "dialogparts.h"
#include "fmlogout.h"
#include "i18n/languageobject.h"
#include "platform/platform.h"
#include "qrcodeimage.h"
#include "servicerequests.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFmUserInfo::TFmUserInfo(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);

    grpMyAccount = new QGroupBox(this);
    lblTitleCurrUser = new QLabel(grpMyAccount);
    lblCurrUser = new QLabel(grpMyAccount);
    lblCurrUser->setTextInteractionFlags(Qt::TextSelectableByMouse);
    MarkRequired(lblCurrUser); // red, as the account name is shown
    Image1 = new QLabel(grpMyAccount);
    Image1->setAlignment(Qt::AlignCenter);
    lblTitleQRCode = new QLabel(grpMyAccount);
    lblTitleQRCode->setAlignment(Qt::AlignCenter);

    // The name sits 10 pixels right of its title, whatever the language.
    auto* account = new QHBoxLayout;
    account->setSpacing(10);
    account->addWidget(lblTitleCurrUser);
    account->addWidget(lblCurrUser, 1);
    auto* group = new QVBoxLayout(grpMyAccount);
    group->setSpacing(8);
    group->addLayout(account);
    group->addWidget(Image1, 0, Qt::AlignHCenter);
    group->addWidget(lblTitleQRCode);

    btnChangePass = new QPushButton(this);
    btnLogout = new QPushButton(this);
    btnClose = new QPushButton(this);
    btnClose->setDefault(true);
    // Focus on a button makes it the one Return presses: OK, as default.
    btnClose->setFocus();
    connect(btnChangePass, &QPushButton::clicked, this, &TFmUserInfo::btnChangePassClick);
    connect(btnLogout, &QPushButton::clicked, this, &TFmUserInfo::btnLogoutClick);
    connect(btnClose, &QPushButton::clicked, this, &TFmUserInfo::btnCloseClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnChangePass);
    buttons->addWidget(btnLogout);
    buttons->addStretch();
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(grpMyAccount);
    layout->addLayout(buttons);

    // Called last, because it measures the finished layout.
    FormCreate();
}

void TFmUserInfo::FormCreate() {
    // Without options the account is empty, so the name stays blank.
    const TAccount account = NoteOptions ? NoteOptions->Account() : TAccount();
    lblCurrUser->setText(account.UserName);
    // Drawn at its own size: squeezed into fewer pixels, a module would
    // lose rows and columns and the phone could not read it.
    FQrImage =
        QrCodeImage(AccountQrText(account.UserID, account.UserName, account.UserPass).toUtf8());
    // When the code cannot be made, the label gets no picture and QrImage returns the null image.
    if (!FQrImage.isNull()) Image1->setPixmap(QPixmap::fromImage(FQrImage));
    // Sets the translated texts before measuring, so the size fits the words of the current
    // language.
    SendNoteMessage(this, WM_UPDATELANGUAGE);
    // Makes the size hint reflect the texts just set rather than the empty labels.
    layout()->activate();
    // Never narrower than 340 pixels: a hint 300 wide gives 340, and one 380 wide keeps 380. The
    // fixed size also stops the user from resizing.
    setFixedSize(qMax(340, sizeHint().width()), sizeHint().height());
    CenterOnScreen(this);
}

void TFmUserInfo::WMUpdateLanguage() {
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmUserInfoCaption());
    grpMyAccount->setTitle(L.FmUserInfogrpMyAccount_Caption());
    lblTitleCurrUser->setText(L.FmUserInfolblTitleCurrUser_Caption());
    lblTitleQRCode->setText(L.FmUserInfolblTitleQRCode_Caption());
    btnChangePass->setText(L.FmUserInfobtnChangePass_Caption());
    btnLogout->setText(L.FmUserInfobtnLogout_Caption());
    btnClose->setText(L.OthersbtnOK_Caption());
}

bool TFmUserInfo::event(QEvent* e) {
    // Every note message is consumed here, but only a language change does anything.
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

void TFmUserInfo::btnChangePassClick() {
    // Does nothing without options.
    if (NoteOptions) Platform::ShellOpen(ForgotPasswordUrl(NoteOptions->Service()));
}

void TFmUserInfo::btnLogoutClick() {
    TFmLogout dlg(this);
    // Runs modal on the stack and closes only when the user confirms; close() then destroys this
    // dialog, since it is deleted on close.
    if (MsgBox::Exec(&dlg) == QDialog::Accepted) close();
}

void TFmUserInfo::btnCloseClick() {
    close();
}
