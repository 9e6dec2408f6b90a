#include "clock.h"

#include <QMutex>

namespace {
QMutex gMutex;
QDateTime gFixed;
} // namespace

QDateTime Clock::Now() {
    QMutexLocker lock(&gMutex);
    return gFixed.isValid() ? gFixed : QDateTime::currentDateTime();
}

void Clock::SetNow(const QDateTime& fixed) {
    QMutexLocker lock(&gMutex);
    gFixed = fixed;
}

void Clock::Advance(qint64 seconds) {
    QMutexLocker lock(&gMutex);
    if (gFixed.isValid())
        gFixed = gFixed.addSecs(seconds);
}
