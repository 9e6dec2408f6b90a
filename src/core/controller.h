#pragma once
// What the note windows and dialogs ask of the main controller. The program's
// TFmMain implements it; tests plug in a small fake.

#include <QPoint>
#include <QString>
#include <functional>

#include "notetypes.h"

class QObject;
class QMediaPlayer;

// The main form's own commands that windows offer too (a note's menu).
enum class TMainAction { Login, Register, Logout, UserInfo, Options, About, Feedback };

class IMainController {
public:
    virtual ~IMainController() = default;
    // Free place for a new note of the given size (the placement search).
    virtual QPoint GetNewNotesPos(int newWidth, int newHeight) = 0;
    // Makes a new note row and opens its window.
    virtual void CreateNewNote(const QString& initText) = 0;
    // Starts the download of all notes from the service.
    virtual void GetNotesFromSrv() = 0;
    // The object that receives messages addressed to the main form.
    virtual QObject* MainForm() = 0;
    // Closes the main form: the close sequence runs and the program ends.
    virtual void CloseMainForm() = 0;
    // Runs one of the main form's commands (opens its dialog).
    virtual void RunMainAction(TMainAction action) = 0;

    // --- the note service
    // A note window committed a change to its row (stored with `commited`
    // 0): it is uploaded with this field set; `sendAsyncCmd` announces it
    // on the push channel once the service took it.
    virtual void UploadNoteChanges(const QString& noteId, TUploadFields fields,
                                   bool sendAsyncCmd) = 0;
    // The note's row and window are gone: the service deletes it too.
    virtual void DeleteOnService(const QString& noteId) = 0;
    // Refreshes one note from the service before it is edited. `done` runs
    // on the user-interface thread when the refresh has ended, however it
    // ended, unless `context` is gone by then.
    virtual void RefreshNote(const QString& noteId, QObject* context,
                             std::function<void()> done) = 0;
    // The push channel: connect and log in, and close.
    virtual void CreateClientSock() = 0;
    virtual void CloseClientSock() = 0;

    // The note's history of changes on the service, in a page window owned
    // by `note`.
    virtual void ShowUpdateHistory(QObject* note, const QString& noteId) {
        (void)note;
        (void)noteId;
    }

    // The one player for the recordings of audio notes (one plays at a time).
    virtual QMediaPlayer* SharedPlayer() = 0;
};
