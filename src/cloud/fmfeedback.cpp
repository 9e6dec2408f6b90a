/*
 * Runs the feedback form: a name, e-mail address and message are checked, then posted through the
 * dialog's own HTTP client, and the parsed reply picks one of four messages. The constructor
 * builds the widgets; FormCreate then sends the dialog a language message, which event hands to
 * WMUpdateLanguage to fill every text. btnSubmitClick keeps at most one call, held in FCall, and
 * the button stays disabled until its callback runs. done sets FEnded and aborts the client's
 * calls, so a callback that still arrives returns before touching the form.
 */
#include "fmfeedback.h"

#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/noteoptions.h"
#include "dialogparts.h"
#include "i18n/languageobject.h"
#include "platform/platform.h"
#include "servicereplies.h"
#include "servicerequests.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFmFeedback::TFmFeedback(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Settings come from NoteOptions, or are default-constructed when it is null; the client is a
    // child of the dialog and goes with it.
    FClient = new THttpClient(NoteOptions ? NoteOptions->Service() : TServiceSettings(), this);

    grpFeedback = new QGroupBox(this);
    lblTitleName = new QLabel(grpFeedback);
    edtfbName = new QLineEdit(grpFeedback);
    lblTitleEmail = new QLabel(grpFeedback);
    edtfbEmail = new QLineEdit(grpFeedback);
    lblTitleContent = new QLabel(grpFeedback);
    mmofbContent = new QPlainTextEdit(grpFeedback);
    mmofbContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmofbContent->setTabChangesFocus(true);
    mmofbContent->setMinimumSize(320, 150);
    // The link label runs lblSendByEmailClick when activated.
    lblSendByEmail = MakeLinkLabel(grpFeedback, [this] { lblSendByEmailClick(); });
    // A buddy makes the label's mnemonic move focus to its edit.
    lblTitleName->setBuddy(edtfbName);
    lblTitleEmail->setBuddy(edtfbEmail);
    lblTitleContent->setBuddy(mmofbContent);
    edtProduct = new QLineEdit(this);
    edtProduct->hide();

    auto* grid = new QGridLayout(grpFeedback);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(lblTitleName, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(edtfbName, 0, 1);
    grid->addWidget(lblTitleEmail, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(edtfbEmail, 1, 1);
    grid->addWidget(lblTitleContent, 2, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(mmofbContent, 2, 1);
    grid->addWidget(lblSendByEmail, 3, 1);
    // Column 1 and the message row take any spare room, so the message box grows, not the
    // captions.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    btnSubmit = new QPushButton(this);
    btnSubmit->setDefault(true);
    btnCancel = new QPushButton(this);
    connect(btnSubmit, &QPushButton::clicked, this, &TFmFeedback::btnSubmitClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFmFeedback::btnCancelClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSubmit);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(grpFeedback);
    layout->addLayout(buttons);

    // Runs after the layout exists, because it measures the laid-out dialog.
    FormCreate();
}

void TFmFeedback::FormCreate() {
    edtProduct->setText(QStringLiteral("Pimo Note v") + GetAppVersion());
    // Texts are put in before the size is taken below, so the fixed size fits the current
    // language.
    SendNoteMessage(this, WM_UPDATELANGUAGE);
    layout()->activate();
    // At least 460 by 340; e.g. a size hint of 420 by 380 gives 460 by 380.
    setFixedSize(qMax(460, sizeHint().width()), qMax(340, sizeHint().height()));
    CenterOnScreen(this);
}

void TFmFeedback::WMUpdateLanguage() {
    // Without language texts the widgets keep whatever they show.
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmFeedbackCaption());
    grpFeedback->setTitle(L.FmFeedbackCaption());
    lblTitleName->setText(L.FmFeedbacklblTitleName_Caption());
    lblTitleEmail->setText(L.FmFeedbacklblTitleEmail_Caption());
    lblTitleContent->setText(L.FmFeedbacklblTitleContent_Caption());
    edtfbName->setPlaceholderText(L.AccountsfbNameHint());
    edtfbEmail->setPlaceholderText(L.AccountsfbEmailHint());
    // The support address is filled into the caption; it is empty when NoteOptions is null.
    SetLinkText(lblSendByEmail,
                FormatLangText(L.FmFeedbacklblSendByEmail_Caption(),
                               NoteOptions ? NoteOptions->Service().SupportEmail() : QString()));
    btnSubmit->setText(L.FmFeedbackbtnSubmit_Caption());
    btnCancel->setText(L.OthersbtnCancel_Caption());
}

bool TFmFeedback::event(QEvent* e) {
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    // Every note message is consumed here, though only the language update acts.
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

void TFmFeedback::btnSubmitClick() {
    // One post at a time, none after the dialog has ended, and none without texts for the
    // messages.
    if (FCall || FEnded || !LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    const QString errorTitle = MsgBox::Texts().Error;
    // The address is checked first and focus goes back to the first field that fails.
    if (!IsValidEmail(edtfbEmail->text())) {
        WarningBox(this, errorTitle, L.FmFeedbackerrInvalidEmail());
        edtfbEmail->setFocus();
        return;
    }
    // Whitespace alone counts as blank, but the message is sent untrimmed.
    if (mmofbContent->toPlainText().trimmed().isEmpty()) {
        WarningBox(this, errorTitle, L.FmFeedbackerrContentIsblank());
        mmofbContent->setFocus();
        return;
    }
    btnSubmit->setEnabled(false);
    // Start returns the running call; FCall is a QPointer, so it also reads null once that call
    // object is destroyed.
    FCall = FClient->Start(
        BuildFeedbackRequest(FClient->Settings(), edtfbName->text(), edtfbEmail->text(),
                             mmofbContent->toPlainText(), GetAppVersion()),
        this, [this](const THttpReply& reply) {
            // Cleared first, so IsSubmitting turns false and a later submit is let through.
            FCall = nullptr;
            if (FEnded) return;
            btnSubmit->setEnabled(true);
            const TLanguageObject& L = *LanguageObject;
            const QString errorTitle = MsgBox::Texts().Error;
            switch (ReadFeedbackReply(reply)) {
            case TFeedbackResult::Success:
                // After the notice, accept ends the dialog through done.
                WarningBox(this, MsgBox::Texts().Information, L.FmFeedbackalertSubmitSucc());
                accept();
                break;
            // Failures keep the dialog open with its text, so the user can try again.
            case TFeedbackResult::NetworkError:
                WarningBox(this, errorTitle, L.FmFeedbackerrNetworkError());
                break;
            case TFeedbackResult::IncompleteInfo:
                WarningBox(this, errorTitle, L.FmFeedbackerrIncompleteInfo());
                break;
            case TFeedbackResult::Unknown:
                WarningBox(this, errorTitle, L.FmFeedbackerrUnknowError());
                break;
            }
        });
}

void TFmFeedback::btnCancelClick() {
    reject();
}

// Reached by accept and reject, and so by Cancel and the window's close button, which QDialog
// routes through reject.
void TFmFeedback::done(int result) {
    // Leaving the dialog drops a post still under way; its answer is not shown.
    FEnded = true;
    FClient->AbortAll();
    QDialog::done(result);
}

void TFmFeedback::lblSendByEmailClick() {
    // The dialog closes even when NoteOptions is null and no mail opens.
    if (NoteOptions) Platform::ShellOpen(SupportMailUrl(NoteOptions->Service()));
    reject();
}
