/*
 * Runs the note service's background work for the main form. Each step makes a sync worker thread
 * with the current service settings, registers it with Track and starts it. Track runs that step's
 * end handler on this object's thread when the thread finishes, then deletes the worker.
 * IsGettingNotes allows one download at a time, and each finished upload is followed by a download
 * unless a note is being edited. UploadOnClose talks to the service itself, chunk by chunk on a
 * local event loop, and StopAll aborts and waits for the tracked workers.
 */
#include "notesync.h"

#include "httpclient.h"
#include "servicereplies.h"
#include "servicerequests.h"
#include "syncworkers.h"

#include "core/broadcast.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "core/noteoptions.h"
#include "core/notestore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

TNoteSync::TNoteSync(QObject* mainForm, QObject* parent) : QObject(parent), FMainForm(mainForm) {
    // 600000 ms is ten minutes; each tick uploads every waiting note and asks for the push
    // announcement.
    tmrUpload.setInterval(600000);
    connect(&tmrUpload, &QTimer::timeout, this, &TNoteSync::tmrUploadTimer);
    // The settings' push server stands until OnOtherTaskTerminate learns one from the service.
    const TServiceSettings settings = Settings();
    FPushServerHost = settings.PushServerHost();
    FPushServerPort = settings.PushServerPort();
}

TNoteSync::~TNoteSync() {
    // Aborts the workers and waits up to 3000 ms for each before this object goes.
    StopAll(3000);
}

TServiceSettings TNoteSync::Settings() const {
    return NoteOptions ? NoteOptions->Service() : TServiceSettings();
}

void TNoteSync::Track(TSyncWorker* worker, std::function<void()> onTerminate) {
    // Workers deleted after their end handler ran leave null pointers here; dropping them keeps
    // the list from growing with each run.
    FWorkers.removeAll(nullptr);
    FWorkers << worker;
    // The end handler reads the worker's results; the worker goes after it.
    QPointer<TSyncWorker> guard(worker);
    connect(worker, &QThread::finished, this, [guard, onTerminate = std::move(onTerminate)] {
        if (!guard) return;
        if (onTerminate) onTerminate();
        guard->deleteLater();
    });
}

int TNoteSync::RunningWorkers() const {
    // A worker that has finished but is not yet deleted is not counted.
    int n = 0;
    for (const QPointer<TSyncWorker>& w : FWorkers)
        if (w && !w->isFinished()) ++n;
    return n;
}

void TNoteSync::Start() {
    tmrUpload.start();
    auto* worker = new TOtherTaskThread(Settings(), FMainForm);
    // AsyncServer is read in the end handler, after the thread has finished and before the worker
    // is deleted.
    Track(worker, [this, worker] { OnOtherTaskTerminate(worker->AsyncServer); });
    worker->start();
}

void TNoteSync::OnOtherTaskTerminate(const QString& asyncServer) {
    if (!asyncServer.isEmpty()) FPushServerHost = asyncServer;
    // Example: the service names no server and the settings' host is empty, so the default host is
    // used; a port of 0 likewise becomes the default port.
    if (FPushServerHost.isEmpty()) FPushServerHost = TServiceSettings::DefaultPushServerHost();
    if (FPushServerPort == 0) FPushServerPort = TServiceSettings::DefaultPushServerPort;
    emit ServiceInfoReady();
}

void TNoteSync::GetNotesFromSrv() {
    // Cleared only in OnGetNotesTerminate, so a call while a download runs sends no second
    // SYNCBEGIN.
    if (IsGettingNotes) return;
    IsGettingNotes = true;
    auto* worker = new TGetNoteThread(Settings(), FMainForm, DataPath);
    worker->OnGetNewNote = [this](const TNoteItem& item) { emit NewNote(item); };
    Track(worker, [this] { OnGetNotesTerminate(); });
    BroadcastToNotes(WM_NOTE_SYNCBEGIN);
    worker->start();
}

void TNoteSync::OnGetNotesTerminate() {
    IsGettingNotes = false;
    BroadcastToNotes(WM_NOTE_SYNCEND);
}

void TNoteSync::UploadNoteChanges(const QString& noteId, TUploadFields fields, bool sendAsyncCmd) {
    TNoteItem item;
    item.NoteID = noteId;
    auto* worker = new TUploadNoteThread(Settings(), FMainForm, item, fields);
    worker->SendAsyncCmd = sendAsyncCmd;
    // Copied when the worker is made, so SetUploadRetryDelay affects only later uploads.
    worker->RetryDelayMs = FRetryDelayMs;
    Track(worker, [this, worker] { OnUploadThreadTerminate(worker); });
    worker->start();
}

void TNoteSync::tmrUploadTimer() {
    UploadNoteChanges(QString(), TUploadFields(), true);
}

void TNoteSync::OnUploadThreadTerminate(TUploadNoteThread* sender) {
    // Announced only when something was uploaded and the caller asked for it; a timer run gives an
    // empty id.
    if (sender->UploadCount > 0 && sender->SendAsyncCmd)
        emit UploadAnnounced(sender->Noteitem().NoteID);
    // Changes made elsewhere come in after each upload, but not while a note is being edited.
    if (!IsEditingNote) GetNotesFromSrv();
}

void TNoteSync::DeleteOnService(const QString& noteId) {
    // Remembered first, so that a download cannot bring the note back
    // before the service has heard of the deletion.
    if (NoteStore) NoteStore->RememberDeletion(noteId);
    auto* worker = new TDelNoteThread(Settings(), FMainForm, noteId);
    Track(worker, {});
    worker->start();
}

void TNoteSync::RefreshNote(const QString& noteId, QObject* context, std::function<void()> done) {
    auto* worker = new TGetSingleNoteThread(Settings(), FMainForm, noteId, DataPath);
    QPointer<QObject> target(context);
    // Tells "no context given" (done always runs) from "context given and since destroyed" (done
    // skipped); the guard alone is null in both cases.
    const bool withContext = context != nullptr;
    Track(worker, [target, withContext, done = std::move(done)] {
        // Nothing reaches a window that has gone meanwhile.
        if (done && (!withContext || target)) done();
    });
    worker->start();
}

bool TNoteSync::UploadOnClose(int deadlineMs) {
    QElapsedTimer clock;
    clock.start();
    // The clock already runs, so this wait counts against deadlineMs; events are handled so upload
    // end handlers can run.
    while (UploadThreadCount.load() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    if (!NoteStore || !NoteOptions) return true;
    const TQueryResult rows = NoteStore->SelectUploadRows(QString(), false);
    // A failed query returns false; an empty result returns true.
    if (!rows.Open || rows.Rows.isEmpty()) return rows.Open;
    THttpClient client(Settings());
    // A failing chunk stops the loop: earlier chunks stay marked sent, later ones stay waiting.
    for (const TQueryResult& chunk : UploadChunks(rows)) {
        QString xml;
        NotesToXml(chunk, xml);
        THttpRequest request =
            BuildUploadOnCloseRequest(Settings(), CredentialsSnapshot(*NoteOptions), xml);
        // The whole close waits at most this long for a service that never answers.
        const qint64 left = deadlineMs - clock.elapsed();
        // Example: deadlineMs 5000 with 4200 ms spent leaves 800 ms for this chunk; at 5000 or
        // more nothing goes out.
        if (left <= 0) return false;
        request.DeadlineMs = int(left);
        QEventLoop loop;
        THttpReply reply;
        // The lambda holds reply and loop by reference; both outlive it because exec() returns
        // only after quit.
        client.Start(request, &loop, [&](const THttpReply& r) {
            reply = r;
            loop.quit();
        });
        loop.exec();
        if (!reply.Ok() || ReadUploadReply(reply) != TUploadResult::Stored) return false;
        int marked = 0;
        // A chunk that cannot be marked sent ends the close as failed.
        if (!NoteStore->MarkSentCommitted(chunk, marked)) return false;
    }
    return true;
}

void TNoteSync::StopAll(int waitMs) {
    tmrUpload.stop();
    // All are aborted before any wait, so they wind down together rather than one after another.
    for (const QPointer<TSyncWorker>& w : FWorkers)
        if (w) w->Abort();
    for (const QPointer<TSyncWorker>& w : FWorkers)
        if (w) w->WaitFor(waitMs);
    FWorkers.removeAll(nullptr);
}
