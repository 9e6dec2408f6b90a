/*
 * Offers a font name, a size and bold for a note, shown in a live preview, and sends the choice on
 * OK. The constructor fills the name list from the installed families and the size list with 8 to
 * 20, then connects both lists and the bold box to UpdatePreview. SelectFont preselects the note's
 * current font. Choice reads back only what is selected, so a list without a selection yields an
 * empty name or size 0. Nothing reaches a note before OK, so Cancel only closes the dialog.
 */
#include "fmsetfont.h"

#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/screen.h"
#include "i18n/languageobject.h"
#include "notewin/fmsettransvalue.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {
// A size item that is no number stands for this size.
constexpr int kFallbackSize = 9;
} // namespace

TFmSetFont::TFmSetFont(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(319, 310);
    const QRect screen = Screen::Bounds();
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);

    grpFontName = new QGroupBox(this);
    grpFontName->setGeometry(7, 4, 206, 148);
    lstFontName = new QListWidget(grpFontName);
    lstFontName->setGeometry(8, 22, 190, 118);
    lstFontName->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fonts for vertical writing are not offered.
    for (const QString& family : QFontDatabase::families())
        if (!family.startsWith(QLatin1Char('@'))) lstFontName->addItem(family);

    grpFontSize = new QGroupBox(this);
    grpFontSize->setGeometry(219, 4, 93, 148);
    lbFontSize = new QListWidget(grpFontSize);
    lbFontSize->setGeometry(8, 22, 77, 118);
    // Thirteen items, 8 through 20; every one parses as a number, so SelectedSize uses its
    // fallback only if other text is added.
    for (int size = 8; size <= 20; ++size)
        lbFontSize->addItem(QString::number(size));

    grpTextStyle = new QGroupBox(this);
    grpTextStyle->setGeometry(7, 156, 305, 46);
    chkFontBold = new QCheckBox(grpTextStyle);
    chkFontBold->setGeometry(10, 20, 285, 20);

    pnlPreview = new QLabel(this);
    pnlPreview->setGeometry(7, 208, 305, 55);
    pnlPreview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlPreview->setAlignment(Qt::AlignCenter);

    chkApply2AllNote = new QCheckBox(this);
    chkApply2AllNote->setGeometry(9, 276, 140, 22);
    btnOK = new QPushButton(this);
    btnOK->setGeometry(152, 274, 77, 26);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setGeometry(235, 274, 77, 26);

    // itemClicked covers a click on the current item after SelectFont cleared the selection, where
    // the row does not change. currentRowChanged covers keyboard moves. One click may refresh the
    // preview twice, which changes nothing.
    connect(lstFontName, &QListWidget::itemClicked, this, &TFmSetFont::UpdatePreview);
    connect(lstFontName, &QListWidget::currentRowChanged, this, &TFmSetFont::UpdatePreview);
    connect(lbFontSize, &QListWidget::itemClicked, this, &TFmSetFont::UpdatePreview);
    connect(lbFontSize, &QListWidget::currentRowChanged, this, &TFmSetFont::UpdatePreview);
    connect(chkFontBold, &QCheckBox::toggled, this, &TFmSetFont::UpdatePreview);
    connect(btnOK, &QPushButton::clicked, this, &TFmSetFont::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFmSetFont::reject);
    SendNoteMessage(this, WM_UPDATELANGUAGE);
}

void TFmSetFont::WMUpdateLanguage() {
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmFontCaption());
    grpFontName->setTitle(L.FmFontgrpFontName_Caption());
    grpFontSize->setTitle(L.FmFontlblFontSize_Caption());
    grpTextStyle->setTitle(L.FmFontgrpTextStyle_Caption());
    chkFontBold->setText(L.FmFontchkFontBold_Caption());
    pnlPreview->setText(L.FmFontpnlPreview_Caption());
    chkApply2AllNote->setText(L.FmSetTranschkApply2AllNote_Caption());
    btnOK->setText(L.OthersbtnOK_Caption());
    btnCancel->setText(L.OthersbtnCancel_Caption());
}

bool TFmSetFont::event(QEvent* e) {
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

void TFmSetFont::SelectFont(const QString& name, int size, bool bold) {
    const auto select = [](QListWidget* list, const QString& text) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        if (found.isEmpty()) {
            // A value the list lacks leaves nothing current or selected. A note at size 7, for
            // example, gets no size selection, so Choice reports 0 and OK leaves that size alone.
            list->setCurrentRow(-1);
            list->clearSelection();
            return;
        }
        list->setCurrentItem(found.first());
        // Centring brings a preselected font deep in the long name list into view.
        list->scrollToItem(found.first(), QAbstractItemView::PositionAtCenter);
    };
    select(lstFontName, name);
    select(lbFontSize, QString::number(size));
    chkFontBold->setChecked(bold);
    UpdatePreview();
}

int TFmSetFont::SelectedSize() const {
    const QListWidgetItem* item = lbFontSize->currentItem();
    // An item that is current but not selected counts as no choice and gives 0.
    if (!item || !item->isSelected()) return 0;
    bool ok = false;
    const int size = item->text().toInt(&ok);
    return ok ? size : kFallbackSize;
}

TFontInfo TFmSetFont::Choice() const {
    TFontInfo info;
    const QListWidgetItem* name = lstFontName->currentItem();
    // Without a selected name, FontName stays empty and the receiver keeps each note's own font
    // name.
    if (name && name->isSelected()) info.FontName = name->text();
    info.FontSize = SelectedSize();
    info.FontBold = chkFontBold->isChecked();
    return info;
}

void TFmSetFont::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Refreshed at every show, after SelectFont may have changed the lists while the dialog was
    // hidden.
    UpdatePreview();
}

void TFmSetFont::UpdatePreview() {
    const TFontInfo choice = Choice();
    // Starts from the panel's present font, so a part with no selection keeps the last previewed
    // family or size; bold is always set.
    QFont f = pnlPreview->font();
    if (choice.FontSize > 0) f.setPointSize(choice.FontSize);
    if (!choice.FontName.isEmpty()) f.setFamily(choice.FontName);
    f.setBold(choice.FontBold);
    pnlPreview->setFont(f);
}

void TFmSetFont::btnOKClick() {
    // Mode and value are both 0 here; the font travels in the QVariant as a TFontInfo.
    SendAppearance(NoteWindow, chkApply2AllNote->isChecked(), WM_NOTE_FONT, 0, 0,
                   QVariant::fromValue(Choice()));
    accept();
}
