#pragma once
// A note's reminder: its kind, the three texts stored with the note, and the
// next moment at which it comes due. A check raises OnTimeToGo when the
// reminder is due. The object knows nothing of windows, sounds or the store.

#include <QString>
#include <functional>

#include "core/ticker.h"

class QObject;

// Kept in the note's `alerttype` column as this ordinal.
enum TScheduleType : quint8 {
    stNone = 0,
    stFixedTime = 1,
    stEveryHour = 2,
    stEveryDay = 3,
    stEveryWeek = 4,
    stEveryMonth = 5,
    stEveryWeekByDay = 6,
    stSystemIdle = 7,
    stSinceOSStart = 8,
};

// Days since 1899-12-30 00:00 of the local wall clock; the fraction is the
// time of day.
using TDateTime = double;

class TScheduleObject final : private ITickable {
public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    // Milliseconds from the operating system (tick count, user idle time).
    using TMillisecondsSource = quint64 (*)();

    TScheduleObject();
    ~TScheduleObject();
    TScheduleObject(const TScheduleObject&) = delete;
    TScheduleObject& operator=(const TScheduleObject&) = delete;

    // For the owner's use; never set by the object.
    const QString& ID() const { return FID; }
    void SetID(const QString& id) { FID = id; }

    TScheduleType ScheduleType() const { return FScheduleType; }
    void SetScheduleType(TScheduleType type);

    // The next moment the reminder is due; for stSystemIdle and
    // stSinceOSStart its time of day is the duration to wait.
    TDateTime ScheduleTime() const;
    void SetScheduleTime(TDateTime value);

    const QString& SchValue1() const { return FSchValue1; }
    const QString& SchValue2() const { return FSchValue2; }
    const QString& SchValue3() const { return FSchValue3; }

    // Stores the three texts and recomputes ScheduleTime once. Neither the
    // kind nor a stopped timer changes.
    void SetSchValues(const QString& val1, const QString& val2, const QString& val3);
    void CalcScheduleTime();
    // Raises OnTimeToGo (with no sender) when the reminder is due. Always 0.
    int CheckScheduleStatus();

    // What each tick of the object's own timer does: recompute, then check.
    void TimerTick();
    // The object's own one-second timer runs from creation until the first
    // time OnTimeToGo is raised and is never started again. Its ticks come
    // from the program's one-second ticker (SecondTicker), which visits only
    // objects whose timer runs and that carry a reminder.
    bool TimerActive() const { return FTimerActive; }

    TNotifyEvent OnTimeToGo;

    // Replace the system's tick count and idle time (tests); nullptr puts the
    // system's back.
    static void SetTickCountSource(TMillisecondsSource source);
    static void SetIdleSource(TMillisecondsSource source);

private:
    void Arm(qint64 nowSec);
    void CalcAt(qint64 nowSec);
    void CheckAt(qint64 nowSec);
    void SetMoment(qint64 ms);
    void ReadValues();
    void StopOwnTimer();
    void UpdateTicking();
    void SecondTick() override { TimerTick(); }

    QString FID;
    bool FTimerActive = false;
    TScheduleType FScheduleType = stNone;
    qint64 FScheduleMs = 0; // ScheduleTime in wall-clock milliseconds
    QString FSchValue1;
    QString FSchValue2;
    QString FSchValue3;

    // ScheduleTime taken apart once when it changes, so a check only compares
    // integers.
    qint64 FDueSec = 0;
    int FSecOfHour = 0;
    int FSecOfDay = 0;
    int FDueMonth = 12;
    int FDueDay = 30;

    // The texts as read when they were set; they change only there.
    qint64 FDateTimeMs = 0; // first value as a date-time, 0 when unreadable
    int FMinSec = -1;       // first value as "mm:ss", -1 when unreadable
    int FMonthDay = 1;      // first value as a day number
    int FWeekday = 0;       // first value as a weekday name, Monday 1; 0 for none
    quint8 FWeekMask = 0;   // first value as a mask, bit 0 Monday
    int FTimeOfDay = 0;     // second value as a time of day in seconds, 0 when unreadable

    // The previous check, or the moment the reminder was armed if later.
    qint64 FLastCheckSec = 0;
    qint64 FLastCheckTick = 0;
};
