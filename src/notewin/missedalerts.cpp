#include "missedalerts.h"

#include "core/clock.h"
#include "core/globals.h"
#include "core/notestore.h"
#include "notewin/fmnote.h"
#include "reminders/scheduleobject.h"

#include <QApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

// A date-time value (days since 1899-12-30, the fraction the time of day) as
// a moment of the local wall clock.
QDateTime LocalMoment(TDateTime value) {
    const double day = std::floor(value);
    const qint64 ms = std::llround((value - day) * 86400000.0);
    return QDateTime(QDate(1899, 12, 30).addDays(qint64(day)), QTime(0, 0)).addMSecs(ms);
}

} // namespace

void OpenMissedAlerts() {
    if (!NoteStore) return;
    QDateTime handled;
    // Without knowing when the program last ran, nothing counts as missed.
    if (!NoteStore->ReadRemindersHandledUntil(handled)) return;
    const QDateTime now = Clock::Now();
    if (handled.isValid()) {
        struct TMissed {
            QDateTime Due;
            QPointer<TFmNote> Note;
        };
        QVector<TMissed> missed;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* note = qobject_cast<TFmNote*>(w);
            if (!note || note->IsPreviewMode() || !note->SchObj ||
                note->SchObj->ScheduleType() != stFixedTime)
                continue;
            // A text that does not read gives 0, long before any run.
            const QDateTime due = LocalMoment(note->SchObj->ScheduleTime());
            if (due > handled && due <= now) missed.append({due, note});
        }
        std::sort(missed.begin(), missed.end(),
                  [](const TMissed& a, const TMissed& b) { return a.Due < b.Due; });
        for (const TMissed& m : missed)
            if (m.Note) m.Note->OpenAlertWindow(m.Due);
    }
    NoteStore->SetRemindersHandledUntil(now);
}
