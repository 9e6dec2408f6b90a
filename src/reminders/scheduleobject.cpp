#include "scheduleobject.h"

#include "core/clock.h"
#include "core/globals.h"
#include "platform/platform.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kSecPerDay = 86400;
constexpr qint64 kMsPerDay = kSecPerDay * 1000;
// Julian day of 1899-12-30, day 0 of a date-time value.
constexpr qint64 kEpochJulianDay = 2415019;
constexpr qint64 kNoMoment = std::numeric_limits<qint64>::min();

TScheduleObject::TMillisecondsSource gTickSource = nullptr;
TScheduleObject::TMillisecondsSource gIdleSource = nullptr;

qint64 FloorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
qint64 FloorMod(qint64 a, qint64 b) {
    return a - FloorDiv(a, b) * b;
}

qint64 TickCount() {
    return qint64(gTickSource ? gTickSource() : Platform::TickCount());
}
qint64 IdleMs() {
    return qint64(gIdleSource ? gIdleSource() : Platform::IdleMilliseconds());
}

// The local wall clock in whole seconds since 1899-12-30 00:00.
qint64 NowSec() {
    const QDateTime now = Clock::Now();
    return (now.date().toJulianDay() - kEpochJulianDay) * kSecPerDay +
           now.time().msecsSinceStartOfDay() / 1000;
}

// The kinds whose moments lie on the wall clock; the others count on the
// system's tick clock or are never due.
bool ReadsWallClock(TScheduleType type) {
    return type >= stFixedTime && type <= stEveryWeekByDay;
}

// Monday 1 ... Sunday 7; day 0 was a Saturday.
int WeekdayOf(qint64 day) {
    return int(FloorMod(day + 5, 7)) + 1;
}

QDate DateOf(qint64 day) {
    return QDate::fromJulianDay(day + kEpochJulianDay);
}

// The moment in `year`/`month` on `day` at `secOfDay`. A day the month lacks
// falls on its last day, so a reminder on the 31st still rings in April and
// one on 29 February rings on the 28th in common years.
qint64 MonthMoment(int year, int month, int day, int secOfDay) {
    const QDate first(year, month, 1);
    if (!first.isValid()) return kNoMoment;
    const int last = first.daysInMonth();
    if (day < 1 || day > last) day = last;
    return (first.toJulianDay() - kEpochJulianDay + day - 1) * kSecPerDay + secOfDay;
}

// Reads the fixed layouts of stored reminder texts ("yyyy-mm-dd HH:mm:ss",
// "HH:mm:ss", "mm:ss") whatever the user's regional settings are.
class TTextReader {
public:
    explicit TTextReader(QStringView text) : FText(text.trimmed()) {}

    bool AtEnd() const { return FPos == FText.size(); }
    bool Peek(QChar c) const { return FPos < FText.size() && FText[FPos] == c; }
    bool Skip(QChar c) {
        if (!Peek(c)) return false;
        ++FPos;
        return true;
    }
    bool SkipSpaces() {
        const qsizetype start = FPos;
        while (Peek(QLatin1Char(' ')))
            ++FPos;
        return FPos > start;
    }
    bool Number(int minDigits, int maxDigits, int* value) {
        int digits = 0, v = 0;
        while (digits < maxDigits && FPos < FText.size() && FText[FPos].isDigit() &&
               FText[FPos].unicode() < 128) {
            v = v * 10 + (FText[FPos].unicode() - '0');
            ++FPos;
            ++digits;
        }
        *value = v;
        return digits >= minDigits;
    }
    bool HasDateSeparator() const { return FText.contains(QLatin1Char('-')); }

private:
    QStringView FText;
    qsizetype FPos = 0;
};

// "H:M" or "H:M:S" up to the end of the text, as seconds of the day.
bool ReadClock(TTextReader& r, int* seconds) {
    int h = 0, m = 0, s = 0;
    if (!r.Number(1, 2, &h) || !r.Skip(QLatin1Char(':')) || !r.Number(1, 2, &m)) return false;
    if (r.Skip(QLatin1Char(':')) && !r.Number(1, 2, &s)) return false;
    if (!r.AtEnd() || h > 23 || m > 59 || s > 59) return false;
    *seconds = h * 3600 + m * 60 + s;
    return true;
}

bool ReadTimeOfDay(QStringView text, int* seconds) {
    TTextReader r(text);
    return ReadClock(r, seconds);
}

// A date, a date and a time, or a time alone (date part 0), in milliseconds.
bool ReadDateTime(QStringView text, qint64* ms) {
    TTextReader r(text);
    qint64 day = 0;
    if (r.HasDateSeparator()) {
        int y = 0, m = 0, d = 0;
        if (!r.Number(4, 4, &y) || !r.Skip(QLatin1Char('-')) || !r.Number(1, 2, &m) ||
            !r.Skip(QLatin1Char('-')) || !r.Number(1, 2, &d))
            return false;
        const QDate date(y, m, d);
        if (!date.isValid()) return false;
        day = date.toJulianDay() - kEpochJulianDay;
        if (r.AtEnd()) {
            *ms = day * kMsPerDay;
            return true;
        }
        if (!r.SkipSpaces()) return false;
    }
    int seconds = 0;
    if (!ReadClock(r, &seconds)) return false;
    *ms = day * kMsPerDay + qint64(seconds) * 1000;
    return true;
}

// "mm:ss" (or "mm") within an hour, as seconds.
bool ReadMinuteSecond(QStringView text, int* seconds) {
    TTextReader r(text);
    int m = 0, s = 0;
    if (!r.Number(1, 2, &m)) return false;
    if (r.Skip(QLatin1Char(':')) && !r.Number(1, 2, &s)) return false;
    if (!r.AtEnd() || m > 59 || s > 59) return false;
    *seconds = m * 60 + s;
    return true;
}

int ReadWeekday(const QString& name) {
    static const char* const names[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i)
        if (name == QLatin1String(names[i])) return i + 1;
    return 0;
}

} // namespace

TScheduleObject::TScheduleObject() {
    FTimerActive = true;
    Arm(NowSec());
}

TScheduleObject::~TScheduleObject() {
    FTimerActive = false;
    UpdateTicking();
}

void TScheduleObject::StopOwnTimer() {
    FTimerActive = false;
    UpdateTicking();
}

// Only objects whose timer runs and that carry a reminder are ticked: for the
// others a tick does nothing, and visiting thousands of them each second
// would still cost.
void TScheduleObject::UpdateTicking() {
    if (FTimerActive && FScheduleType != stNone)
        SecondTicker.Add(this);
    else
        SecondTicker.Remove(this);
}

void TScheduleObject::SetTickCountSource(TMillisecondsSource source) {
    gTickSource = source;
}
void TScheduleObject::SetIdleSource(TMillisecondsSource source) {
    gIdleSource = source;
}

// Moments up to the current second belong to the past of a reminder that was
// just given or changed: they never come due.
void TScheduleObject::Arm(qint64 nowSec) {
    FLastCheckSec = nowSec;
    FLastCheckTick = TickCount();
}

void TScheduleObject::SetScheduleType(TScheduleType type) {
    if (type == FScheduleType) return;
    FScheduleType = type;
    UpdateTicking();
    Arm(NowSec());
}

TDateTime TScheduleObject::ScheduleTime() const {
    return double(FScheduleMs) / double(kMsPerDay);
}

void TScheduleObject::SetScheduleTime(TDateTime value) {
    // Beyond the calendar's years a value means nothing; it counts as 0.
    const bool usable = std::isfinite(value) && std::fabs(value) < 4e6;
    SetMoment(usable ? std::llround(value * double(kMsPerDay)) : 0);
}

void TScheduleObject::SetMoment(qint64 ms) {
    FScheduleMs = ms;
    FDueSec = FloorDiv(ms, 1000);
    FSecOfHour = int(FloorMod(FDueSec, 3600));
    FSecOfDay = int(FloorMod(FDueSec, kSecPerDay));
    const QDate date = DateOf(FloorDiv(FDueSec, kSecPerDay));
    FDueMonth = date.month();
    FDueDay = date.day();
}

void TScheduleObject::SetSchValues(const QString& val1, const QString& val2, const QString& val3) {
    const qint64 now = NowSec();
    // A reload of the note gives the same texts again; it must not drop a
    // moment that came due since the last check, which a late check still
    // reports. Changed texts make a new reminder.
    const bool changed = val1 != FSchValue1 || val2 != FSchValue2 || val3 != FSchValue3;
    FSchValue1 = val1;
    FSchValue2 = val2;
    FSchValue3 = val3;
    if (changed) {
        ReadValues();
        Arm(now);
    }
    CalcAt(now);
}

void TScheduleObject::ReadValues() {
    if (!ReadDateTime(FSchValue1, &FDateTimeMs)) FDateTimeMs = 0;
    if (!ReadMinuteSecond(FSchValue1, &FMinSec)) FMinSec = -1;
    bool isNumber = false;
    FMonthDay = FSchValue1.toInt(&isNumber);
    if (!isNumber) FMonthDay = 1;
    FWeekday = ReadWeekday(FSchValue1);
    FWeekMask = 0;
    for (int i = 0; i < 7 && i < FSchValue1.size(); ++i)
        if (FSchValue1[i] == QLatin1Char('1')) FWeekMask |= quint8(1u << i);
    if (!ReadTimeOfDay(FSchValue2, &FTimeOfDay)) FTimeOfDay = 0;
}

void TScheduleObject::CalcScheduleTime() {
    CalcAt(NowSec());
}

int TScheduleObject::CheckScheduleStatus() {
    if (FScheduleType != stNone) CheckAt(ReadsWallClock(FScheduleType) ? NowSec() : 0);
    return 0;
}

void TScheduleObject::TimerTick() {
    // Most notes carry no reminder; their tick must cost nothing.
    if (FScheduleType == stNone) return;
    const qint64 now = ReadsWallClock(FScheduleType) ? NowSec() : 0;
    CalcAt(now);
    CheckAt(now);
}

void TScheduleObject::CalcAt(qint64 nowSec) {
    // The search for the next moment starts at the previous check, not at
    // now: a moment that came due after that check is kept until a check has
    // reported it, so a late tick still finds it.
    const qint64 after = std::min(FLastCheckSec, nowSec);
    const qint64 today = FloorDiv(nowSec, kSecPerDay);
    switch (FScheduleType) {
    case stFixedTime:
    case stEveryDay:
        SetMoment(FDateTimeMs);
        break;
    case stEveryHour:
        SetMoment(FMinSec < 0 ? 0 : (FloorDiv(nowSec, 3600) * 3600 + FMinSec) * 1000);
        break;
    case stEveryWeek: {
        // A weekly reminder rings on its own weekday like on any other: that
        // day while its time is still ahead, a week later once it has passed.
        if (FWeekday == 0) {
            SetMoment(0);
            break;
        }
        const qint64 day = FloorDiv(after, kSecPerDay);
        qint64 moment = (day + FloorMod(FWeekday - WeekdayOf(day), 7)) * kSecPerDay + FTimeOfDay;
        if (moment <= after) moment += 7 * kSecPerDay;
        SetMoment(moment * 1000);
        break;
    }
    case stEveryMonth: {
        int y = 0, m = 0, d = 0;
        DateOf(today).getDate(&y, &m, &d);
        qint64 moment = MonthMoment(y, m, FMonthDay, FTimeOfDay);
        if (moment > nowSec) {
            const qint64 previous = m == 1 ? MonthMoment(y - 1, 12, FMonthDay, FTimeOfDay)
                                           : MonthMoment(y, m - 1, FMonthDay, FTimeOfDay);
            if (previous > after) moment = previous;
        }
        if (moment != kNoMoment) SetMoment(moment * 1000);
        break;
    }
    case stEveryWeekByDay: {
        const qint64 day = FloorDiv(after, kSecPerDay);
        for (int i = 0; i < 7; ++i) {
            const qint64 candidate = (day + i) * kSecPerDay + FTimeOfDay;
            if (candidate <= after) continue;
            if (FWeekMask & (1u << (WeekdayOf(day + i) - 1))) {
                SetMoment(candidate * 1000);
                break;
            }
        }
        break;
    }
    default:
        break;
    }
}

void TScheduleObject::CheckAt(qint64 nowSec) {
    // A reminder is due when its moment lies after the previous check and at
    // or before now. A check that comes late (a busy thread, timer drift, a
    // short suspend) still reports it, and exactly once; two checks in the
    // same second report it once.
    const qint64 previous = FLastCheckSec;
    bool due = false;
    switch (FScheduleType) {
    case stFixedTime:
    case stEveryWeek:
    case stEveryWeekByDay:
        due = FDueSec > previous && FDueSec <= nowSec;
        FLastCheckSec = nowSec;
        break;
    case stEveryHour: {
        qint64 moment = FloorDiv(nowSec, 3600) * 3600 + FSecOfHour;
        if (moment > nowSec) moment -= 3600;
        due = moment > previous;
        FLastCheckSec = nowSec;
        break;
    }
    case stEveryDay: {
        qint64 moment = FloorDiv(nowSec, kSecPerDay) * kSecPerDay + FSecOfDay;
        if (moment > nowSec) moment -= kSecPerDay;
        due = moment > previous;
        FLastCheckSec = nowSec;
        break;
    }
    case stEveryMonth: {
        const int year = DateOf(FloorDiv(nowSec, kSecPerDay)).year();
        qint64 moment = MonthMoment(year, FDueMonth, FDueDay, FSecOfDay);
        if (moment > nowSec) moment = MonthMoment(year - 1, FDueMonth, FDueDay, FSecOfDay);
        due = moment != kNoMoment && moment > previous;
        FLastCheckSec = nowSec;
        break;
    }
    case stSystemIdle: {
        // The moment is the last input plus the duration, on the tick clock.
        const qint64 tick = TickCount();
        const qint64 moment = tick - IdleMs() + qint64(FSecOfDay) * 1000;
        due = moment > FLastCheckTick && moment <= tick;
        FLastCheckTick = tick;
        break;
    }
    case stSinceOSStart: {
        const qint64 tick = TickCount();
        const qint64 moment = qint64(FSecOfDay) * 1000;
        due = moment > FLastCheckTick && moment <= tick;
        FLastCheckTick = tick;
        break;
    }
    default:
        break;
    }
    if (due && OnTimeToGo) {
        OnTimeToGo(nullptr);
        StopOwnTimer();
    }
}
