/*
 * Builds the dialog in which the seven weekdays of a weekly reminder are ticked, and moves a
 * seven-character "0"/"1" mask in and out of it through selectedWeekday. The constructor lays out
 * one check box per day, sets the texts and fixes the size. Each show the program makes loads the
 * mask into the boxes. OK writes the boxes back as a new mask and accepts, while Cancel only
 * rejects, so the mask keeps the value the caller gave.
 */
#include "fmselectweekday.h"

#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/screen.h"
#include "i18n/languageobject.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFmSelectWeekday::TFmSelectWeekday(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    GroupBox1 = new QGroupBox(this);
    auto* days = new QVBoxLayout(GroupBox1);
    days->setContentsMargins(16, 8, 16, 8);
    for (QCheckBox*& box : chkDay) {
        box = new QCheckBox(GroupBox1);
        // The seven days share the group's height evenly.
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        days->addWidget(box);
    }

    btnOk = new QPushButton(this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(GroupBox1, 1);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TFmSelectWeekday::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fills in the texts through the dialog's own event handler, the same path a later language
    // change takes.
    SendNoteMessage(this, WM_UPDATELANGUAGE);

    // At least its designed size; larger where the texts need it.
    resize(sizeHint().expandedTo(QSize(263, 324)));
    setFixedSize(size());
    // Centres the dialog on the screen's bounds: on a screen 1920 wide starting at x 0, a dialog
    // 263 wide lands at x 828.
    const QRect screen = Screen::Bounds();
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);
}

void TFmSelectWeekday::WMUpdateLanguage() {
    // With no language object the texts stay as they were, empty at first.
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmSelectWeekdayCaption());
    GroupBox1->setTitle(L.FmSelectWeekdayCaption());
    const QString names[7] = {L.Otherstitle_monday(),    L.Otherstitle_Tuesday(),
                              L.Otherstitle_Wednesday(), L.Otherstitle_Thursday(),
                              L.Otherstitle_Friday(),    L.Otherstitle_Saturday(),
                              L.Otherstitle_Sunday()};
    for (int i = 0; i < 7; ++i)
        chkDay[i]->setText(names[i]);
    btnOk->setText(L.OthersbtnOK_Caption());
    btnCancel->setText(L.OthersbtnCancel_Caption());
}

bool TFmSelectWeekday::event(QEvent* e) {
    // Only note messages are handled here; a note message of any other kind is swallowed without
    // effect.
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

void TFmSelectWeekday::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A show that comes from the window system, such as a restore, keeps the boxes as the user
    // left them; only a show by the program reloads the mask.
    if (!e->spontaneous()) FormShow();
}

// Only the character '1' ticks a day: "1010000" ticks Monday and Wednesday.
void TFmSelectWeekday::FormShow() {
    // A mask shorter than a day's position leaves that day unticked.
    for (int i = 0; i < 7; ++i)
        chkDay[i]->setChecked(i < selectedWeekday.size() && selectedWeekday[i] == QLatin1Char('1'));
}

void TFmSelectWeekday::btnOkClick() {
    // Always exactly seven characters in chkDay order, Monday first: Monday and Friday ticked give
    // "1000100".
    QString mask;
    for (QCheckBox* box : chkDay)
        mask += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    selectedWeekday = mask;
    accept();
}
