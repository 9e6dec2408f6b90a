#include "broadcast.h"

#include "globals.h"
#include "messages.h"
#include "workerthread.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

QEvent::Type TNoteMessage::EventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

qintptr WindowHandle(const QWidget* w) {
    return reinterpret_cast<qintptr>(w);
}

// Marks, for as long as it lives, that the user-interface thread is handling
// one of the worker's synchronous sends.
class TWorkerServedScope {
public:
    explicit TWorkerServedScope(TWorkerThread* w) : FWorker(w) {
        if (FWorker) ++FWorker->FServedDepth;
    }
    ~TWorkerServedScope() {
        if (FWorker) --FWorker->FServedDepth;
    }
    TWorkerServedScope(const TWorkerServedScope&) = delete;
    TWorkerServedScope& operator=(const TWorkerServedScope&) = delete;

private:
    TWorkerThread* FWorker;
};

namespace {

// Runs `work` on the user-interface thread and returns when it is done.
template <typename F> void RunOnUiThread(F work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    auto* worker = qobject_cast<TWorkerThread*>(QThread::currentThread());
    QMetaObject::invokeMethod(
        app,
        [&] {
            TWorkerServedScope served(worker);
            work();
        },
        Qt::BlockingQueuedConnection);
}

} // namespace

void RunOnUserInterfaceThread(const std::function<void()>& work) {
    RunOnUiThread([&] { work(); });
}

void BroadcastToNotes(int msg, qintptr wParam, qintptr lParam, const QVariant& payload) {
    RunOnUiThread([&] {
        // Collect first: a handler may close windows or open new ones.
        QVector<QPointer<QWidget>> targets;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const bool isNote = msg == WM_NOTE_CLOSE ? w->inherits("TFmNote")
                                                     : w->windowTitle() == NoteWindowCaption;
            if (!isNote) continue;
            if (msg == WM_NOTE_AUDIOSTOPPED && lParam != 0 && WindowHandle(w) == lParam) continue;
            targets.append(w);
        }
        for (const QPointer<QWidget>& w : targets) {
            if (!w) continue; // closed by an earlier handler: the message is lost
            TNoteMessage ev(msg, wParam, lParam, payload);
            QCoreApplication::sendEvent(w, &ev);
        }
    });
}

qintptr SendNoteMessage(QObject* target, int msg, qintptr wParam, qintptr lParam,
                        const QVariant& payload) {
    QPointer<QObject> guard(target);
    qintptr result = 0;
    RunOnUiThread([&] {
        if (!guard) return;
        TNoteMessage ev(msg, wParam, lParam, payload);
        QCoreApplication::sendEvent(guard, &ev);
        result = ev.Result;
    });
    return result;
}

bool TWorkerThread::WaitFor(int timeoutMs) {
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    const bool onUiThread =
        QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    // The events handled meanwhile may delete a finished worker (its end
    // handler asked for that): then it has finished.
    QPointer<TWorkerThread> self(this);
    while (self && !self->isFinished()) {
        if (!self->isRunning()) return true; // never started
        if (onUiThread && self->IsBeingServed())
            return false; // we are inside this worker's own message: it cannot finish
        if (deadline.hasExpired()) return false;
        if (onUiThread) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (self) self->QThread::wait(QDeadlineTimer(5));
    }
    return true;
}
