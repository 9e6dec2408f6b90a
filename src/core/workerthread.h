#pragma once
// Base of the program's one-shot worker threads.
//
// A worker that sends a window message blocks until the user-interface thread
// has handled it. If that handler waited for the same worker, neither could go
// on. So waiting for a worker is possible only through WaitFor, which keeps
// the user-interface thread's messages flowing while it waits and refuses at
// once when the caller is itself the handler of that worker's message.

#include <QThread>
#include <atomic>

class TWorkerThread : public QThread {
    Q_OBJECT
public:
    explicit TWorkerThread(QObject* parent = nullptr) : QThread(parent) {}

    // Waits until the worker has finished, running pending events meanwhile.
    // Returns false on time-out, or at once when waiting would deadlock.
    bool WaitFor(int timeoutMs = -1);

    // Blocking waits that bypass the rule above are not offered.
    void wait() = delete;

    // True while the user-interface thread runs the handler of one of this
    // worker's sends.
    bool IsBeingServed() const { return FServedDepth.load() > 0; }

private:
    friend class TWorkerServedScope;
    std::atomic<int> FServedDepth{0};
};
