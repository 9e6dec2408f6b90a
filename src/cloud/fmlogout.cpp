/*
 * Asks whether to sign out, naming the stored user; yes clears the stored account, closes the push
 * channel, saves the settings and reports success. The constructor builds the texts and sets the
 * size itself. Cancel is the default button, so Enter keeps the user signed in.
 */
#include "fmlogout.h"

#include "core/broadcast.h"
#include "core/controller.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/noteoptions.h"
#include "dialogparts.h"
#include "i18n/languageobject.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFmLogout::TFmLogout(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    Image1 = new QLabel(this);
    // The style's standard question icon, at 32 by 32 pixels.
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    Image1->setAlignment(Qt::AlignTop);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(280);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    btnLogout = new QPushButton(this);
    btnCancel = new QPushButton(this);
    btnCancel->setDefault(true);
    connect(btnLogout, &QPushButton::clicked, this, &TFmLogout::btnLogoutClick);
    // Cancel goes straight to reject.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addWidget(Label1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnLogout);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 12);
    layout->setSpacing(18);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // Texts first, because the wrapped question's height depends on them.
    SendNoteMessage(this, WM_UPDATELANGUAGE);
    layout->activate();
    // Width at least 440; the height follows from it when the wrapping label makes the layout
    // height-for-width, so a longer user name that wraps onto more lines makes the dialog taller.
    const int w = qMax(440, sizeHint().width());
    setFixedSize(w, layout->hasHeightForWidth() ? layout->totalHeightForWidth(w)
                                                : sizeHint().height());
    CenterOnScreen(this);
}

void TFmLogout::WMUpdateLanguage() {
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmLogoutCaption());
    Label1->setText(FormatLangText(L.FmLogoutgrpLogout_Caption(),
                                   NoteOptions ? NoteOptions->configUserName() : QString()));
    btnLogout->setText(L.FmLogoutbtnLogout_Caption());
    btnCancel->setText(L.OthersbtnCancel_Caption());
}

bool TFmLogout::event(QEvent* e) {
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

void TFmLogout::btnLogoutClick() {
    // A default-constructed account replaces the stored one.
    if (NoteOptions) NoteOptions->SetAccount(TAccount());
    // The push server is not told; the channel just closes.
    if (MainController) MainController->CloseClientSock();
    // Saved even when NoteOptions or MainController is missing.
    SaveSettingsOrReport(this);
    if (LanguageObject) MsgBox::Information(this, LanguageObject->FmLogoutalertLogoutSucc());
    accept();
}
