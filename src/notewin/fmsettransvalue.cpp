/*
 * A dialog for a note's transparency: a fixed-size tool window centred on the screen, with a
 * slider from 20 to 100 percent and a box to apply the value to every note. Each slider move sends
 * a preview of the value to NoteWindow, or to all notes when the box is checked. OK sends a commit
 * and closes. Cancel sends a revert. The texts come from the language object through a
 * WM_UPDATELANGUAGE message the constructor sends to the dialog itself, which event() handles.
 */
#include "fmsettransvalue.h"

#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/screen.h"
#include "i18n/languageobject.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>

void SendAppearance(QWidget* note, bool toAll, int msg, int mode, qintptr value,
                    const QVariant& payload) {
    // With toAll the note pointer is not used, so a null note still reaches every note; with
    // neither, nothing is sent.
    if (toAll)
        BroadcastToNotes(msg, mode, value, payload);
    else if (note)
        SendNoteMessage(note, msg, mode, value, payload);
}

TFmSetTransValue::TFmSetTransValue(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(320, 138);
    const QRect screen = Screen::Bounds();
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setGeometry(8, 6, 304, 88);
    TrackBar1 = new QSlider(Qt::Horizontal, GroupBox1);
    TrackBar1->setGeometry(12, 24, 280, 26);
    // Positions are percent: AlphaOf turns 20 into 51 and 100 into 255.
    TrackBar1->setRange(20, 100);
    TrackBar1->setPageStep(10);
    TrackBar1->setSingleStep(1);
    TrackBar1->setTickInterval(5);
    TrackBar1->setTickPosition(QSlider::NoTicks);
    chkApply2AllNote = new QCheckBox(GroupBox1);
    chkApply2AllNote->setGeometry(12, 56, 280, 22);

    btnOK = new QPushButton(this);
    btnOK->setGeometry(152, 104, 77, 26);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setGeometry(235, 104, 77, 26);

    // Any change of the slider's value, including one set from code, sends a preview.
    connect(TrackBar1, &QSlider::valueChanged, this, &TFmSetTransValue::TrackBar1Change);
    connect(btnOK, &QPushButton::clicked, this, &TFmSetTransValue::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFmSetTransValue::reject);
    SendNoteMessage(this, WM_UPDATELANGUAGE);
}

void TFmSetTransValue::WMUpdateLanguage() {
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmSetTransCaption());
    GroupBox1->setTitle(L.FmSetTransCaption());
    chkApply2AllNote->setText(L.FmSetTranschkApply2AllNote_Caption());
    btnOK->setText(L.OthersbtnOK_Caption());
    btnCancel->setText(L.OthersbtnCancel_Caption());
}

bool TFmSetTransValue::event(QEvent* e) {
    // Every note message is taken here and reports handled, even one other than WM_UPDATELANGUAGE.
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

void TFmSetTransValue::SendValue(int mode) {
    // Fractions are dropped: position 50 sends alpha 127, not 127.5.
    SendAppearance(NoteWindow, chkApply2AllNote->isChecked(), WM_NOTE_TRANSPARENCY, mode,
                   AlphaOf(TrackBar1->value()));
}

void TFmSetTransValue::TrackBar1Change() {
    SendValue(APPEARANCE_PREVIEW);
}

void TFmSetTransValue::btnOKClick() {
    SendValue(APPEARANCE_COMMIT);
    accept();
}

void TFmSetTransValue::reject() {
    SendValue(APPEARANCE_REVERT);
    QDialog::reject();
}
