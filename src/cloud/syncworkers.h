#pragma once
// The one-shot workers that keep the note store and the note service in
// step. Each is made with its inputs, started once, and ends by itself; its
// end handler runs on the user-interface thread (connect to `finished`).
// Workers never touch windows: they reach the user-interface thread only by
// synchronous window messages and the synchronous events below.
//
// Every worker reads the account afresh for each request and works on the
// program's one store. Abort() (from the user-interface thread) ends a worker
// at its next chance: a running request is cut off and a wait is cut short.

#include "core/notetypes.h"
#include "core/queryresult.h"
#include "core/servicesettings.h"
#include "core/workerthread.h"

#include <QMutex>
#include <QPointer>
#include <QString>
#include <atomic>

class THttpClient;
struct THttpReply;
struct THttpRequest;

// The rows of an upload split into requests of a size a service takes.
QVector<TQueryResult> UploadChunks(const TQueryResult& rows);

class TSyncWorker : public TWorkerThread {
    Q_OBJECT
public:
    TSyncWorker(const TServiceSettings& settings, QObject* mainForm);
    // Ends the worker at its next chance (user-interface thread).
    void Abort();
    bool Aborted() const { return FAborted.load(); }

protected:
    void run() final;
    // The work proper, on the worker's thread.
    virtual void Execute() = 0;
    // One request on the worker's own client; an aborted worker makes none.
    THttpReply Request(const THttpRequest& request);
    // Waits, or less when aborted; false when aborted.
    bool Sleep(int ms);
    // Tells the main form that the service refused the stored account and
    // waits until it has dealt with it (the sign-in dialog).
    void LoginFailed();
    // Deletions made here that the service may not have heard of yet are
    // sent again; a download forgets them once the service lists them gone.
    void SendPendingDeletions();

    const TServiceSettings FSettings;

private:
    QPointer<QObject> FMainForm;
    std::atomic<bool> FAborted{false};
    QMutex FClientLock;
    THttpClient* FClient = nullptr;
};

// Sends the changed notes: one note, or every note waiting (empty id). The
// all-notes upload also retries the deletions the service has yet to hear of.
class TUploadNoteThread : public TSyncWorker {
    Q_OBJECT
public:
    TUploadNoteThread(const TServiceSettings& settings, QObject* mainForm, const TNoteItem& nItem,
                      TUploadFields upFields);
    bool SendAsyncCmd = true;
    const TNoteItem& Noteitem() const { return FNoteIteM; }
    // 0 until the service took the upload, then the number of notes sent.
    int UploadCount = 0;
    // Time between attempts after an answer that was neither "0" nor "-2".
    int RetryDelayMs = 10000;
    static constexpr int Attempts = 6;

protected:
    void Execute() override;

private:
    // One request of the upload, with its attempts; true when it was taken.
    bool SendChunk(const TQueryResult& rows);
    TNoteItem FNoteIteM;
    TUploadFields FUploadFields;
};

// Deletes one note on the service; the answer is not read.
class TDelNoteThread : public TSyncWorker {
    Q_OBJECT
public:
    TDelNoteThread(const TServiceSettings& settings, QObject* mainForm, const QString& noteId);

protected:
    void Execute() override;

private:
    QString FNoteID;
};

// Downloads every note, merges them into the store, tells the windows, and
// fetches the attachments.
class TGetNoteThread : public TSyncWorker {
    Q_OBJECT
public:
    TGetNoteThread(const TServiceSettings& settings, QObject* mainForm, const QString& dataPath);
    // Raised on the user-interface thread for each note new to this
    // installation; the worker waits until it returns.
    GetNewNoteEvent OnGetNewNote;

protected:
    void Execute() override;

private:
    void FetchAttachments(const QVector<TAudioDLItem>& queue);
    QString FDataPath;
    TNoteItem FNoteItem;
};

// Refreshes one note before it is edited.
class TGetSingleNoteThread : public TSyncWorker {
    Q_OBJECT
public:
    TGetSingleNoteThread(const TServiceSettings& settings, QObject* mainForm, const QString& noteId,
                         const QString& dataPath);
    GetNewNoteEvent OnGetNoteInfo;
    const TNoteItem& NoteItem() const { return FNoteItem; }

protected:
    void Execute() override;

private:
    QString FNoteID;
    QString FDataPath;
    TNoteItem FNoteItem;
};

// Fetches the service information that names the push server.
class TOtherTaskThread : public TSyncWorker {
    Q_OBJECT
public:
    TOtherTaskThread(const TServiceSettings& settings, QObject* mainForm);
    // The push server the service named; empty when it named none.
    QString AsyncServer;

protected:
    void Execute() override;
};
