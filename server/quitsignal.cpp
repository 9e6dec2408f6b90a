#include "quitsignal.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>

namespace {

volatile std::sig_atomic_t QuitRequested = 0;

void OnQuitSignal(int) {
    QuitRequested = 1;
}

} // namespace

void QuitOnSignals(QCoreApplication& app) {
    std::signal(SIGTERM, OnQuitSignal);
    std::signal(SIGINT, OnQuitSignal);
    // A signal handler may only set a flag; the event loop looks at it.
    auto* timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, &app, [&app] {
        if (QuitRequested) app.quit();
    });
    timer->start(200);
}
