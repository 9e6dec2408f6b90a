/*
 * Lists the notes hidden on this computer and shows a chosen one again. The constructor lays out
 * the fixed-size dialog; FormCreate then fills the list from the store and sends WM_UPDATELANGUAGE
 * to the dialog. event() turns that message into WMUpdateLanguage, which sets the captions.
 * btnShowClick stores the selected note as shown, opens its window from the freshly read row and
 * removes its row from the list.
 */
#include "fmnotemanager.h"

#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/notestore.h"
#include "core/screen.h"
#include "i18n/languageobject.h"
#include "notewin/fmnote.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {

const char kTimeText[] = "yyyy-MM-dd HH:mm:ss";

// Draws the cell borders of the report view.
class TGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The default painting runs first so the lines lie over the selection highlight. Each cell
        // draws only its right and bottom edges; the neighbouring cells supply the others, which
        // gives a one-pixel grid.
        QStyledItemDelegate::paint(painter, option, index);
        // save and restore keep this pen from reaching the next cell painted with the same
        // painter.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

} // namespace

TFmNoteManager::TFmNoteManager(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(393, 367);
    // Centred in the rectangle Screen::Bounds returns: for 0,0,1920,1080 the dialog lands at
    // (1920-393)/2 = 763, (1080-367)/2 = 356.
    const QRect screen = Screen::Bounds();
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);

    grpHidedNotes = new QGroupBox(this);
    grpHidedNotes->setGeometry(8, 8, 377, 314);

    ListView1 = new QTreeWidget(grpHidedNotes);
    ListView1->setGeometry(10, 22, 357, 282);
    ListView1->setColumnCount(3);
    ListView1->setHeaderHidden(true);
    // Without root decoration or expanding, the tree widget behaves as a flat list of rows.
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setItemDelegate(new TGridDelegate(ListView1));
    // With no stretching, the text and time columns keep the 240 and 120 widths set below.
    ListView1->header()->setStretchLastSection(false);
    ListView1->setColumnWidth(colText, 240);
    ListView1->setColumnWidth(colCTime, 120);
    // The id travels with the row but is never shown.
    ListView1->setColumnHidden(colId, true);

    btnShow = new QPushButton(this);
    btnShow->setGeometry(214, 332, 83, 25);
    btnClose = new QPushButton(this);
    btnClose->setGeometry(302, 332, 83, 25);
    connect(btnShow, &QPushButton::clicked, this, &TFmNoteManager::btnShowClick);
    connect(btnClose, &QPushButton::clicked, this, &TFmNoteManager::btnCloseClick);

    FormCreate();
}

void TFmNoteManager::FormCreate() {
    QVector<THiddenNote> hidden;
    // A failed read is told by the store; the list shows what could be read.
    if (NoteStore) NoteStore->ReadHiddenNotes(hidden);
    {
        for (const THiddenNote& n : hidden) {
            auto* item = new QTreeWidgetItem(ListView1);
            item->setText(colText, n.Text);
            // A note with no valid creation time gets an empty time cell rather than a formatted
            // invalid date.
            item->setText(colCTime, n.CTime.isValid() ? n.CTime.toString(QLatin1String(kTimeText))
                                                      : QString());
            item->setText(colId, n.Id);
        }
    }
    // Sent after the list is filled; event() picks the message up and sets the captions.
    SendNoteMessage(this, WM_UPDATELANGUAGE);
}

void TFmNoteManager::WMUpdateLanguage() {
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmNoteManagerCaption());
    grpHidedNotes->setTitle(L.FmNoteManagergrpHidedNotes_Caption());
    btnShow->setText(L.FmNoteManagerbtnShow_Caption());
    btnClose->setText(L.OthersbtnCancel_Caption());
}

bool TFmNoteManager::event(QEvent* e) {
    // Every note message is consumed here, even one other than WM_UPDATELANGUAGE; all other events
    // go on to QDialog.
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

void TFmNoteManager::btnShowClick() {
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* item = selected.first();
    // The id is read from the hidden column that FormCreate filled.
    const QString id = item->text(colId);
    if (NoteStore) {
        // Not stored as shown: the note stays in the list, hidden.
        if (!NoteStore->SetShowNote(id, 1)) return;
        // A note shown again opens undocked at its saved place, whatever its
        // docking columns say.
        std::optional<TNoteRow> row;
        // If the row cannot be read, the note is already stored as shown but no window opens now;
        // the list still drops it below.
        if (NoteStore->ReadNote(id, row) && row) CreateNoteFromRow(*row, false, true);
    }
    // Deleting the item removes it from the list, so every remaining row is a note still hidden.
    delete item;
}

void TFmNoteManager::btnCloseClick() {
    reject();
}
