/*
 * Builds the world a note window needs in tests. The constructor clears the globals and message
 * box hooks, opens a store and settings inside a temporary folder, loads the default texts, points
 * the globals at these members and sets the screen geometry. TFakeController is the main
 * controller: it records each call in public fields for tests to inspect and answers queries with
 * fixed values. The destructor works in reverse order and deletes the note windows while the
 * globals still point at this fixture's store.
 */
#pragma once
// A note window's world for tests: a store in a temporary folder, settings,
// texts, a fixed 1920 x 1080 screen, and a fake main controller.

#include "common/storeread.h"
#include "core/controller.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/noteoptions.h"
#include "core/notestore.h"
#include "core/screen.h"
#include "i18n/languageobject.h"
#include "notewin/fmnote.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

class TFakeController : public QObject, public IMainController {
public:
    // Every new note is placed at 10,10, whatever size is asked for.
    QPoint GetNewNotesPos(int, int) override { return {10, 10}; }
    void CreateNewNote(const QString& text) override { Created << text; }
    void GetNotesFromSrv() override { ++Downloads; }
    QObject* MainForm() override { return this; }
    void CloseMainForm() override { ++Closes; }
    void RunMainAction(TMainAction action) override { Actions << action; }
    void UploadNoteChanges(const QString& id, TUploadFields fields, bool announce) override {
        Uploads << TUpload{id, fields, announce};
    }
    void DeleteOnService(const QString& id) override { Deleted << id; }
    // The completion callback is kept instead of called, so a test decides when the refresh
    // finishes by calling PendingRefresh itself.
    void RefreshNote(const QString& id, QObject*, std::function<void()> done) override {
        Refreshed << id;
        PendingRefresh = std::move(done);
    }
    void CreateClientSock() override { ++SocketOpens; }
    void ShowUpdateHistory(QObject*, const QString& id) override { HistoryShown << id; }
    void CloseClientSock() override { ++SocketCloses; }
    // Stays null unless a test assigns Player.
    QMediaPlayer* SharedPlayer() override { return Player; }

    struct TUpload {
        QString Id;
        TUploadFields Fields;
        bool Announce;
    };
    QStringList Created;
    int Downloads = 0;
    int Closes = 0;
    QList<TMainAction> Actions;
    QList<TUpload> Uploads;
    QStringList Deleted;
    QStringList Refreshed;
    QStringList HistoryShown;
    std::function<void()> PendingRefresh;
    int SocketOpens = 0;
    int SocketCloses = 0;
    QMediaPlayer* Player = nullptr;
};

class TNoteFixture {
public:
    TNoteFixture() {
        ResetGlobals();
        MsgBox::ResetHooks();
        // The database and the ini file live in Dir, so each fixture starts from empty files that
        // vanish with it.
        Store.Open(Dir.filePath("orvalet.mdb"));
        Options.LoadFromFile(Dir.filePath("config.ini"));
        Options.Set_configLanguage("English");
        Language.LoadDefaults();
        NoteStore = &Store;
        NoteOptions = &Options;
        LanguageObject = &Language;
        MainController = &Controller;
        DataPath = Dir.path() + "/";
        Screen::SetGeometry(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040));
    }
    ~TNoteFixture() {
        DeleteAllNoteWindows();
        // Empty rectangles clear the geometry so no later test inherits this screen.
        Screen::SetGeometry(QRect(), QRect());
        MsgBox::ResetHooks();
        ResetGlobals();
    }

    // A stored note and its window, as the note loader opens it.
    TFmNote* Open(const QString& id, const QRect& g, const QString& text = "text",
                  bool docked = false, int edge = 0, QPoint tab = {}) {
        Store.InsertNewNote(id, g.x(), g.y(), QDateTime::currentDateTime());
        Store.SetRect(id, g.x(), g.y(), g.width(), g.height());
        // The stored row therefore starts with transparency 200 and font DejaVu Sans at size 9,
        // not bold. Tests compare against these as the values of an untouched row.
        TWindowState s{g.x(), g.y(), g.width(), g.height(), true, 200, 0, "DejaVu Sans", 9, false};
        Store.SaveNote(id, text, s, 0, false);
        if (docked) Store.SetEdgeTab(id, true, edge, tab.x(), tab.y());
        // The window is built from the row read back from the store, so it sees exactly what was
        // saved.
        return CreateNoteFromRow(*PimoTest::ReadRow(Store, id), true, true);
    }

    // Delivers pending deferred deletes, so windows closed with deleteLater are really destroyed
    // before a test checks.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Declared before Store, so it exists when the constructor uses its path and is destroyed
    // after everything stored in it.
    QTemporaryDir Dir;
    TNoteStore Store;
    TNoteOptions Options;
    TLanguageObject Language;
    TFakeController Controller;
};
