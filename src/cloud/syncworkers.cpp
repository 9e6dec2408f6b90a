#include "syncworkers.h"

#include "attachments.h"
#include "httpclient.h"
#include "servicereplies.h"
#include "servicerequests.h"

#include "core/broadcast.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "core/noteoptions.h"
#include "core/notestore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>

namespace {

TServiceCredentials Credentials() {
    return NoteOptions ? CredentialsSnapshot(*NoteOptions) : TServiceCredentials();
}

// The upload body: the notes XML as UTF-8, put through UrlEncode.
QString UploadXml(const TQueryResult& rows) {
    QString xml;
    NotesToXml(rows, xml);
    return xml;
}

} // namespace

// ---- the common part

TSyncWorker::TSyncWorker(const TServiceSettings& settings, QObject* mainForm)
    : FSettings(settings), FMainForm(mainForm) {}

void TSyncWorker::Abort() {
    FAborted = true;
    QMutexLocker l(&FClientLock);
    // The client lives on the worker's thread, inside its event loop.
    if (FClient) QMetaObject::invokeMethod(FClient, &THttpClient::AbortAll, Qt::QueuedConnection);
}

void TSyncWorker::run() {
    THttpClient client(FSettings);
    {
        QMutexLocker l(&FClientLock);
        FClient = &client;
    }
    if (!Aborted()) Execute();
    QMutexLocker l(&FClientLock);
    FClient = nullptr;
}

THttpReply TSyncWorker::Request(const THttpRequest& request) {
    if (Aborted()) {
        THttpReply reply;
        reply.Error = THttpError::Aborted;
        return reply;
    }
    THttpClient* client;
    {
        QMutexLocker l(&FClientLock);
        client = FClient;
    }
    return client->Execute(request);
}

bool TSyncWorker::Sleep(int ms) {
    QElapsedTimer t;
    t.start();
    while (!Aborted() && t.elapsed() < ms)
        QThread::msleep(qMin<qint64>(50, ms - t.elapsed()));
    return !Aborted();
}

void TSyncWorker::LoginFailed() {
    if (FMainForm) SendNoteMessage(FMainForm, WM_LOGINFAILED);
}

void TSyncWorker::SendPendingDeletions() {
    QStringList ids;
    if (!NoteStore || !NoteStore->PendingDeletions(ids)) return;
    for (const QString& id : ids)
        if (!Aborted()) Request(BuildDeleteNoteRequest(FSettings, Credentials(), id));
}

// ---- upload

TUploadNoteThread::TUploadNoteThread(const TServiceSettings& settings, QObject* mainForm,
                                     const TNoteItem& nItem, TUploadFields upFields)
    : TSyncWorker(settings, mainForm), FNoteIteM(nItem), FUploadFields(upFields) {}

// Rows of an upload in requests of at most about this many bytes of XML: a
// service caps the size of a request, and thousands of waiting notes (the
// first sign-in of a long-used installation) must still go up.
constexpr qsizetype kUploadChunkBytes = 2 * 1024 * 1024;

QVector<TQueryResult> UploadChunks(const TQueryResult& rows) {
    QVector<TQueryResult> chunks;
    TQueryResult chunk;
    chunk.Open = true;
    chunk.Columns = rows.Columns;
    qsizetype bytes = 0;
    for (const QVector<QVariant>& row : rows.Rows) {
        qsizetype size = 64;
        for (const QVariant& v : row)
            size += v.toString().size() * 3 + 16; // encoded twice on the wire
        if (!chunk.Rows.isEmpty() && bytes + size > kUploadChunkBytes) {
            chunks << chunk;
            chunk.Rows.clear();
            bytes = 0;
        }
        chunk.Rows << row;
        bytes += size;
    }
    if (!chunk.Rows.isEmpty()) chunks << chunk;
    return chunks;
}

void TUploadNoteThread::Execute() {
    ++UploadThreadCount;
    struct TCountDown {
        ~TCountDown() { --UploadThreadCount; }
    } countDown;
    if (Credentials().UserID.isEmpty() || !NoteStore) return;
    if (FNoteIteM.NoteID.isEmpty()) SendPendingDeletions();
    const TQueryResult rows = NoteStore->SelectUploadRows(
        FNoteIteM.NoteID.isEmpty() ? QString() : FNoteIteM.NoteID, true);
    if (!rows.Open || rows.Rows.isEmpty()) return;
    for (const TQueryResult& chunk : UploadChunks(rows)) {
        if (!SendChunk(chunk)) return; // the rest waits for the next upload
        UploadCount += int(chunk.Rows.size());
    }
}

bool TUploadNoteThread::SendChunk(const TQueryResult& rows) {
    const QString xml = UploadXml(rows);
    for (int attempt = 0; attempt < Attempts && !Aborted(); ++attempt) {
        const THttpReply reply =
            Request(BuildUploadNotesRequest(FSettings, Credentials(), FUploadFields, xml));
        if (!reply.Ok()) continue; // a failed request: the next attempt at once
        switch (ReadUploadReply(reply)) {
        case TUploadResult::Stored: {
            int marked = 0;
            NoteStore->MarkSentCommitted(rows, marked);
            return true;
        }
        case TUploadResult::CredentialsRefused:
            LoginFailed(); // then again, with whatever account is configured now
            break;
        case TUploadResult::Failed:
            Sleep(RetryDelayMs);
            break;
        }
    }
    return false;
}

// ---- deletion

TDelNoteThread::TDelNoteThread(const TServiceSettings& settings, QObject* mainForm,
                               const QString& noteId)
    : TSyncWorker(settings, mainForm), FNoteID(noteId) {}

void TDelNoteThread::Execute() {
    const TServiceCredentials credentials = Credentials();
    if (credentials.UserID.isEmpty()) return;
    Request(BuildDeleteNoteRequest(FSettings, credentials, FNoteID));
}

// ---- full download

TGetNoteThread::TGetNoteThread(const TServiceSettings& settings, QObject* mainForm,
                               const QString& dataPath)
    : TSyncWorker(settings, mainForm), FDataPath(dataPath) {}

void TGetNoteThread::Execute() {
    QVector<TAudioDLItem> queue;
    const TServiceCredentials credentials = Credentials();
    if (!credentials.UserID.isEmpty() && NoteStore) {
        // So that a note deleted here is gone on the service before the
        // download would list it again.
        SendPendingDeletions();
        const quint64 asked = NoteStore->UploadStamp();
        const TNotesReply notes =
            ReadNotesReply(Request(BuildGetNotesRequest(FSettings, credentials)));
        if (notes.CredentialsRefused) {
            LoginFailed();
        } else if (!notes.Failed && !notes.Notes.isEmpty() && !Aborted()) {
            const QString dataPath = FDataPath;
            TMergeOutcome merged;
            const bool stored = NoteStore->MergeDownload(
                notes.Notes, Clock::Now(),
                [&dataPath](const TNoteItem& item) {
                    const QString path = AttachmentPath(dataPath, item.NoteID, item.NoteType);
                    return !path.isEmpty() && QFileInfo::exists(path);
                },
                merged, asked);
            if (stored) {
                // A window whose row is gone starts its delete countdown.
                if (!merged.Removed.isEmpty()) BroadcastToNotes(WM_NOTE_CHECKDELETED);
                for (const TNoteItem& item : merged.NewNotes) {
                    FNoteItem = item;
                    if (OnGetNewNote) RunOnUserInterfaceThread([&] { OnGetNewNote(FNoteItem); });
                }
                if (merged.TextChanged) BroadcastToNotes(WM_NOTE_RELOAD);
                queue = merged.Attachments;
            }
        }
    }
    // The attachment folders exist even when nobody is signed in.
    for (const char* folder : {"handnote", "audio"}) {
        const QString path = FDataPath + QLatin1String(folder);
        if (QDir().mkpath(path))
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
    }
    FetchAttachments(queue);
}

void TGetNoteThread::FetchAttachments(const QVector<TAudioDLItem>& queue) {
    // From the last queued to the first; a failure ends the work on that item only.
    for (auto it = queue.crbegin(); it != queue.crend() && !Aborted(); ++it) {
        // An id that may not become a file name is skipped.
        const QString path = AttachmentPath(FDataPath, it->NoteId, it->NoteType);
        if (path.isEmpty()) continue;
        TVerifiedFileWriter file(path);
        if (!file.open()) continue;
        THttpRequest request =
            BuildAttachmentRequest(FSettings, Credentials(), it->NoteId, it->NoteType);
        request.Sink = &file;
        // A download whose digest differs never replaces the file: the row
        // keeps the service's digest, so the next download tries again.
        if (Request(request).Ok())
            file.CommitIfDigest(it->ServerMd5);
        else
            file.Discard();
    }
}

// ---- refresh before editing

TGetSingleNoteThread::TGetSingleNoteThread(const TServiceSettings& settings, QObject* mainForm,
                                           const QString& noteId, const QString& dataPath)
    : TSyncWorker(settings, mainForm), FNoteID(noteId), FDataPath(dataPath) {}

void TGetSingleNoteThread::Execute() {
    const TServiceCredentials credentials = Credentials();
    if (credentials.UserID.isEmpty() || !NoteStore) return;
    const quint64 asked = NoteStore->UploadStamp();
    const TNotesReply notes =
        ReadNotesReply(Request(BuildGetSingleNoteRequest(FSettings, credentials, FNoteID)));
    if (notes.Failed) return;
    for (const TNoteItem& item : notes.Notes) {
        bool updated = false;
        // A row with changes not yet uploaded keeps them.
        NoteStore->RefreshFromService(item, updated, asked);
        FNoteItem = item;
        if (item.NoteType == 1) {
            const QString path = AttachmentPath(FDataPath, item.NoteID, 1);
            if (!path.isEmpty() &&
                !(QFileInfo::exists(path) && AttachmentDigest(path) == item.VoiceMd5)) {
                QDir().mkpath(QFileInfo(path).absolutePath());
                TVerifiedFileWriter file(path);
                if (file.open()) {
                    THttpRequest request =
                        BuildSingleNoteAttachmentRequest(FSettings, Credentials(), item.NoteID);
                    request.Sink = &file;
                    if (Request(request).Ok())
                        file.CommitIfDigest(item.VoiceMd5);
                    else
                        file.Discard();
                }
            }
        }
        if (OnGetNoteInfo) RunOnUserInterfaceThread([&] { OnGetNoteInfo(FNoteItem); });
    }
}

// ---- service information

TOtherTaskThread::TOtherTaskThread(const TServiceSettings& settings, QObject* mainForm)
    : TSyncWorker(settings, mainForm) {}

void TOtherTaskThread::Execute() {
    if (Credentials().UserID.isEmpty()) return;
    AsyncServer = ReadServiceInfoXml(Request(BuildServiceInfoRequest(FSettings)).Body);
}
