/*
 * Fetches the advertisement lines on a worker thread and hands them to the user-interface thread.
 * The worker builds its own HTTP client from settings captured at construction, waits for the
 * reply in a local event loop and parses the body into its own list. StartGetAdThread ties the
 * worker to an owner through a guard object. When the worker finishes first, the owner's thread
 * takes the lines and disposes of guard and worker; when the owner goes first, the guard
 * interrupts the worker and joins it.
 */
#include "getadthread.h"

#include "core/globals.h"
#include "core/noteoptions.h"
#include "httpclient.h"
#include "platform/platform.h"
#include "servicereplies.h"
#include "servicerequests.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {

// Stops the worker when its owner goes, so that no thread outlives the
// objects it reports to.
class TWorkerGuard : public QObject {
public:
    TWorkerGuard(TGetAdThread* worker, QObject* owner) : QObject(owner), FWorker(worker) {}
    ~TWorkerGuard() override {
        // A released guard does nothing; the weak pointer is also null when the worker is already
        // gone.
        if (!FWorker) return;
        FWorker->requestInterruption();
        // This worker sends no window messages, so a plain wait cannot
        // deadlock; it ends within one poll of its interruption flag.
        static_cast<QThread*>(FWorker.data())->wait();
        delete FWorker.data();
    }
    // The worker has ended and been taken care of.
    void Release() { FWorker = nullptr; }

private:
    QPointer<TGetAdThread> FWorker;
};

} // namespace

TGetAdThread::TGetAdThread(bool CreateSuspended, const QString& AppFlag, const QString& appVer,
                           QObject* parent)
    : TWorkerThread(parent), FAppFlag(AppFlag), FAppVer(appVer),
      FSettings(NoteOptions ? NoteOptions->Service() : TServiceSettings()),
      FLangId(Platform::SystemDefaultLangId()) {
    if (!CreateSuspended) start();
}

TGetAdThread::~TGetAdThread() = default;

void TGetAdThread::run() {
    THttpClient client(FSettings);
    THttpRequest request = BuildAdvertisementRequest(FSettings, FLangId, FAppFlag, FAppVer);
    // A one-minute overall deadline and a 1 MiB body limit keep a silent or oversized answer from
    // holding the worker.
    request.DeadlineMs = RequestDeadlineMs;
    request.MaxBodyBytes = 1024 * 1024;

    THttpReply reply;
    QEventLoop loop;
    bool done = false;
    client.Start(request, &loop, [&](const THttpReply& r) {
        reply = r;
        done = true;
        loop.quit();
    });
    QTimer poll;
    // The loop runs on this thread, so the interruption flag is checked every 50 ms and turned
    // into an abort, which ends the loop through the reply callback.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (isInterruptionRequested()) client.AbortAll();
    });
    poll.start(50);
    // Skipped when the callback has already run.
    if (!done) loop.exec();
    // Any failure, or an empty body, leaves FItems empty.
    if (!reply.Ok() || reply.Body.isEmpty()) return;
    FItems = ReadAdvertisementXml(reply.Body, reply.Charset);
}

void StartGetAdThread(const QString& appFlag, const QString& appVer, QObject* owner,
                      std::function<void()> onFinish) {
    auto* worker = new TGetAdThread(true, appFlag, appVer);
    auto* guard = new TWorkerGuard(worker, owner);
    QObject::connect(worker, &QThread::finished, owner,
                     [worker, guard, onFinish = std::move(onFinish)] {
                         AdItems += worker->Items();
                         // Released before deletion, so the guard's destructor neither waits for
                         // nor deletes a worker that has already ended.
                         guard->Release();
                         delete guard;
                         // Deferred, because this runs from the worker's own finished signal.
                         worker->deleteLater();
                         if (onFinish) onFinish();
                     });
    worker->start();
}
