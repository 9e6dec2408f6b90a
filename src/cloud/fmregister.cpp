/*
 * Runs the sign-up dialog: a required group (e-mail account, name, password and its confirmation)
 * and an optional group of details, shown by a check box. btnRegisterClick checks the fields in a
 * fixed order, then posts them with a snapshot of the stored credentials, and the parsed reply
 * picks a message; success closes the dialog. While the post runs, both buttons are disabled and
 * reject does nothing, so the dialog stays open until the answer comes. Fit gives every label one
 * width and fixes the size; showing or hiding the details fits again and recentres vertically.
 */
#include "fmregister.h"

#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/noteoptions.h"
#include "core/screen.h"
#include "dialogparts.h"
#include "i18n/languageobject.h"
#include "servicereplies.h"
#include "servicerequests.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Counted in characters; see the check in btnRegisterClick.
constexpr int MinPasswordLength = 6;
// The confirmation takes at most 30 characters, so the password does too:
// a longer one could never be confirmed.
constexpr int MaxPasswordLength = 30;
// Also the largest number of characters the account field accepts.
constexpr int MaxEmailLength = 50;

// Each call appends a row below those already used, so the call order gives the row order.
void AddRow(QGridLayout* grid, QLabel* label, QLineEdit* edit) {
    const int row = grid->rowCount();
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    label->setBuddy(edit);
}
} // namespace

TFmRegister::TFmRegister(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Default service settings are used when NoteOptions is null; the client is a child of the
    // dialog.
    idHtpReg = new THttpClient(NoteOptions ? NoteOptions->Service() : TServiceSettings(), this);

    // Every label and edit starts as a child of the dialog, and every edit is at least 230 pixels
    // wide.
    auto label = [this] { return new QLabel(this); };
    auto edit = [this] {
        auto* e = new QLineEdit(this);
        e->setMinimumWidth(230);
        return e;
    };

    grpBasicInfo = new QGroupBox(this);
    lblTitleAccount = label();
    edtUserName = edit();
    edtUserName->setMaxLength(MaxEmailLength);
    lblTitleName = label();
    edtUName = edit();
    lblTitlePass = label();
    edtPassword = edit();
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMaxLength(MaxPasswordLength);
    lblTitleRePass = label();
    edtConfirmPass = edit();
    edtConfirmPass->setEchoMode(QLineEdit::Password);
    edtConfirmPass->setMaxLength(MaxPasswordLength);
    for (QLabel* l : {lblTitleAccount, lblTitleName, lblTitlePass, lblTitleRePass})
        MarkRequired(l);
    chkDetailedInfo = new QCheckBox(this);
    // clicked fires on user clicks, not on a setChecked from code.
    connect(chkDetailedInfo, &QCheckBox::clicked, this, &TFmRegister::chkDetailedInfoClick);

    auto* basic = new QGridLayout(grpBasicInfo);
    basic->setHorizontalSpacing(10);
    basic->setVerticalSpacing(8);
    AddRow(basic, lblTitleAccount, edtUserName);
    AddRow(basic, lblTitleName, edtUName);
    AddRow(basic, lblTitlePass, edtPassword);
    AddRow(basic, lblTitleRePass, edtConfirmPass);
    basic->addWidget(chkDetailedInfo, basic->rowCount(), 1);
    basic->setColumnStretch(1, 1);

    grpDetailedInfo = new QGroupBox(this);
    auto* details = new QGridLayout(grpDetailedInfo);
    details->setHorizontalSpacing(10);
    details->setVerticalSpacing(8);
    // Holding the addresses of the member pointers lets one loop create and place all eight pairs,
    // in this order.
    struct TRow {
        QLabel** Label;
        QLineEdit** Edit;
    };
    for (const TRow& r : {TRow{&lblTitleTel, &edtTel}, TRow{&lblTitleMobile, &edtMobile},
                          TRow{&lblTitleWebSite, &edtSite}, TRow{&lblTitleProvince, &edtProvince},
                          TRow{&lblTitleCity, &edtCity}, TRow{&lblTitleQQ, &edtQQ},
                          TRow{&lblTitleMSN, &edtMsn}, TRow{&lblTitleRemark, &edtRemark}}) {
        *r.Label = label();
        *r.Edit = edit();
        AddRow(details, *r.Label, *r.Edit);
    }
    details->setColumnStretch(1, 1);
    // Hidden until the check box is ticked.
    grpDetailedInfo->hide();

    btnRegister = new QPushButton(this);
    btnRegister->setDefault(true);
    btnCancel = new QPushButton(this);
    connect(btnRegister, &QPushButton::clicked, this, &TFmRegister::btnRegisterClick);
    // Cancel reaches the reject override below, as do Escape and the window's close button through
    // QDialog.
    connect(btnCancel, &QPushButton::clicked, this, &TFmRegister::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnRegister);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(grpBasicInfo);
    layout->addWidget(grpDetailedInfo);
    layout->addStretch();
    layout->addLayout(buttons);

    // Tab runs through the required fields in form order, then to the check box.
    setTabOrder(edtUserName, edtUName);
    setTabOrder(edtUName, edtPassword);
    setTabOrder(edtPassword, edtConfirmPass);
    setTabOrder(edtConfirmPass, chkDetailedInfo);

    FormCreate();
}

// The eight detail fields, in the order they are laid out.
QList<QLineEdit*> TFmRegister::DetailEdits() const {
    return {edtTel, edtMobile, edtSite, edtProvince, edtCity, edtQQ, edtMsn, edtRemark};
}

void TFmRegister::FormCreate() {
    SendNoteMessage(this, WM_UPDATELANGUAGE);
    // After the texts, because Fit measures the labels.
    Fit();
    CenterOnScreen(this);
}

void TFmRegister::WMUpdateLanguage() {
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmRegisterCaption());
    grpBasicInfo->setTitle(L.FmRegistergrpBasicInfo_Caption());
    grpDetailedInfo->setTitle(L.FmRegistergrpDetailedInfo_Caption());
    lblTitleAccount->setText(L.FmRegisterlblTitleAccount_Caption());
    lblTitlePass->setText(L.FmRegisterlblTitlePass_Caption());
    lblTitleRePass->setText(L.FmRegisterlblTitleRePass_Caption());
    lblTitleName->setText(L.FmRegisterlblTitleName_Caption());
    chkDetailedInfo->setText(L.FmRegisterchkDetailedInfo_Caption());
    lblTitleTel->setText(L.FmRegisterlblTitleTel_Caption());
    lblTitleMobile->setText(L.FmRegisterlblTitleMobile_Caption());
    lblTitleWebSite->setText(L.FmRegisterlblTitleWebSite_Caption());
    lblTitleProvince->setText(L.FmRegisterlblTitleProvince_Caption());
    lblTitleCity->setText(L.FmRegisterlblTitleCity_Caption());
    lblTitleQQ->setText(L.FmRegisterlblTitleQQ_Caption());
    lblTitleMSN->setText(L.FmRegisterlblTitleMSN_Caption());
    lblTitleRemark->setText(L.FmRegisterlblTitleRemark_Caption());
    btnRegister->setText(L.FmRegisterbtnRegister_Caption());
    btnCancel->setText(L.FmRegisterbtnCancel_Caption());
}

bool TFmRegister::event(QEvent* e) {
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

void TFmRegister::Fit() {
    // Both groups' labels line up in one column.
    int labelWidth = 0;
    // The widest label sets the width for all, hidden details included; e.g. hints of 60, 84 and
    // 72 give each label at least 84.
    for (QLabel* l : findChildren<QLabel*>())
        labelWidth = qMax(labelWidth, l->sizeHint().width());
    for (QLabel* l : findChildren<QLabel*>())
        l->setMinimumWidth(labelWidth);
    layout()->activate();
    // Width at least 400; the height follows whichever groups are shown.
    setFixedSize(qMax(400, sizeHint().width()), sizeHint().height());
}

void TFmRegister::chkDetailedInfoClick() {
    grpDetailedInfo->setVisible(chkDetailedInfo->isChecked());
    Fit();
    const QRect screen = Screen::Bounds();
    // The gap between the outer frame and the client area, so that the whole window is centred.
    const int frameExtra = frameGeometry().height() - height();
    // Keeps x; e.g. a screen at y 0 that is 1080 high, a 500-pixel client and a 30-pixel frame
    // extra give y = (1080 - 500 - 30) / 2 = 275.
    move(x(), screen.y() + (screen.height() - height() - frameExtra) / 2);
}

void TFmRegister::SetRunning(bool running) {
    btnRegister->setEnabled(!running);
    btnCancel->setEnabled(!running);
    // While running, the button shows the registering text instead of its caption.
    if (LanguageObject)
        btnRegister->setText(running ? LanguageObject->FmRegisterrsRegistering()
                                     : LanguageObject->FmRegisterbtnRegister_Caption());
}

void TFmRegister::btnRegisterClick() {
    // No check for an ended dialog is needed: reject keeps it open while a call runs.
    if (FCall || !LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    const QString errorTitle = MsgBox::Texts().Error;
    // On a bad address the field is cleared as well as focused.
    if (!IsValidEmail(edtUserName->text())) {
        WarningBox(this, errorTitle, L.FmRegisterraInvalidAccount());
        edtUserName->setFocus();
        edtUserName->clear();
        return;
    }
    // Trimmed, so spaces alone count as empty; the confirmation is only compared below.
    if (edtUserName->text().trimmed().isEmpty() || edtPassword->text().trimmed().isEmpty() ||
        edtUName->text().trimmed().isEmpty()) {
        WarningBox(this, errorTitle, L.FmRegisterraIncompleteInput());
        return;
    }
    // Characters, not UTF-16 units.
    if (edtPassword->text().toUcs4().size() < MinPasswordLength) {
        WarningBox(this, errorTitle, L.FmRegisterraShortPass());
        return;
    }
    // An exact comparison; no trimming.
    if (edtPassword->text() != edtConfirmPass->text()) {
        WarningBox(this, errorTitle, L.FmRegisterraPassRepass());
        return;
    }
    SetRunning(true);
    TSignUpForm form;
    form.Email = edtUserName->text();
    form.Password = edtPassword->text();
    form.UName = edtUName->text();
    form.Tel = edtTel->text();
    form.Mobile = edtMobile->text();
    form.Site = edtSite->text();
    form.Province = edtProvince->text();
    form.City = edtCity->text();
    form.QQ = edtQQ->text();
    form.Msn = edtMsn->text();
    form.Remark = edtRemark->text();
    // Empty credentials when NoteOptions is null.
    const TServiceCredentials credentials =
        NoteOptions ? CredentialsSnapshot(*NoteOptions) : TServiceCredentials();
    FCall = idHtpReg->Start(BuildSignUpRequest(idHtpReg->Settings(), form, credentials), this,
                            [this](const THttpReply& reply) {
                                // Cleared first, so reject works again from here on.
                                FCall = nullptr;
                                const TLanguageObject& L = *LanguageObject;
                                const QString errorTitle = MsgBox::Texts().Error;
                                switch (ReadSignUpReply(reply)) {
                                case TSignUpResult::Success:
                                    // SetRunning comes before accept, and the return skips the
                                    // shared SetRunning below.
                                    MsgBox::Information(this, L.FmRegisterrsRegSuccess());
                                    SetRunning(false);
                                    accept();
                                    return;
                                case TSignUpResult::IncompleteInfo:
                                    WarningBox(this, errorTitle, L.FmRegisterrseIncompleteInfo());
                                    break;
                                case TSignUpResult::ExistingUser:
                                    WarningBox(this, errorTitle, L.FmRegisterrseExistUser());
                                    break;
                                case TSignUpResult::NetworkError:
                                    WarningBox(this, errorTitle, L.FmRegisterrseNetErr());
                                    break;
                                case TSignUpResult::Unknown:
                                    WarningBox(this, errorTitle, L.FmRegisterrseUnknownErr());
                                    break;
                                }
                                // On failure the fields are kept as typed, so the user can correct
                                // them and send again.
                                SetRunning(false);
                            });
}

void TFmRegister::reject() {
    // Like the disabled Cancel button: the answer of a running sign-up is
    // awaited, so the user learns whether the account was made.
    if (FCall) return;
    QDialog::reject();
}
