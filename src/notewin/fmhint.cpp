/*
 * A fixed-size hint dialog with a read-only text, a "do not show again" box and OK/Cancel. Its
 * texts come from the language message. Its content is chosen at each show by `HintID`, and OK may
 * switch the hint off in the options and write them to config.ini.
 */
#include "fmhint.h"

#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/noteoptions.h"
#include "core/screen.h"
#include "i18n/languageobject.h"

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QTextEdit>

namespace {
// The only hint ID this dialog fills with text.
constexpr int kDockingHint = 1;
}

TFmHint::TFmHint(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(507, 130);
    // Centred on the whole screen's bounds, not on the work area.
    const QRect screen = Screen::Bounds();
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setGeometry(8, 8, 491, 70);
    RichEdit1->setReadOnly(true);
    RichEdit1->setFrameStyle(QFrame::NoFrame);
    RichEdit1->setFocusPolicy(Qt::NoFocus);
    QPalette pal = RichEdit1->palette();
    // The text's background takes the dialog's button colour, so it reads as a label rather than
    // an input.
    pal.setColor(QPalette::Base, palette().color(QPalette::Button));
    RichEdit1->setPalette(pal);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel1->setGeometry(8, 84, 491, 2);

    chkDoNotShow = new QCheckBox(this);
    chkDoNotShow->setGeometry(8, 96, 300, 25);
    btnOK = new QPushButton(this);
    btnOK->setGeometry(336, 96, 78, 25);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setGeometry(421, 96, 78, 25);
    connect(btnOK, &QPushButton::clicked, this, &TFmHint::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    SendNoteMessage(this, WM_UPDATELANGUAGE);
}

void TFmHint::WMUpdateLanguage() {
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmHintCaption());
    chkDoNotShow->setText(L.FmHintchkDoNotShow_Caption());
    btnOK->setText(L.OthersbtnOK_Caption());
    btnCancel->setText(L.OthersbtnCancel_Caption());
}

bool TFmHint::event(QEvent* e) {
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

void TFmHint::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TFmHint::FormShow() {
    // Runs at every show; any ID other than 1 leaves the text empty and keeps Cancel visible.
    if (HintID == kDockingHint) {
        if (LanguageObject) RichEdit1->setPlainText(LanguageObject->FmHintHideNoteHint());
        btnCancel->hide();
    }
}

void TFmHint::btnOKClick() {
    // The box only takes effect for the docking hint, and only when options are loaded.
    if (chkDoNotShow->isChecked() && HintID == kDockingHint && NoteOptions) {
        NoteOptions->Set_GeneralShowHideNoteHint(false);
        // Without a data path the change stays in memory and is not written.
        if (!DataPath.isEmpty()) NoteOptions->SaveToFile(DataPath + QStringLiteral("config.ini"));
    }
    // OK always closes the dialog as accepted, whether or not the option was saved.
    accept();
}
