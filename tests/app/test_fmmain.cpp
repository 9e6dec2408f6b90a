#include "common/storeread.h"
#include "common/testmain.h"

#include "app/fmmain.h"
#include "app/fmoptions.h"
#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/screen.h"
#include "notewin/fmnote.h"

#include <QThread>
#include <sqlite3.h>

namespace {

QList<TFmNote*> Notes() {
    QList<TFmNote*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* n = qobject_cast<TFmNote*>(w)) out << n;
    return out;
}

QString DataFolder() {
    return qEnvironmentVariable("XDG_DATA_HOME") + "/Pimo/Note/";
}

// Another program holding the store: a connection of its own with an
// exclusive lock, which keeps even readers out.
class TForeignLock {
public:
    explicit TForeignLock(const QString& path) {
        sqlite3_open(QFile::encodeName(path).constData(), &FDb);
        sqlite3_exec(FDb, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr,
                     nullptr);
        // The exclusive lock is taken by the first write.
        sqlite3_exec(FDb, "CREATE TABLE IF NOT EXISTS foreign_lock (x)", nullptr, nullptr, nullptr);
    }
    ~TForeignLock() { Release(); }
    void Release() {
        if (!FDb) return;
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(FDb);
        FDb = nullptr;
    }

private:
    sqlite3* FDb = nullptr;
};

int CountRows(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM notes", -1, &st, nullptr);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

} // namespace

class TestFmMain : public QObject {
    Q_OBJECT
    std::unique_ptr<TFmMain> M;

    void Start() {
        M = std::make_unique<TFmMain>();
        QVERIFY(M->FormCreate());
        M->tmrLoadNotesTimer();
    }
    void Restart() {
        M.reset();
        Start();
    }

private slots:
    void init() {
        QDir(DataFolder()).removeRecursively();
        ResetGlobals();
        MsgBox::ResetHooks();
        Screen::SetGeometry(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080));
    }
    void cleanup() {
        M.reset();
        Screen::SetGeometry(QRect(), QRect());
    }

    // The updater runs only where it has its settings: elsewhere it would
    // only tell the user, at every start, that they are missing.
    void updaterNeedsItsSettings() {
        Start();
        QTemporaryDir app;
        const QString ran = app.filePath("ran");
        QFile script(app.filePath("update"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QString("#!/bin/sh\necho \"$1\" > '%1'\n").arg(ran).toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        AppPath = app.path() + "/";
        M->tmrAppUpdateTimer();
        QTest::qWait(500);
        QVERIFY(!QFile::exists(ran));
        QFile ini(app.filePath("update.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.close();
        M->tmrAppUpdateTimer();
        QTRY_VERIFY(QFile::exists(ran));
        QFile out(ran);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll().trimmed(), QByteArray("Pimo Note"));
    }

    void firstStartShowsOneHintNote() {
        Start();
        QCOMPARE(DataPath, DataFolder());
        const auto notes = Notes();
        QCOMPARE(notes.size(), 1);
        TFmNote* n = notes.first();
        // Top 10, left ((W - 230) div 10) x 10.
        QCOMPARE(n->geometry(), QRect(1690, 10, 220, 100));
        QVERIFY(n->isVisible());
        // No language file beside the tests: the texts are the defaults.
        QCOMPARE(n->NoteText(), QString("Double Click To Edit Note. Right Click To Add New Note."));
        QCOMPARE(M->actClose->text(), QString("Exit"));
        TNoteRow row = *PimoTest::ReadRow(*NoteStore, n->NoteId);
        QCOMPARE(row.mynote, QString());
        QCOMPARE(row.showaslist, 2);
        QCOMPARE(n->ShowAsList(), 2);
        QVERIFY(NoteStore->SelectUploadRows().Rows.isEmpty()); // nothing to upload yet
        QCOMPARE(NoteOptions->configPcID().size(), 36);
    }

    // Without a tray (the headless screen has none) the first start says once
    // where New Note and Exit are; the note's menu carries both.
    void noTrayIsSaidOnce() {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        Start();
        QCOMPARE(MsgBox::LastText(), LanguageObject->DesktopnoTrayHint());
        TNoteOptions saved;
        saved.LoadFromFile(DataPath + "config.ini");
        QVERIFY(!saved.GeneralShowNoTrayHint());
        MsgBox::ResetHooks();
        Restart();
        QCOMPARE(MsgBox::LastText(), QString());
        TFmNote* n = Notes().first();
        QStringList captions;
        for (QAction* a : n->PopupMenu()->actions())
            captions << a->text();
        QVERIFY(captions.contains("Add Note"));
        QCOMPARE(captions.last(), QString("Exit"));
        n->actAddNewNoteExecute();
        QCOMPARE(Notes().size(), 2);
    }

    void newNotesFillTheColumnDownwards() {
        Start();
        M->actNewNoteExecute();
        M->actNewNoteExecute();
        QList<QPoint> places;
        for (TFmNote* n : Notes())
            places << n->pos();
        std::sort(places.begin(), places.end(),
                  [](const QPoint& a, const QPoint& b) { return a.y() < b.y(); });
        QCOMPARE(places, (QList<QPoint>{{1690, 10}, {1690, 110}, {1690, 210}}));
    }

    void placementSearch() {
        Start();
        // A full column moves the search one step left; hidden windows do not count.
        TFmNote* first = Notes().first();
        first->setGeometry(1600, 0, 320, 1080);
        QCOMPARE(M->GetNewNotesPos(220, 100), QPoint(1380, 10)); // touching is not overlapping
        first->hide();
        QCOMPARE(M->GetNewNotesPos(220, 100), QPoint(1690, 10));
        // No room at all: the first answer stands.
        first->show();
        first->setGeometry(0, 0, 1920, 1080);
        QCOMPARE(M->GetNewNotesPos(220, 100), QPoint(1690, 10));
        QCOMPARE(M->GetNewNotesPos(2000, 100), QPoint(-90, 10));
    }

    void notesOnDeskToggle() {
        Start();
        M->actNewNoteExecute();
        NoteOptions->Set_GeneralShowNotesOnDesk(false);
        NoteOptions->SaveToFile(DataPath + "config.ini");
        Restart();
        QCOMPARE(Notes().size(), 2);
        for (TFmNote* n : Notes())
            QVERIFY(!n->isVisible());
        QVERIFY(!M->actShowNotesOnDesk->isChecked());
        M->actShowNotesOnDeskExecute();
        for (TFmNote* n : Notes())
            QVERIFY(n->isVisible());
        QVERIFY(NoteOptions->GeneralShowNotesOnDesk());
        TNoteOptions saved;
        saved.LoadFromFile(DataPath + "config.ini");
        QVERIFY(saved.GeneralShowNotesOnDesk());
        M->actShowNotesOnDeskExecute();
        for (TFmNote* n : Notes())
            QVERIFY(!n->isVisible());
    }

    void dockedNoteLoadsAsTab() {
        Start();
        const QString id = Notes().first()->NoteId;
        NoteStore->SetEdgeTab(id, true, 1, 700, 0);
        Restart();
        TFmNote* n = Notes().first();
        QVERIFY(n->IsHiddenMode());
        QCOMPARE(n->geometry(), QRect(700, 0, 60, 16));
    }

    void optionsFromTheTray() {
        Start();
        QString opened;
        MsgBox::SetNextDialogHandler([&](QDialog* d) {
            if (qobject_cast<TFmOptions*>(d)) opened = d->windowTitle();
            return int(QDialog::Rejected);
        });
        M->actOptions->trigger();
        QCOMPARE(opened, QString("Options"));
    }

    void trayMenuFollowsTheAccount() {
        Start();
        M->pmTrayPopup();
        QVERIFY(M->actLogin->isVisible());
        QVERIFY(M->actRegister->isVisible());
        QVERIFY(!M->actLogout->isVisible());
        NoteOptions->SetAccount({"12", "me", ""});
        M->pmTrayPopup();
        QVERIFY(!M->actLogin->isVisible());
        QVERIFY(M->actLogout->isVisible());
        // Dialogs that do not exist yet are offered disabled, not pretended;
        // Options has its dialog.
        QVERIFY(M->actOptions->isEnabled());
        QVERIFY(M->actNewNote->isEnabled());
    }

    void closeStoresEveryNoteAndWaitsForUploads() {
        Start();
        TFmNote* n = Notes().first();
        const QString id = n->NoteId;
        n->setGeometry(500, 400, 300, 150);
        n->hide(); // hidden notes are stored too
        // An upload still running: the close waits for it.
        UploadThreadCount = 1;
        QThread* uploader = QThread::create([] {
            QThread::msleep(300);
            UploadThreadCount = 0;
        });
        uploader->start();
        QElapsedTimer t;
        t.start();
        M->actCloseExecute();
        QVERIFY(t.elapsed() >= 250);
        QVERIFY(uploader->wait(5000));
        delete uploader;
        TNoteRow row = *PimoTest::ReadRow(*NoteStore, id);
        QCOMPARE(QRect(row.form_x, row.form_y, row.form_w, row.form_h), QRect(500, 400, 300, 150));
        QVERIFY(QFile::exists(DataPath + "config.ini"));
    }

    // Held by another program at start: said once, nothing written, and the
    // notes come as soon as it lets go.
    void lockedStoreIsWaitedFor() {
        Start();
        M->actNewNoteExecute(); // two notes in all
        M.reset();
        const QString db = DataFolder() + "orvalet.mdb";
        TForeignLock lock(db);
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        M = std::make_unique<TFmMain>();
        M->Store().SetBusyTimeout(50);
        QVERIFY(M->FormCreate());
        M->tmrLoadNotesTimer(); // does nothing while the store cannot be opened
        QCOMPARE(MsgBox::PendingAnswers(), 0);
        QCOMPARE(MsgBox::LastText(), QString("Another program is using the note store. Pimo Note "
                                             "will show your notes as soon as it is free."));
        QVERIFY(Notes().isEmpty());
        QVERIFY(M->StoreRetryActive());
        M->tmrStoreRetryTimer(); // still held: quietly again
        QVERIFY(Notes().isEmpty());
        lock.Release();
        M->tmrStoreRetryTimer();
        QVERIFY2(Notes().size() == 2, qPrintable(M->Store().LastError()));
        QVERIFY(!M->StoreRetryActive());
        QCOMPARE(CountRows(db), 2); // no blank note was added
    }

    // A damaged store: what can be read is shown, the failure is told, and
    // nothing is written on the strength of the failed read.
    void damagedStoreIsNotTakenForFewerNotes() {
        Start();
        const QString first = Notes().first()->NoteId;
        {
            TStoreBatch batch(NoteStore);
            for (int i = 0; i < 40; ++i) {
                const QString id = QString("N%1").arg(i, 2, 10, QLatin1Char('0'));
                QVERIFY(NoteStore->InsertNewNote(id, 10 * i, 10, QDateTime::currentDateTime()));
                TWindowState st{10 * i, 10, 220, 100, true, 160, 0, "Tahoma", 9, false};
                QVERIFY(NoteStore->SaveNote(id, QString(3000, QLatin1Char('a' + i % 26)), st, 0,
                                            false));
            }
            QVERIFY(NoteStore->DeleteNote(first));
            QVERIFY(batch.End());
        }
        M.reset();
        const QString db = DataFolder() + "orvalet.mdb";
        {
            sqlite3* h = nullptr;
            sqlite3_open(QFile::encodeName(db).constData(), &h);
            sqlite3_exec(h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
            sqlite3_close(h);
            QFile f(db);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(f.size() / 2);
            f.write(QByteArray(8192, '\x5A'));
        }
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        M = std::make_unique<TFmMain>();
        QVERIFY(M->FormCreate());
        M->tmrLoadNotesTimer();
        QTRY_COMPARE(MsgBox::PendingAnswers(), 0);
        QVERIFY2(MsgBox::LastText().startsWith("Pimo Note could not read all of your notes"),
                 qPrintable(MsgBox::LastText()));
        QVERIFY(Notes().size() < 40);
        for (TFmNote* n : Notes())
            QVERIFY(n->NoteId.startsWith("N")); // no blank note was made
    }

    // Writes refused: the user hears once, not once per note; the close
    // sequence waits for the lock once and says so itself.
    void failedWritesAreToldOnce() {
        Start();
        M->actNewNoteExecute();
        M->actNewNoteExecute();
        M->Store().SetBusyTimeout(50);
        sqlite3* other = nullptr;
        sqlite3_open(QFile::encodeName(DataFolder() + "orvalet.mdb").constData(), &other);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        for (TFmNote* n : Notes())
            SendNoteMessage(n, WM_NOTE_SAVESTATE);
        QTRY_COMPARE(MsgBox::PendingAnswers(), 1);
        QTest::qWait(50);
        QCOMPARE(MsgBox::PendingAnswers(), 1); // one box for three failed writes
        QVERIFY(MsgBox::LastText().startsWith("Pimo Note could not save changes to your notes"));
        M->actCloseExecute();
        QCOMPARE(MsgBox::PendingAnswers(), 0); // the close told it once more, itself
        QVERIFY(MsgBox::LastText().startsWith("Pimo Note could not save changes to your notes"));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }

    void settingsThatCannotBeSavedAreTold() {
        // config.ini cannot be written (here: a folder stands in its place),
        // so the new installation id is not kept: the user is told.
        QDir().mkpath(DataFolder() + "config.ini");
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        M = std::make_unique<TFmMain>();
        QVERIFY(M->FormCreate());
        QVERIFY2(MsgBox::LastText().startsWith("Pimo Note could not save its settings"),
                 qPrintable(MsgBox::LastText()));
        QCOMPARE(NoteOptions->configPcID().size(), 36); // used for this run all the same
    }

    void storeFailureKeepsTheTray() {
        QDir().mkpath(DataFolder());
        QFile junk(DataFolder() + "orvalet.mdb");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'z'));
        junk.close();
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        M = std::make_unique<TFmMain>();
        QVERIFY(!M->FormCreate());
        QCOMPARE(MsgBox::LastTitle(), QString("Error"));
        QVERIFY(!MsgBox::LastText().isEmpty());
        QVERIFY(!NoteStore);
        QVERIFY(M->actClose->isEnabled());
        QVERIFY(!M->actNewNote->isEnabled());
        QCOMPARE(M->actClose->text(), QString("Exit"));
        M->actNewNoteExecute(); // nothing to write into: no crash, no window
        QVERIFY(Notes().isEmpty());
    }
};

PIMO_TEST_MAIN(TestFmMain)
#include "test_fmmain.moc"
