#include "common/testmain.h"

#include "core/app/fmmain.h"
#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/screen.h"
#include "notewin/fmnote.h"

#include <QThread>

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
        TNoteRow row = *NoteStore->ReadNote(n->NoteId);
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
        // Dialogs that do not exist yet are offered disabled, not pretended.
        QVERIFY(!M->actOptions->isEnabled());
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
        TNoteRow row = *NoteStore->ReadNote(id);
        QCOMPARE(QRect(row.form_x, row.form_y, row.form_w, row.form_h), QRect(500, 400, 300, 150));
        QVERIFY(QFile::exists(DataPath + "config.ini"));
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
