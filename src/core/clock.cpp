#include "clock.h"

#include <QMutex>

namespace {
QMutex gMutex;
QDateTime gFixed;
} // namespace

QDateTime Clock::Now() {
    QMutexLocker lock(&gMutex);
    if (gFixed.isValid()) return gFixed;
    // Asking the time zone for local time is costly and every note's reminder
    // asks each second. Offsets change only on a full minute (daylight saving
    // switches at a full hour), so the offset is looked up once a minute.
    static qint64 cachedMinute = -1;
    static int cachedOffset = 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = ms / 60000;
    if (minute != cachedMinute) {
        cachedOffset = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
        cachedMinute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, cachedOffset);
}

void Clock::SetNow(const QDateTime& fixed) {
    QMutexLocker lock(&gMutex);
    gFixed = fixed;
}

void Clock::Advance(qint64 seconds) {
    QMutexLocker lock(&gMutex);
    if (gFixed.isValid()) gFixed = gFixed.addSecs(seconds);
}
