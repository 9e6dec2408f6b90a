#pragma once
// The advertisement lines of the alert windows, fetched once per run.
//
// The worker collects the lines in a list of its own; when it has ended, the
// user-interface thread appends them to AdItems in one step, so a reader
// never sees the list change under it. Errors of every kind end the worker
// quietly with the lines read so far (none, for a broken document).
//
//   StartGetAdThread(AdvertisementAppFlag(), AdvertisementVersionFlag(GetAppVersion()),
//                    this, [this] { OnAdUpdateFinish(); });

#include "core/notetypes.h"
#include "core/servicesettings.h"
#include "core/workerthread.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

class TGetAdThread : public TWorkerThread {
    Q_OBJECT
public:
    // Reads the service addresses from the settings now. With
    // `CreateSuspended` false it starts at once.
    TGetAdThread(bool CreateSuspended, const QString& AppFlag, const QString& appVer,
                 QObject* parent = nullptr);
    ~TGetAdThread() override;

    // The lines fetched; read them after the worker has finished.
    QVector<TAdItem> Items() const { return FItems; }

    // Bound on the whole request: the advertisement service has no time-outs
    // of its own, and a silent one must not keep the worker forever.
    static constexpr int RequestDeadlineMs = 60000;

protected:
    void run() override; // Execute

private:
    QString FAppFlag;
    QString FAppVer;
    TServiceSettings FSettings;
    int FLangId = 0;
    QVector<TAdItem> FItems;
};

// Starts the fetch. When it has ended, however it ended, its lines are
// appended to AdItems and then `onFinish` runs, both on the user-interface
// thread and only while `owner` exists. When the owner goes first, the
// worker is stopped and waited for.
void StartGetAdThread(const QString& appFlag, const QString& appVer, QObject* owner,
                      std::function<void()> onFinish);
