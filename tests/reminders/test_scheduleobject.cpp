/*
 * Drives TScheduleObject through a settable clock and injected tick-count and idle sources, to pin
 * down how each reminder kind computes ScheduleTime and when it reports being due. Helpers turn
 * wall-clock text into UTC moments and turn day-number values back into text. Run replays a list
 * of check moments the way a note window does: the object's own TimerTick while its timer is
 * active, then CheckScheduleStatus, recording each OnTimeToGo call. init installs the fake sources
 * before every test, and cleanup removes them and clears the clock, so tests set the clock
 * themselves before building or arming an object. The data-driven tests pass kinds as raw ints,
 * which the ordinals test ties to the enum.
 */
#include "common/testmain.h"

#include "core/globals.h"

#include "core/clock.h"
#include "reminders/scheduleobject.h"

#include <cmath>

namespace {

// The layout that every helper and every expected moment uses; Run's records and Text's output
// must match it character for character.
const QString kLayout = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A moment of the wall clock, independent of the time zone the tests run in.
QDateTime At(const QString& text) {
    // The text must be in kLayout: the first ten characters are the date and everything from the
    // twelfth on is the time, so a malformed string gives an invalid QDateTime rather than a
    // nearby moment.
    return QDateTime(QDate::fromString(text.left(10), Qt::ISODate),
                     QTime::fromString(text.mid(11), Qt::ISODate), Qt::UTC);
}

// A date-time value (days since 1899-12-30) as text.
QString Text(TDateTime value) {
    // Rounding to whole milliseconds first absorbs the binary error of fractions such as 0.25 or
    // 30/86400, since the HH:mm:ss output drops milliseconds and would otherwise print a moment
    // one second early.
    const qint64 ms = std::llround(value * 86400000.0);
    // Floor division, so a negative value still gets a time of day in 0..86399999 ms; for -0.25,
    // ms is -21600000, day is -1 and the remainder 64800000 prints as 18:00:00 on the day before
    // day 0.
    const qint64 day = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    // Julian day 2415019 is 1899-12-30, day 0 of the value; for 45418.25 this gives Julian day
    // 2460437, 2024-05-06, and a remainder of 21600000 ms, 06:00:00.
    return QDate::fromJulianDay(2415019 + day).toString(QStringLiteral("yyyy-MM-dd")) +
           QLatin1Char(' ') +
           QTime::fromMSecsSinceStartOfDay(int(ms - day * 86400000))
               .toString(QStringLiteral("HH:mm:ss"));
}

// Lists count consecutive seconds starting at from, each in kLayout; Seconds("2024-02-28
// 23:59:56", 10) runs through 2024-02-29 00:00:05, with day, month and year rollovers left to
// QDateTime.
QStringList Seconds(const QString& from, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << At(from).addSecs(i).toString(kLayout);
    return list;
}

// Checks the way a note window does: the object's own tick while its timer
// runs, then the window's bare check. Returns the checks that found it due.
QStringList Run(TScheduleObject& o, const QStringList& checks) {
    QStringList fired;
    // The listener reads Clock::Now, so each entry is the check moment that found the reminder
    // due; a non-null sender adds a suffix that no expected list contains, which makes the
    // comparison fail.
    o.OnTimeToGo = [&fired](QObject* sender) {
        fired << Clock::Now().toString(kLayout) + (sender ? " with a sender" : "");
    };
    for (const QString& c : checks) {
        // Both checks of one moment see the same clock, which is how the tests show that one
        // second is reported only once.
        Clock::SetNow(At(c));
        // Once the first due event stops the own timer, later moments are seen only by
        // CheckScheduleStatus, which is what lets the hourly and daily rows report again.
        if (o.TimerActive()) o.TimerTick();
        o.CheckScheduleStatus();
    }
    // The listener captures the local list by reference; leaving it installed would let a later
    // check write through a dangling reference.
    o.OnTimeToGo = nullptr;
    return fired;
}

// The clock is set first because SetSchValues computes ScheduleTime from the current moment, and
// the kind goes before the values because a kind set later does not make an already passed moment
// pending. The third text is always Meow, which calc checks is stored.
void Arm(TScheduleObject& o, int kind, const QString& v1, const QString& v2, const QString& at) {
    Clock::SetNow(At(at));
    o.SetScheduleType(TScheduleType(kind));
    o.SetSchValues(v1, v2, QStringLiteral("Meow"));
}

void CalcRow(const char* name, int kind, const char* v1, const char* v2, const char* now,
             const char* expected) {
    // Values go in the order calc_data declares its columns.
    QTest::newRow(name) << kind << QString(v1) << QString(v2) << QString(now) << QString(expected);
}

void DueRow(const char* name, int kind, const char* v1, const char* v2, const char* setAt,
            const QStringList& checks, const QStringList& fired) {
    // Values go in the order due_data declares its columns; checks and fired are lists of kLayout
    // moments.
    QTest::newRow(name) << kind << QString(v1) << QString(v2) << QString(setAt) << checks << fired;
}

// Fake tick count and idle time in milliseconds, read through FakeTick and FakeIdle once init
// installs them; the durations test sets them before each check.
quint64 gTick = 0;
quint64 gIdle = 0;
quint64 FakeTick() {
    return gTick;
}
quint64 FakeIdle() {
    return gIdle;
}

} // namespace

class TestScheduleObject : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // Zeroing these before installing the sources means an object created early in a test sees
        // tick 0 and idle 0 unless the test sets them first.
        gTick = 0;
        gIdle = 0;
        TScheduleObject::SetTickCountSource(&FakeTick);
        TScheduleObject::SetIdleSource(&FakeIdle);
    }
    void cleanup() {
        // An invalid QDateTime clears the moment a test set so that it does not carry into the
        // next test; the sources go back to nullptr for the same reason.
        Clock::SetNow(QDateTime());
        TScheduleObject::SetTickCountSource(nullptr);
        TScheduleObject::SetIdleSource(nullptr);
    }

    void ordinals() {
        // The data rows name kinds by number and cast them with TScheduleType(kind), so these
        // values and the one-byte size must stay as they are, or every row would test a different
        // kind.
        QCOMPARE(int(stNone), 0);
        QCOMPARE(int(stFixedTime), 1);
        QCOMPARE(int(stEveryHour), 2);
        QCOMPARE(int(stEveryDay), 3);
        QCOMPARE(int(stEveryWeek), 4);
        QCOMPARE(int(stEveryMonth), 5);
        QCOMPARE(int(stEveryWeekByDay), 6);
        QCOMPARE(int(stSystemIdle), 7);
        QCOMPARE(int(stSinceOSStart), 8);
        QCOMPARE(sizeof(TScheduleType), size_t(1));
    }

    void freshObject() {
        Clock::SetNow(At("2024-05-06 10:00:00"));
        TScheduleObject o;
        QCOMPARE(o.ScheduleType(), stNone);
        QCOMPARE(o.ScheduleTime(), 0.0);
        QVERIFY(o.ID().isEmpty() && o.SchValue1().isEmpty());
        QVERIFY(!o.OnTimeToGo);
        // The object's own timer starts active, yet the shared SecondTicker stays stopped while no
        // reminder needs ticking.
        QVERIFY(o.TimerActive());
        QCOMPARE(SecondTicker.Interval(), 1000);
        // Without a reminder its timer has nothing to do, so it is not ticked.
        QVERIFY(!SecondTicker.Active());
        QCOMPARE(o.CheckScheduleStatus(), 0);
    }

    // ScheduleTime after SetSchValues at a chosen moment.
    void calc_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("v1");
        QTest::addColumn<QString>("v2");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("expected");
        // Text of value 0, the result whenever a row's texts give no moment.
        const char* zero = "1899-12-30 00:00:00";
        // 2024-05-08 is a Wednesday and 2024-12-29 a Sunday; April has 30 days, the limit the
        // monthly rows clamp to.
        const char* wed = "2024-05-08 10:00:00";
        const char* sun = "2024-12-29 10:00:00";
        const char* apr = "2024-04-10 10:00:00";
        // clang-format off
        CalcRow("fixed",              1, "2024-02-29 08:30:00", "", wed, "2024-02-29 08:30:00");
        // A fixed text is read leniently: a date alone means midnight, and surrounding blanks,
        // single-digit fields and a missing seconds field are all accepted.
        CalcRow("fixed date alone",   1, "2024-02-29", "", wed, "2024-02-29 00:00:00");
        CalcRow("fixed loose digits", 1, " 2024-2-9 8:05 ", "", wed, "2024-02-09 08:05:00");
        // A daily value keeps only a time of day on day 0, unlike the fixed kind, which carries a
        // full date.
        CalcRow("daily has date 0",   3, "07:15:00", "", wed, "1899-12-30 07:15:00");
        // The hourly value is minute:second within the hour of now, even when that moment has
        // passed: 05:30 at 14:20 gives 14:05:30, and 00:00 at 23:59:59 on 31 December gives
        // 23:00:00 rather than the next hour in the new year.
        CalcRow("hourly",             2, "05:30", "", "2024-05-06 14:20:00", "2024-05-06 14:05:30");
        CalcRow("hourly at year end", 2, "00:00", "", "2024-12-31 23:59:59", "2024-12-31 23:00:00");
        // A minute of 60 or an empty text gives no moment.
        CalcRow("hourly minute 60",   2, "60:00", "", wed, zero);
        CalcRow("hourly empty",       2, "", "", wed, zero);

        // Weekday arithmetic from a Wednesday and from a Sunday.
        CalcRow("week Monday",   4, "Monday", "09:30:00", wed, "2024-05-13 09:30:00");
        CalcRow("week Tuesday",  4, "Tuesday", "09:30:00", wed, "2024-05-14 09:30:00");
        CalcRow("week Thursday", 4, "Thursday", "09:30:00", wed, "2024-05-09 09:30:00");
        CalcRow("week Friday",   4, "Friday", "09:30:00", wed, "2024-05-10 09:30:00");
        CalcRow("week Saturday", 4, "Saturday", "09:30:00", wed, "2024-05-11 09:30:00");
        CalcRow("week Sunday",   4, "Sunday", "09:30:00", wed, "2024-05-12 09:30:00");
        // On the named weekday itself the moment stays today only while it is still ahead; a time
        // already passed, or equal to now, moves a full week on.
        CalcRow("week own day, ahead",  4, "Wednesday", "10:30:00", wed, "2024-05-08 10:30:00");
        CalcRow("week own day, passed", 4, "Wednesday", "09:30:00", wed, "2024-05-15 09:30:00");
        CalcRow("week own day, now",    4, "Wednesday", "10:00:00", wed, "2024-05-15 10:00:00");
        // From Sunday 29 December the search crosses the year end: Saturday is six days on, 4
        // January 2025.
        CalcRow("week Sunday to Monday", 4, "Monday", "08:00:00", sun, "2024-12-30 08:00:00");
        CalcRow("week over year end",    4, "Saturday", "08:00:00", sun, "2025-01-04 08:00:00");
        CalcRow("week Sunday own day",   4, "Sunday", "11:00:00", sun, "2024-12-29 11:00:00");
        CalcRow("week into leap day",    4, "Thursday", "08:00:00", "2024-02-28 10:00:00",
                "2024-02-29 08:00:00");
        // Weekday names must match case exactly, while an unreadable time of day counts as
        // midnight instead of spoiling the row.
        CalcRow("week name in lower case", 4, "wednesday", "10:30:00", wed, zero);
        CalcRow("week unreadable time is midnight", 4, "Thursday", "noon", wed,
                "2024-05-09 00:00:00");

        // The day of the month is clamped to the current month's last day: 31 in April gives 30,
        // 29 and 30 in February give 28 or 29 depending on the leap year, and 0, 45 and -3 all
        // land on 30 April.
        CalcRow("month 31 in April", 5, "31", "08:00:00", apr, "2024-04-30 08:00:00");
        CalcRow("month 29 in common February", 5, "29", "08:00:00", "2023-02-10 10:00:00",
                "2023-02-28 08:00:00");
        CalcRow("month 29 in leap February", 5, "29", "08:00:00", "2024-02-10 10:00:00",
                "2024-02-29 08:00:00");
        CalcRow("month 30 in leap February", 5, "30", "08:00:00", "2024-02-10 10:00:00",
                "2024-02-29 08:00:00");
        CalcRow("month 0",        5, "0", "08:00:00", apr, "2024-04-30 08:00:00");
        CalcRow("month 45",       5, "45", "08:00:00", apr, "2024-04-30 08:00:00");
        CalcRow("month negative", 5, "-3", "08:00:00", apr, "2024-04-30 08:00:00");
        // Text that is no number at all means day 1, not the clamp. A day already passed stays in
        // this month, so 15 at 20 December gives 15 December, and the unreadable time gives
        // midnight.
        CalcRow("month not a number is day 1", 5, "x", "08:00:00", apr, "2024-04-01 08:00:00");
        CalcRow("month day passed stays in this month", 5, "15", "bad", "2024-12-20 10:00:00",
                "2024-12-15 00:00:00");

        // The mask lists weekdays from Monday to Sunday, one character each: 1000100 marks Monday
        // and Friday, so from Wednesday 8 May the next marked day is Friday 10 May.
        CalcRow("by day Mon and Fri",  6, "1000100", "09:00:00", wed, "2024-05-10 09:00:00");
        // Today counts only while its time is still ahead; unlike the weekly kind, a passed or
        // current time today finds nothing and leaves the fresh object's 0.
        CalcRow("by day today ahead",  6, "0010000", "11:00:00", wed, "2024-05-08 11:00:00");
        CalcRow("by day today passed keeps 0",      6, "0010000", "09:00:00", wed, zero);
        CalcRow("by day today this second keeps 0", 6, "0010000", "10:00:00", wed, zero);
        // An all-zero mask finds nothing; a mask shorter than seven characters marks only its
        // leading days, so 1 is Monday alone and gives 13 May.
        CalcRow("by day empty mask",   6, "0000000", "09:00:00", wed, zero);
        CalcRow("by day short mask",   6, "1", "09:00:00", wed, "2024-05-13 09:00:00");
        // The seventh character is Sunday; from Tuesday 31 December, a Wednesday mark gives 1
        // January 2025.
        CalcRow("by day Sunday is 7th", 6, "0000001", "08:00:00", wed, "2024-05-12 08:00:00");
        CalcRow("by day over year end", 6, "0010000", "00:00:00", "2024-12-31 10:00:00",
                "2025-01-01 00:00:00");
        CalcRow("by day into leap day", 6, "0001000", "08:00:00", "2024-02-28 10:00:00",
                "2024-02-29 08:00:00");
        // clang-format on
    }
    void calc() {
        QFETCH(int, kind);
        QFETCH(QString, v1);
        QFETCH(QString, v2);
        QFETCH(QString, now);
        QFETCH(QString, expected);
        TScheduleObject o;
        Arm(o, kind, v1, v2, now);
        QCOMPARE(Text(o.ScheduleTime()), expected);
        QCOMPARE(o.ScheduleType(), TScheduleType(kind));
        // Besides the computed moment, the kind and all three texts must be stored exactly as
        // given, blanks and lower case included, not in a normalised form.
        QCOMPARE(o.SchValue1(), v1);
        QCOMPARE(o.SchValue2(), v2);
        QCOMPARE(o.SchValue3(), QStringLiteral("Meow"));
    }

    // Texts that do not read in the fixed layout give 0, whatever the locale.
    void unreadableTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("words") << "tomorrow";
        // Fields that look valid but name no real moment are rejected, as are separators or extra
        // text outside the layout.
        QTest::newRow("29 Feb of a common year") << "2023-02-29 08:00:00";
        QTest::newRow("month 13") << "2024-13-01 08:00:00";
        QTest::newRow("hour 24") << "2024-05-06 24:00:00";
        QTest::newRow("second 60") << "2024-05-06 23:59:60";
        QTest::newRow("ISO T") << "2024-05-06T08:00:00";
        QTest::newRow("slashes") << "2024/05/06 08:00:00";
        QTest::newRow("two-digit year") << "24-05-06 08:00:00";
        QTest::newRow("trailing text") << "2024-05-06 08:00:00 PM";
        QTest::newRow("four time fields") << "2024-05-06 08:00:00:00";
    }
    void unreadableTexts() {
        QFETCH(QString, text);
        TScheduleObject o;
        // A readable moment is set first, so the 0 afterwards shows that new unreadable text
        // replaces the earlier moment rather than leaving it in place.
        Arm(o, stFixedTime, QStringLiteral("2024-05-06 09:00:00"), QString(),
            "2024-05-06 08:00:00");
        QCOMPARE(Text(o.ScheduleTime()), QStringLiteral("2024-05-06 09:00:00"));
        o.SetSchValues(text, QString(), QString());
        QCOMPARE(o.ScheduleTime(), 0.0);
        // A fixed time of 0 never comes due.
        QVERIFY(Run(o, {"1899-12-30 00:00:00", "2024-05-06 08:00:01"}).isEmpty());
    }

    // Which checks find the reminder due, with checks made as a note window
    // makes them (own tick while the timer runs, then the window's check).
    void due_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("v1");
        QTest::addColumn<QString>("v2");
        QTest::addColumn<QString>("setAt");
        QTest::addColumn<QStringList>("checks");
        QTest::addColumn<QStringList>("fired");
        // clang-format off
        DueRow("fixed on time", 1, "2024-02-29 00:00:00", "", "2024-02-28 23:59:55",
               Seconds("2024-02-28 23:59:56", 10), {"2024-02-29 00:00:00"});
        DueRow("fixed, check 3 s late", 1, "2024-02-29 00:00:00", "", "2024-02-28 23:59:55",
               {"2024-02-28 23:59:59", "2024-02-29 00:00:03", "2024-02-29 00:00:04"},
               {"2024-02-29 00:00:03"});
        // A moment before, or equal to, the moment of setting never fires, even when the clock is
        // later set back onto it.
        DueRow("fixed, past when set", 1, "2024-05-06 09:59:59", "", "2024-05-06 10:00:00",
               Seconds("2024-05-06 09:59:59", 5), {});
        DueRow("fixed, this second when set", 1, "2024-05-06 10:00:00", "", "2024-05-06 10:00:00",
               Seconds("2024-05-06 10:00:00", 5), {});
        // 29 February 2023 does not exist, so nothing fires.
        DueRow("fixed, unreadable", 1, "2023-02-29 00:00:00", "", "2023-02-28 23:59:58",
               Seconds("2023-02-28 23:59:59", 4), {});

        // After the first due event stops the own timer, the window's checks alone fire the next
        // hour, across the year end too; 59:59 fires one second before each full hour.
        DueRow("hourly 00:00 over year end", 2, "00:00", "", "2024-12-31 22:59:58",
               Seconds("2024-12-31 22:59:59", 3) + Seconds("2024-12-31 23:59:59", 3),
               {"2024-12-31 23:00:00", "2025-01-01 00:00:00"});
        DueRow("hourly 59:59", 2, "59:59", "", "2024-05-06 10:59:57",
               Seconds("2024-05-06 10:59:58", 3) + Seconds("2024-05-06 11:59:58", 3),
               {"2024-05-06 10:59:59", "2024-05-06 11:59:59"});
        // A late check past the hour fires at its own moment, and an unreadable minute text such
        // as 61:00 fires on the full hour.
        DueRow("hourly, late over the hour", 2, "00:00", "", "2024-05-06 22:59:58",
               {"2024-05-06 22:59:59", "2024-05-06 23:00:02", "2024-05-06 23:00:03"},
               {"2024-05-06 23:00:02"});
        DueRow("hourly, unreadable is minute 0", 2, "61:00", "", "2024-05-06 22:59:58",
               Seconds("2024-05-06 22:59:59", 3), {"2024-05-06 23:00:00"});

        // Daily moments roll through 29 February into 1 March, a late check catches 23:59:59 after
        // the date has changed, and an unreadable time fires at midnight.
        DueRow("daily midnight into and out of 29 Feb", 3, "00:00:00", "", "2024-02-28 23:59:58",
               Seconds("2024-02-28 23:59:59", 2) + Seconds("2024-02-29 23:59:59", 2),
               {"2024-02-29 00:00:00", "2024-03-01 00:00:00"});
        DueRow("daily, late over year end", 3, "23:59:59", "", "2024-12-31 23:59:57",
               {"2024-12-31 23:59:58", "2025-01-01 00:00:02", "2025-01-01 00:00:03"},
               {"2025-01-01 00:00:02"});
        DueRow("daily, unreadable is midnight", 3, "25:00:00", "", "2024-05-06 23:59:58",
               Seconds("2024-05-06 23:59:59", 3), {"2024-05-07 00:00:00"});

        DueRow("weekly on its own weekday", 4, "Wednesday", "09:00:00", "2024-05-08 08:59:58",
               Seconds("2024-05-08 08:59:59", 3), {"2024-05-08 09:00:00"});
        // A weekly reminder set after its time on its own weekday waits a week; one that has
        // already fired, stopping its own timer, does not fire again the next week.
        DueRow("weekly, own weekday passed: next week", 4, "Wednesday", "09:00:00",
               "2024-05-08 09:00:01",
               Seconds("2024-05-08 09:00:02", 2) + Seconds("2024-05-15 08:59:59", 3),
               {"2024-05-15 09:00:00"});
        DueRow("weekly over year end", 4, "Wednesday", "00:00:00", "2024-12-31 23:59:58",
               Seconds("2024-12-31 23:59:59", 3), {"2025-01-01 00:00:00"});
        DueRow("weekly, stopped timer: not again next week", 4, "Wednesday", "09:00:00",
               "2024-05-08 08:59:58",
               Seconds("2024-05-08 08:59:59", 3) + Seconds("2024-05-15 08:59:59", 3),
               {"2024-05-08 09:00:00"});
        // An abbreviated name is no weekday, so nothing fires.
        DueRow("weekly, no such weekday", 4, "Wed", "00:00:00", "2024-05-07 23:59:58",
               Seconds("2024-05-07 23:59:59", 3), {});

        // Clamped days fire on the month's last day; in February 2024, day 29 fires on the 29th
        // and not on the 28th.
        DueRow("monthly 31 in April", 5, "31", "08:00:00", "2024-04-30 07:59:58",
               Seconds("2024-04-30 07:59:59", 3), {"2024-04-30 08:00:00"});
        DueRow("monthly 31 in common February", 5, "31", "08:00:00", "2023-02-28 07:59:58",
               Seconds("2023-02-28 07:59:59", 3), {"2023-02-28 08:00:00"});
        DueRow("monthly 29 in leap February", 5, "29", "08:00:00", "2024-02-28 07:59:58",
               Seconds("2024-02-28 07:59:59", 3) + Seconds("2024-02-29 07:59:59", 3),
               {"2024-02-29 08:00:00"});
        // A late check catches the last second of a month or year after the date has changed.
        DueRow("monthly, late over month end", 5, "31", "23:59:59", "2024-04-30 23:59:57",
               {"2024-04-30 23:59:58", "2024-05-01 00:00:02", "2024-05-01 00:00:03"},
               {"2024-05-01 00:00:02"});
        DueRow("monthly, late over year end", 5, "31", "23:59:59", "2024-12-31 23:59:57",
               {"2024-12-31 23:59:58", "2025-01-01 00:00:02", "2025-01-01 00:00:03"},
               {"2025-01-01 00:00:02"});
        // Once its own timer has stopped, a monthly reminder fires again only on the same clamped
        // date in a later year: 30 May 2024 is skipped, 30 April 2025 fires, and the 29 February
        // moment returns on 28 February 2025 at 08:00 but not a second before.
        DueRow("monthly, stopped timer: same day next year", 5, "30", "08:00:00",
               "2024-04-30 07:59:59",
               {"2024-04-30 08:00:00", "2024-05-30 08:00:00", "2025-04-30 08:00:00"},
               {"2024-04-30 08:00:00", "2025-04-30 08:00:00"});
        DueRow("monthly, 29 Feb again in a common year", 5, "29", "08:00:00",
               "2024-02-29 07:59:59",
               {"2024-02-29 08:00:00", "2025-02-28 07:59:59", "2025-02-28 08:00:00"},
               {"2024-02-29 08:00:00", "2025-02-28 08:00:00"});

        // Set after Wednesday's time, 1000100 waits for Friday; a check three seconds late on a
        // marked day fires at its own moment.
        DueRow("by day Mon and Fri", 6, "1000100", "09:00:00", "2024-05-08 10:00:00",
               Seconds("2024-05-08 10:00:01", 2) + Seconds("2024-05-10 08:59:59", 3),
               {"2024-05-10 09:00:00"});
        DueRow("by day, 3 s late", 6, "0010000", "09:00:00", "2024-05-08 08:59:50",
               {"2024-05-08 08:59:59", "2024-05-08 09:00:03", "2024-05-08 09:00:04"},
               {"2024-05-08 09:00:03"});
        DueRow("by day into leap day", 6, "0001000", "00:00:00", "2024-02-28 23:59:58",
               Seconds("2024-02-28 23:59:59", 3), {"2024-02-29 00:00:00"});
        // An empty mask never fires.
        DueRow("by day, empty mask", 6, "0000000", "00:00:00", "2024-02-28 23:59:58",
               Seconds("2024-02-28 23:59:59", 3), {});

        // Kind 0 and the unknown ordinal 9 never fire, whatever their texts.
        DueRow("no reminder", 0, "00:00", "00:00:00", "2024-05-06 23:59:58",
               Seconds("2024-05-06 23:59:59", 3), {});
        DueRow("unknown ordinal", 9, "2024-05-07 00:00:00", "00:00:00", "2024-05-06 23:59:58",
               Seconds("2024-05-06 23:59:59", 3), {});
        // clang-format on
    }
    void due() {
        QFETCH(int, kind);
        QFETCH(QString, v1);
        QFETCH(QString, v2);
        QFETCH(QString, setAt);
        QFETCH(QStringList, checks);
        QFETCH(QStringList, fired);
        TScheduleObject o;
        Arm(o, kind, v1, v2, setAt);
        QCOMPARE(Run(o, checks), fired);
        // The own timer stops at the first due event and only then.
        QCOMPARE(o.TimerActive(), fired.isEmpty());
    }

    void lateCheckComesDueOnce() {
        TScheduleObject o;
        // Only the window's check runs here, so the late check at 10:00:03 alone must find the
        // moment that passed three seconds before; repeating that second or checking the next one
        // must not report it again.
        Arm(o, stFixedTime, "2024-05-06 10:00:00", "", "2024-05-06 09:59:50");
        int count = 0;
        o.OnTimeToGo = [&count](QObject*) { ++count; };
        auto checkAt = [&o](const char* at) {
            Clock::SetNow(At(at));
            o.CheckScheduleStatus();
        };
        checkAt("2024-05-06 09:59:59");
        QCOMPARE(count, 0);
        checkAt("2024-05-06 10:00:03");
        QCOMPARE(count, 1);
        checkAt("2024-05-06 10:00:03");
        checkAt("2024-05-06 10:00:04");
        QCOMPARE(count, 1);

        // Two checks within the due second (own tick and window) report once.
        TScheduleObject p;
        // Set one second ahead so that 10:00:00 is still a future moment; both checks then happen
        // within that second.
        Arm(p, stEveryDay, "10:00:00", "", "2024-05-06 09:59:59");
        int pCount = 0;
        p.OnTimeToGo = [&pCount](QObject*) { ++pCount; };
        Clock::SetNow(At("2024-05-06 10:00:00"));
        p.TimerTick();
        p.CheckScheduleStatus();
        QCOMPARE(pCount, 1);
    }

    // The own tick recomputes before it checks; at the due second of a
    // week-by-day reminder it must still find the moment that just came due.
    void ownTickFindsMomentItRecomputes() {
        TScheduleObject o;
        // 0010001 marks Wednesday and Sunday; the ticks run from 08:59:59 to 09:00:02 and then
        // once more at 09:00:07.
        Arm(o, stEveryWeekByDay, "0010001", "09:00:00", "2024-05-08 08:59:58");
        int count = 0;
        o.OnTimeToGo = [&count](QObject*) { ++count; };
        for (const QString& at :
             Seconds("2024-05-08 08:59:59", 4) + QStringList{"2024-05-08 09:00:07"}) {
            Clock::SetNow(At(at));
            if (o.TimerActive()) o.TimerTick();
        }
        // One report, after which the own timer has stopped and ScheduleTime still holds the
        // moment that fired.
        QCOMPARE(count, 1);
        QVERIFY(!o.TimerActive());
        QCOMPARE(Text(o.ScheduleTime()), QStringLiteral("2024-05-08 09:00:00"));

        // The same for a tick 3 s late, and a recomputation after the report
        // moves on to the next marked day.
        TScheduleObject p;
        Arm(p, stEveryWeekByDay, "0010001", "09:00:00", "2024-05-08 08:59:58");
        // This listener adds to the same counter, so one more report makes it 2.
        p.OnTimeToGo = [&count](QObject*) { ++count; };
        Clock::SetNow(At("2024-05-08 09:00:03"));
        p.TimerTick();
        QCOMPARE(count, 2);
        Clock::SetNow(At("2024-05-08 09:00:04"));
        // Once the moment has passed, recomputing finds Sunday 12 May, the next marked day.
        p.CalcScheduleTime();
        QCOMPARE(Text(p.ScheduleTime()), QStringLiteral("2024-05-12 09:00:00"));
    }

    void reloadWithSameValuesKeepsPendingMoment() {
        TScheduleObject o;
        // Arm sets the third text to Meow, so the reload below repeats all three texts exactly.
        Arm(o, stFixedTime, "2024-05-06 10:00:00", "Meow", "2024-05-06 09:59:50");
        QStringList fired = Run(o, {"2024-05-06 09:59:59"});
        QVERIFY(fired.isEmpty());
        // A reload between the moment and the late check gives the same texts.
        Clock::SetNow(At("2024-05-06 10:00:02"));
        // Reloading after the moment passed but before any check found it keeps that moment
        // pending, so the late check still fires.
        o.SetScheduleType(stFixedTime);
        o.SetSchValues("2024-05-06 10:00:00", "Meow", "Meow");
        QCOMPARE(Run(o, {"2024-05-06 10:00:03"}), QStringList{"2024-05-06 10:00:03"});

        // New texts whose moment already passed never come due.
        TScheduleObject p;
        Arm(p, stFixedTime, "2024-05-06 10:00:00", "", "2024-05-06 09:59:50");
        QVERIFY(Run(p, {"2024-05-06 09:59:59"}).isEmpty());
        Clock::SetNow(At("2024-05-06 10:00:02"));
        // This reload brings a new first text, 10:00:01, which has already passed at 10:00:02, so
        // nothing is left pending.
        p.SetSchValues("2024-05-06 10:00:01", "", "");
        QVERIFY(Run(p, {"2024-05-06 10:00:03", "2024-05-06 10:00:04"}).isEmpty());

        // Neither does a kind set later over texts whose moment passed.
        TScheduleObject q;
        Clock::SetNow(At("2024-05-06 09:00:00"));
        // Values are set while the kind is still none; the daily kind arrives two hours after
        // their 10:00 moment, and checks at noon find nothing late to report.
        q.SetSchValues("10:00:00", "", "");
        Clock::SetNow(At("2024-05-06 12:00:00"));
        q.SetScheduleType(stEveryDay);
        QVERIFY(Run(q, Seconds("2024-05-06 12:00:00", 3)).isEmpty());
    }

    // After its own timer stopped, a week-by-day reminder comes due once more
    // only after values are set again (a reload).
    void weekByDayAfterStop() {
        TScheduleObject o;
        Arm(o, stEveryWeekByDay, "0010000", "09:00:00", "2024-05-08 08:59:58");
        // The first due event stops the own timer, and the next Wednesday passes unreported.
        QCOMPARE(Run(o, Seconds("2024-05-08 08:59:59", 3)), QStringList{"2024-05-08 09:00:00"});
        QVERIFY(Run(o, Seconds("2024-05-15 08:59:59", 3)).isEmpty());
        // On the marked day after its time the search of seven days finds
        // nothing and the last moment stays; the day after, it finds next week.
        Clock::SetNow(At("2024-05-15 10:00:00"));
        o.SetSchValues("0010000", "09:00:00", "Meow");
        QCOMPARE(Text(o.ScheduleTime()), QStringLiteral("2024-05-08 09:00:00"));
        QVERIFY(Run(o, {"2024-05-16 09:59:59"}).isEmpty());
        Clock::SetNow(At("2024-05-16 10:00:00"));
        o.SetSchValues("0010000", "09:00:00", "Meow");
        // Setting values recomputes the moment but does not restart the own timer; the window's
        // checks alone fire it on 22 May.
        QVERIFY(!o.TimerActive());
        QCOMPARE(Text(o.ScheduleTime()), QStringLiteral("2024-05-22 09:00:00"));
        QCOMPARE(Run(o, Seconds("2024-05-22 08:59:59", 3)), QStringList{"2024-05-22 09:00:00"});
    }

    void timerStopsAtFirstDueEventOnly() {
        // Due with nobody listening: nothing happens and the timer runs on.
        TScheduleObject o;
        // OnTimeToGo is still unset here.
        Arm(o, stEveryHour, "00:00", "", "2024-05-06 09:59:59");
        Clock::SetNow(At("2024-05-06 10:00:00"));
        o.TimerTick();
        // A due tick without a listener does not count as the first due event.
        QVERIFY(o.TimerActive());
        // With a listener the next due event stops it, and setting values
        // again does not restart it nor change the kind.
        QCOMPARE(Run(o, Seconds("2024-05-06 10:59:59", 2)), QStringList{"2024-05-06 11:00:00"});
        QVERIFY(!o.TimerActive());
        // Only the minute:second text changes; the window's check then fires at 11:30 even though
        // the own timer has stopped.
        o.SetSchValues("30:00", "", "");
        QVERIFY(!o.TimerActive());
        QCOMPARE(o.ScheduleType(), stEveryHour);
        QCOMPARE(Run(o, Seconds("2024-05-06 11:29:59", 2)), QStringList{"2024-05-06 11:30:00"});
    }

    void ownTimerDrivesChecks() {
        TScheduleObject o;
        Arm(o, stFixedTime, "2024-05-06 10:00:00", "", "2024-05-06 09:59:59");
        int count = 0;
        // Reports driven by SecondTicker come without a sender.
        o.OnTimeToGo = [&count](QObject* sender) {
            QVERIFY(!sender);
            ++count;
        };
        QVERIFY(SecondTicker.Active());
        Clock::SetNow(At("2024-05-06 10:00:00"));
        // Ticking the shared SecondTicker runs this object's own tick.
        SecondTicker.Tick();
        QCOMPARE(count, 1);
        // Raised once, its timer is over: later ticks leave it alone.
        QVERIFY(!o.TimerActive());
        QVERIFY(!SecondTicker.Active());
        Clock::SetNow(At("2024-05-06 10:00:05"));
        SecondTicker.Tick();
        QCOMPARE(count, 1);
    }

    void noneSilences() {
        TScheduleObject o;
        Arm(o, stEveryDay, "10:00:00", "Meow", "2024-05-06 09:59:58");
        // Switching to none keeps the texts and leaves the own timer running, yet no check fires.
        o.SetScheduleType(stNone);
        QVERIFY(Run(o, Seconds("2024-05-06 09:59:59", 3)).isEmpty());
        QCOMPARE(o.SchValue1(), QStringLiteral("10:00:00"));
        QCOMPARE(o.SchValue3(), QStringLiteral("Meow"));
        QVERIFY(o.TimerActive());
    }

    // Kinds whose ScheduleTime is set by its owner keep it through values and
    // recomputation.
    void scheduleTimeLeftAlone_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("none") << 0;
        QTest::newRow("idle") << 7;
        QTest::newRow("since start") << 8;
        QTest::newRow("unknown ordinal") << 9;
    }
    void scheduleTimeLeftAlone() {
        QFETCH(int, kind);
        TScheduleObject o;
        Clock::SetNow(At("2024-05-06 10:00:00"));
        o.SetScheduleType(TScheduleType(kind));
        // 45418.25 is 2024-05-06 06:00:00, as Text shows; for these kinds neither the later texts
        // nor CalcScheduleTime may overwrite it.
        o.SetScheduleTime(45418.25);
        o.SetSchValues("2024-05-06 11:00:00", "11:00:00", "");
        o.CalcScheduleTime();
        QCOMPARE(o.ScheduleTime(), 45418.25);
        QCOMPARE(Text(o.ScheduleTime()), QStringLiteral("2024-05-06 06:00:00"));
    }

    // The duration is the time of day of ScheduleTime; tick count and idle
    // time are injected per check.
    void durations_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("duration");
        QTest::addColumn<qlonglong>("armTick");
        QTest::addColumn<QList<qlonglong>>("ticks");
        QTest::addColumn<QList<qlonglong>>("idles");
        QTest::addColumn<QList<int>>("fired");
        // Thirty seconds as a fraction of a day, the unit of ScheduleTime.
        const double s30 = 30.0 / 86400;
        const QList<qlonglong> noIdle{0, 0, 0, 0, 0};

        // Since-start rows compare the tick count with the duration: 30 s fires at tick 30000, the
        // third check, not at 29999 and not again afterwards. A check that jumps past 30000 fires
        // at its own tick, once, and arming at tick 40000, after the duration was reached, fires
        // nothing.
        QTest::newRow("since start, on time")
            << 8 << s30 << 1000LL << QList<qlonglong>{29000, 29999, 30000, 30500, 31000} << noIdle
            << QList<int>{2};
        QTest::newRow("since start, 3 s late")
            << 8 << s30 << 1000LL << QList<qlonglong>{29000, 33000, 34000} << noIdle
            << QList<int>{1};
        QTest::newRow("since start, passed before arming")
            << 8 << s30 << 40000LL << QList<qlonglong>{41000, 42000} << noIdle << QList<int>{};
        // Whole days in the value are dropped, so 2 days plus 30 s still fires at tick 30000.
        QTest::newRow("since start, days of the value ignored")
            << 8 << 2 + s30 << 1000LL << QList<qlonglong>{29000, 30000, 31000} << noIdle
            << QList<int>{1};
        // Idle rows compare idle time with the duration: 60 s is reached at the second check and
        // fires; 61000 does not fire again, but after idle falls to 0, reaching 60000 a second
        // time fires at the fifth check.
        QTest::newRow("idle reaches a minute, twice")
            << 7 << 60.0 / 86400 << 1000LL << QList<qlonglong>{60000, 61000, 62000, 63000, 123000}
            << QList<qlonglong>{59000, 60000, 61000, 0, 60000} << QList<int>{1, 4};
        // A check that jumps from 59.5 s to 62.5 s of idle time fires there, once.
        QTest::newRow("idle, check late")
            << 7 << 60.0 / 86400 << 1000LL << QList<qlonglong>{61000, 64000, 65000}
            << QList<qlonglong>{59500, 62500, 63500} << QList<int>{1};
        // With a duration of 0, the first check at 1.5 s of idle time does not fire; the drop to
        // 0.2 s, as after input, fires the second check.
        QTest::newRow("idle 0 after input")
            << 7 << 0.0 << 1000LL << QList<qlonglong>{2000, 3000, 4000}
            << QList<qlonglong>{1500, 200, 1200} << QList<int>{1};
        // Idle time stuck at 0 never reaches 30 s, however far the tick count runs.
        QTest::newRow("idle unknown") << 7 << s30 << 1000LL << QList<qlonglong>{30000, 31000, 90000}
                                      << noIdle << QList<int>{};
    }
    void durations() {
        QFETCH(int, kind);
        QFETCH(double, duration);
        QFETCH(qlonglong, armTick);
        QFETCH(QList<qlonglong>, ticks);
        QFETCH(QList<qlonglong>, idles);
        QFETCH(QList<int>, fired);
        // The fake tick count is set before the object is built, so anything the object reads
        // while it is set up is armTick.
        gTick = quint64(armTick);
        Clock::SetNow(At("2024-05-06 10:00:00"));
        TScheduleObject o;
        o.SetScheduleType(TScheduleType(kind));
        o.SetScheduleTime(duration);
        QList<int> got;
        int index = 0;
        // The listener captures index by reference, so each report records the position of the
        // check that made it.
        o.OnTimeToGo = [&](QObject*) { got << index; };
        for (; index < ticks.size(); ++index) {
            gTick = quint64(ticks[index]);
            gIdle = quint64(idles[index]);
            // Only the window's check runs; the own timer is never ticked in these rows.
            o.CheckScheduleStatus();
        }
        QCOMPARE(got, fired);
    }
};

PIMO_TEST_MAIN(TestScheduleObject)
#include "test_scheduleobject.moc"
