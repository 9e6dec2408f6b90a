#pragma once
// Keeps the note store and the note service in step for the main form: it
// starts the sync workers, runs their end handlers, the upload timer and the
// upload on close. The main form owns one and forwards to it under the names
// it gives these steps (GetNotesFromSrv, OnUploadThreadTerminate, ...).
//
// Everything here runs on the user-interface thread.

#include "core/notetypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class TSyncWorker;
class TUploadNoteThread;
class TServiceSettings;

class TNoteSync : public QObject {
    Q_OBJECT
public:
    // `mainForm` receives WM_LOGINFAILED when the service refuses the account.
    explicit TNoteSync(QObject* mainForm, QObject* parent = nullptr);
    ~TNoteSync() override;

    // Starts the upload timer and the service-information worker.
    void Start();

    // The full download, unless one runs.
    void GetNotesFromSrv();
    // An upload of one note's change, or of every waiting note (empty id).
    void UploadNoteChanges(const QString& noteId, TUploadFields fields, bool sendAsyncCmd);
    void tmrUploadTimer();
    // The note was deleted here: the service deletes it too, now and, until
    // a download shows it gone, with every upload cycle.
    void DeleteOnService(const QString& noteId);
    // The refresh of one note before it is edited; `done` runs when it ends.
    void RefreshNote(const QString& noteId, QObject* context, std::function<void()> done);

    // The close sequence: waits for running uploads (handling messages
    // meanwhile), then uploads what is still waiting, at most `deadlineMs`
    // in all. True when nothing was left or the service took it.
    bool UploadOnClose(int deadlineMs);
    // Ends every running worker, waiting at most `waitMs` for each.
    void StopAll(int waitMs);

    // The push server, as the service named it (or the settings' own).
    QString PushServerHost() const { return FPushServerHost; }
    quint16 PushServerPort() const { return FPushServerPort; }

    // How long an upload waits after a failed answer (tests shorten it).
    void SetUploadRetryDelay(int ms) { FRetryDelayMs = ms; }
    QTimer& UploadTimer() { return tmrUpload; }
    int RunningWorkers() const;

signals:
    // A note new to this installation arrived (the main form opens it).
    void NewNote(const TNoteItem& item);
    // The service took an upload that is to be announced on the push channel.
    void UploadAnnounced(const QString& noteId);
    // The service information is in: the push channel may connect.
    void ServiceInfoReady();

private:
    void OnUploadThreadTerminate(TUploadNoteThread* sender);
    void OnGetNotesTerminate();
    void OnOtherTaskTerminate(const QString& asyncServer);
    void Track(TSyncWorker* worker, std::function<void()> onTerminate);
    TServiceSettings Settings() const;

    QPointer<QObject> FMainForm;
    QTimer tmrUpload;
    QList<QPointer<TSyncWorker>> FWorkers;
    QString FPushServerHost;
    quint16 FPushServerPort = 0;
    int FRetryDelayMs = 10000;
};
