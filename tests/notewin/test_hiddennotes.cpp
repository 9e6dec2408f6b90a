/*
 * Qt Test suite for hiding a note on this computer, for the note manager that lists and restores
 * hidden notes, and for the hint dialog. Each test gets a fresh temporary directory with its own
 * note store, options and language object. init() installs these into the process-wide globals and
 * cleanup() removes them in reverse order, so no test sees another's rows or windows. Notes are
 * seeded directly into the store with AddNote and, when a window is needed, opened from their
 * stored row. Answers to message boxes and modal dialogs are queued through MsgBox hooks before
 * the action runs, so no test waits for input.
 */
#include "common/storeread.h"
#include "common/testmain.h"

#include "core/globals.h"
#include "core/messagebox.h"
#include "core/noteoptions.h"
#include "core/notestore.h"
#include "core/screen.h"
#include "i18n/languageobject.h"
#include "notewin/fmhint.h"
#include "notewin/fmnote.h"
#include "notewin/fmnotemanager.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTreeWidget>
#include <sqlite3.h>

namespace {

// Fixed creation time and geometry for every seeded note. The manager's time column and restored
// windows are compared against them; for example, kCTime is listed as "2023-04-05 06:07:08".
const QDateTime kCTime(QDate(2023, 4, 5), QTime(6, 7, 8));
const QRect kPlace(300, 200, 250, 150);

// Runs pending deleteLater() requests at once, so a window closed with deferred deletion is really
// destroyed, and its QPointer is null, before the test checks it.
void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every top-level TFmNote widget, in the order Qt reports them; the tests use it to see which
// notes currently have a window.
QList<TFmNote*> NoteWindows() {
    QList<TFmNote*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* n = qobject_cast<TFmNote*>(w)) out << n;
    return out;
}

// The first note window whose NoteId matches, or null when none does.
TFmNote* NoteWindow(const QString& id) {
    for (TFmNote* n : NoteWindows())
        if (n->NoteId == id) return n;
    return nullptr;
}

// The rows of the manager's list: text, creation time, id.
QList<QStringList> Rows(const TFmNoteManager* dlg) {
    QList<QStringList> out;
    const QTreeWidget* list = dlg->List();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        out << QStringList{item->text(TFmNoteManager::colText),
                           item->text(TFmNoteManager::colCTime), item->text(TFmNoteManager::colId)};
    }
    return out;
}

// Makes current the row whose hidden id column equals id. With no match the current item is left
// as it was; with duplicate ids the last match wins.
void Select(TFmNoteManager* dlg, const QString& id) {
    QTreeWidget* list = dlg->List();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(TFmNoteManager::colId) == id)
            list->setCurrentItem(list->topLevelItem(i));
}

} // namespace

// The fixture objects are owned here, while the globals only point into them. For that reason
// cleanup() clears the globals before it frees these objects.
class TestHiddenNotes : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TNoteStore> FStore;
    std::unique_ptr<TNoteOptions> FOptions;
    std::unique_ptr<TLanguageObject> FLanguage;

    // The store file lives in the temporary directory. The restart check and the locking test open
    // the same file again by this path.
    QString DbPath() const { return FDir->filePath("orvalet.mdb"); }

    // A stored note with text, place and creation time; `shown` is its `shownote`.
    void AddNote(const QString& id, const QString& text, bool shown, bool docked = false) {
        // The note is inserted, saved and marked committed in that order, so its row starts with
        // commited 1. hideOnThisPc relies on this to show that hiding does not mark the row for
        // upload. The dock and hide changes come afterwards so they override the saved state. A
        // failed QVERIFY here returns only from this helper.
        QVERIFY(FStore->InsertNewNote(id, kPlace.x(), kPlace.y(), kCTime));
        TWindowState s{kPlace.x(),    kPlace.y(), kPlace.width(), kPlace.height(), true, 200, 0,
                       "DejaVu Sans", 9,          false};
        QVERIFY(FStore->SaveNote(id, text, s, 3, false));
        QVERIFY(FStore->MarkCommitted({id}));
        if (docked) QVERIFY(FStore->SetEdgeTab(id, true, 1, 500, 0));
        if (!shown) QVERIFY(FStore->SetShowNote(id, 0));
    }

    // Seeds a shown note and opens its window from the stored row. The tests never delete the
    // returned window; cleanup() does.
    TFmNote* OpenNote(const QString& id, const QString& text) {
        AddNote(id, text, true);
        return CreateNoteFromRow(*PimoTest::ReadRow(*FStore, id), true, true);
    }

    // Reads the stored shownote, not the window state: 1 for a shown note and 0 for a hidden one
    // in these tests.
    int ShowNote(const QString& id) { return PimoTest::ReadRow(*FStore, id)->shownote; }

private slots:
    // The globals are reset before the new objects are made. The store is opened before NoteStore
    // points at it. Loading the language defaults makes captions compare against the English
    // texts. The screen is 1920x1080 with a 1040-pixel-high work area.
    void init() {
        ResetGlobals();
        MsgBox::ResetHooks();
        FDir = std::make_unique<QTemporaryDir>();
        FStore = std::make_unique<TNoteStore>();
        QVERIFY(FStore->Open(DbPath()));
        FOptions = std::make_unique<TNoteOptions>();
        FOptions->Set_configLanguage("English");
        FLanguage = std::make_unique<TLanguageObject>();
        FLanguage->LoadDefaults();
        NoteStore = FStore.get();
        NoteOptions = FOptions.get();
        LanguageObject = FLanguage.get();
        DataPath = FDir->path() + "/";
        Screen::SetGeometry(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040));
    }

    void cleanup() {
        // Deleting a window also deletes the windows it owns: collect first.
        QList<QPointer<QWidget>> windows;
        // QPointer becomes null when a window was already deleted as the child of an earlier one.
        // Deleting that null pointer does nothing, so owned windows are never deleted twice.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("TFmNote") || w->inherits("QDialog")) windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        // Windows scheduled with deleteLater are destroyed here, while the store and globals still
        // exist.
        FlushDeletes();
        Screen::SetGeometry(QRect(), QRect());
        MsgBox::ResetHooks();
        ResetGlobals();
        // The owned objects are freed only after ResetGlobals, so the globals never point at freed
        // memory.
        FStore.reset();
        FOptions.reset();
        FLanguage.reset();
        FDir.reset();
    }

    // One row answers Yes, which hides the note; the other answers No, which keeps it.
    void hideOnThisPc_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes hides") << true;
        QTest::newRow("No keeps") << false;
    }
    void hideOnThisPc() {
        QFETCH(bool, yes);
        QPointer<TFmNote> note = OpenNote("N1", "buy milk");
        OpenNote("N2", "other");
        // The answer must be queued before the action, because the action asks its question
        // through MsgBox. PendingAnswers() then being 0 shows the answer was used.
        MsgBox::SetNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
        note->actHideOnThisComputerExecute();

        QCOMPARE(MsgBox::PendingAnswers(), 0);
        QCOMPARE(MsgBox::LastText(), FLanguage->FmNotehideNoteConfirm());
        QCOMPARE(MsgBox::LastTitle(), QString("Question"));
        // The bool(note) guard checks visibility only while the window still exists.
        QCOMPARE(bool(note) && note->isVisible(), !yes);
        // After Yes the window is deleted deferred, so it is null only after the flush.
        FlushDeletes();
        QCOMPARE(note.isNull(), yes);
        QCOMPARE(ShowNote("N1"), yes ? 0 : 1);
        QCOMPARE(ShowNote("N2"), 1);
        // Hiding is local to this computer: the row is not marked for upload.
        QCOMPARE(PimoTest::ReadRow(*FStore, "N1")->commited, 1);

        // The note manager of the other note lists exactly the hidden one.
        QList<QStringList> listed;
        QPointer<QDialog> seen;
        // The handler receives the dialog instead of it running modally. Returning Rejected closes
        // it. The seen pointer then shows whether the dialog was freed afterwards.
        MsgBox::SetNextDialogHandler([&](QDialog* d) {
            seen = d;
            auto* dlg = qobject_cast<TFmNoteManager*>(d);
            if (dlg) listed = Rows(dlg);
            return int(QDialog::Rejected);
        });
        TFmNote* other = NoteWindow("N2");
        other->actNoteManagerExecute();
        QVERIFY(seen.isNull()); // freed once it closed
        // Each expected row holds the text, the creation time as formatted by the manager, and the
        // id.
        const QList<QStringList> expected =
            yes ? QList<QStringList>{{"buy milk", "2023-04-05 06:07:08", "N1"}}
                : QList<QStringList>{};
        QCOMPARE(listed, expected);
    }

    // In preview mode the action returns without asking. The queued Yes stays pending, count 1,
    // and neither the window nor the row changes.
    void hideInPreviewDoesNothing() {
        TFmNote* note = OpenNote("N1", "text");
        note->SetIsPreviewMode(true);
        MsgBox::SetNextAnswer(QMessageBox::Yes);
        note->actHideOnThisComputerExecute();
        QCOMPARE(MsgBox::PendingAnswers(), 1);
        FlushDeletes();
        QCOMPARE(NoteWindow("N1"), note);
        QVERIFY(note->isVisible());
        QCOMPARE(ShowNote("N1"), 1);
    }

    // The manager's parent is the note that opened it, so Qt deletes it together with that note.
    void managerOwnedByNote() {
        TFmNote* note = OpenNote("N1", "text");
        QWidget* parent = nullptr;
        MsgBox::SetNextDialogHandler([&](QDialog* d) {
            parent = d->parentWidget();
            return int(QDialog::Rejected);
        });
        note->actNoteManagerExecute();
        QCOMPARE(parent, note);
    }

    // A manager built directly lists only rows with shownote 0. Clicking Show with an empty list
    // opens no window and writes nothing.
    void managerWithoutHiddenNotes() {
        AddNote("N1", "shown", true);
        TFmNoteManager dlg;
        QCOMPARE(dlg.List()->topLevelItemCount(), 0);
        dlg.ShowButton()->click();
        QVERIFY(NoteWindows().isEmpty());
        QCOMPARE(ShowNote("N1"), 1);
    }

    // The list has a row but nothing is selected. Show then does nothing, and the row stays listed
    // and hidden.
    void showWithoutSelectionDoesNothing() {
        AddNote("H1", "hidden", false);
        TFmNoteManager dlg;
        QCOMPARE(dlg.List()->topLevelItemCount(), 1);
        dlg.List()->clearSelection();
        dlg.ShowButton()->click();
        QVERIFY(NoteWindows().isEmpty());
        QCOMPARE(dlg.List()->topLevelItemCount(), 1);
        QCOMPARE(ShowNote("H1"), 0);
    }

    void showNotesBringsNoteBackUndocked() {
        AddNote("H1", "first hidden", false);
        AddNote("H2", "docked when hidden", false, true);
        // ishiddenmode 1 shows that the docked flag from AddNote was stored before the note was
        // hidden.
        QCOMPARE(PimoTest::ReadRow(*FStore, "H2")->ishiddenmode, 1);
        TFmNote* owner = OpenNote("N1", "owner");

        bool stayedOpen = false;
        QList<QStringList> left;
        // The handler drives the manager without a modal loop: it shows the dialog, selects H2 and
        // clicks Show. It records that the dialog stays open and that only H1 is still listed,
        // then clicks Close and returns the dialog's result.
        MsgBox::SetNextDialogHandler([&](QDialog* d) {
            auto* dlg = qobject_cast<TFmNoteManager*>(d);
            if (!dlg) return int(QDialog::Rejected);
            dlg->show();
            Select(dlg, "H2");
            QTest::mouseClick(dlg->ShowButton(), Qt::LeftButton);
            stayedOpen = dlg->isVisible();
            left = Rows(dlg);
            QTest::mouseClick(dlg->CloseButton(), Qt::LeftButton);
            return dlg->result();
        });
        owner->actNoteManagerExecute();

        QVERIFY(stayedOpen);
        QCOMPARE(left, (QList<QStringList>{{"first hidden", "2023-04-05 06:07:08", "H1"}}));
        TFmNote* shown = NoteWindow("H2");
        QVERIFY(shown);
        QVERIFY(shown->isVisible());
        // The restored note is no longer docked. It keeps the geometry, text and background index
        // 3 from AddNote.
        QVERIFY(!shown->IsHiddenMode());
        QCOMPARE(shown->geometry(), kPlace);
        QCOMPARE(shown->NoteText(), QString("docked when hidden"));
        QCOMPARE(shown->BgColorIndex(), 3);
        QVERIFY(!NoteWindow("H1"));
        QCOMPARE(ShowNote("H2"), 1);
        QCOMPARE(ShowNote("H1"), 0);

        // The next start opens it again and still leaves the other one hidden.
        TNoteStore restarted;
        QVERIFY(restarted.Open(DbPath(), false));
        QStringList visible;
        for (const TNoteRow& r : PimoTest::ReadVisible(restarted))
            visible << r.id;
        QCOMPARE(visible, (QStringList{"H2", "N1"}));
    }

    // What cannot be stored is not pretended: the note stays in the list,
    // hidden, and a note to be hidden stays on the desktop.
    void refusedWritesKeepTheState() {
        AddNote("H1", "hidden", false);
        TFmNote* shownNote = OpenNote("N1", "shown");
        // A 20 ms busy timeout makes writes against the locked database fail quickly instead of
        // waiting.
        FStore->SetBusyTimeout(20);
        sqlite3* other = nullptr;
        sqlite3_open(QFile::encodeName(DbPath()).constData(), &other);
        // BEGIN IMMEDIATE takes the write lock on a second connection, so every write from FStore
        // fails until the rollback.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

        TFmNoteManager dlg;
        Select(&dlg, "H1");
        // Show cannot store the change: the row stays in the list and no window opens.
        dlg.ShowButton()->click();
        QCOMPARE(Rows(&dlg).size(), 1);
        QVERIFY(!NoteWindow("H1"));

        MsgBox::SetNextAnswer(QMessageBox::Yes);
        // Hiding cannot store the change either: the window is not deleted and stays visible.
        shownNote->actHideOnThisComputerExecute();
        FlushDeletes();
        QVERIFY(NoteWindow("N1"));
        QVERIFY(NoteWindow("N1")->isVisible());

        // Once the lock is released, the stored shownote values prove that neither write got
        // through.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(ShowNote("H1"), 0);
        QCOMPARE(ShowNote("N1"), 1);
    }

    void managerTexts() {
        // Only these two captions are overridden; the title, the box title and the fixed 393x367
        // size come from the defaults and the dialog itself.
        QVERIFY(FLanguage->SetText("FmNoteManagerbtnShow_Caption", "Bring back"));
        QVERIFY(FLanguage->SetText("OthersbtnCancel_Caption", "Leave"));
        TFmNoteManager dlg;
        QCOMPARE(dlg.windowTitle(), QString("Note Manager"));
        QCOMPARE(dlg.HiddenNotesBox()->title(), QString("Hidden Notes"));
        QCOMPARE(dlg.ShowButton()->text(), QString("Bring back"));
        QCOMPARE(dlg.CloseButton()->text(), QString("Leave"));
        QCOMPARE(dlg.size(), QSize(393, 367));
        QVERIFY(dlg.windowFlags().testFlag(Qt::Tool));
        QVERIFY(dlg.List()->isHeaderHidden());
        QVERIFY(dlg.List()->isColumnHidden(TFmNoteManager::colId));
        QCOMPARE(dlg.List()->columnWidth(TFmNoteManager::colText), 240);
        QCOMPARE(dlg.List()->columnWidth(TFmNoteManager::colCTime), 120);
        QCOMPARE(dlg.List()->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(dlg.List()->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    // With hint 1, a ticked box turns the option off and the file is rewritten. An unticked box,
    // or hint 0, leaves it on and the file untouched. Without a data folder the option changes in
    // memory only, and the file keeps true.
    void hintOk_data() {
        QTest::addColumn<int>("hintId");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("withDataPath");
        QTest::addColumn<bool>("expectShowHint");
        QTest::newRow("ticked") << 1 << true << true << false;
        QTest::newRow("unticked") << 1 << false << true << true;
        QTest::newRow("other hint") << 0 << true << true << true;
        QTest::newRow("no data folder") << 1 << true << false << false;
    }
    void hintOk() {
        QFETCH(int, hintId);
        QFETCH(bool, ticked);
        QFETCH(bool, withDataPath);
        QFETCH(bool, expectShowHint);
        const QString configPath = FDir->filePath("config.ini");
        // The file is written first, so that its modification time can prove no rewrite happened
        // when nothing changed.
        FOptions->Set_GeneralShowHideNoteHint(true);
        QVERIFY(FOptions->SaveToFile(configPath));
        const QDateTime written = QFileInfo(configPath).lastModified();
        // Without a data folder nothing is written, not even beside the program.
        const QString oldCwd = QDir::currentPath();
        const QString cwd = FDir->filePath("cwd");
        QVERIFY(QDir().mkpath(cwd));
        // The working directory is switched to an empty folder, so any write to a relative path
        // would land there; the folder is checked empty at the end. The scope guard restores the
        // directory even when a check returns early.
        QVERIFY(QDir::setCurrent(cwd));
        auto restoreCwd = qScopeGuard([&] { QDir::setCurrent(oldCwd); });
        // init() sets DataPath again for the next test.
        if (!withDataPath) DataPath.clear();

        TFmHint dlg;
        dlg.HintID = hintId;
        // The dialog must be shown for the simulated mouse click to reach its button.
        dlg.show();
        dlg.DoNotShowBox()->setChecked(ticked);
        QTest::mouseClick(dlg.OKButton(), Qt::LeftButton);

        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(FOptions->GeneralShowHideNoteHint(), expectShowHint);
        TNoteOptions onDisk;
        onDisk.LoadFromFile(configPath);
        QCOMPARE(onDisk.GeneralShowHideNoteHint(), expectShowHint || !withDataPath);
        if (expectShowHint) QCOMPARE(QFileInfo(configPath).lastModified(), written);
        QVERIFY(QDir(cwd).isEmpty());
    }

    // Hint 1 shows the overridden hide-note text and hides Cancel. Hint 0 shows empty text and
    // keeps Cancel visible.
    void hintLooks_data() {
        QTest::addColumn<int>("hintId");
        QTest::newRow("docking hint") << 1;
        QTest::newRow("unknown hint") << 0;
    }
    void hintLooks() {
        QFETCH(int, hintId);
        QVERIFY(FLanguage->SetText("OthersbtnOK_Caption", "Got it"));
        QVERIFY(FLanguage->SetText("FmHintHideNoteHint", "Drag me to an edge."));
        TFmHint dlg;
        dlg.HintID = hintId;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Hint"));
        QCOMPARE(dlg.OKButton()->text(), QString("Got it"));
        QCOMPARE(dlg.CancelButton()->text(), QString("Cancel"));
        QCOMPARE(dlg.DoNotShowBox()->text(), QString("Do not show this alert again"));
        QCOMPARE(dlg.size(), QSize(507, 130));
        QVERIFY(dlg.HintText()->isReadOnly());
        QCOMPARE(dlg.HintText()->toPlainText(),
                 hintId == 1 ? QString("Drag me to an edge.") : QString());
        QCOMPARE(dlg.CancelButton()->isHidden(), hintId == 1);
    }

    // Cancel rejects the dialog. Even with the box ticked, the option stays on and no config file
    // is created.
    void hintCancelChangesNothing() {
        FOptions->Set_GeneralShowHideNoteHint(true);
        TFmHint dlg;
        dlg.show();
        dlg.DoNotShowBox()->setChecked(true);
        QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(FOptions->GeneralShowHideNoteHint());
        QVERIFY(!QFile::exists(FDir->filePath("config.ini")));
    }
};

PIMO_TEST_MAIN(TestHiddenNotes)
#include "test_hiddennotes.moc"
