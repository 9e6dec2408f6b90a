// Cost of the per-second reminder work of many notes: every note's schedule
// object ticks once a second (recompute and check) and its window checks it
// once more. Prints times and heap allocations; asserts nothing.

#include "core/clock.h"
#include "reminders/scheduleobject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// Every heap allocation of the process (operator new and Qt's containers both
// end in malloc) is counted by wrapping the C library's allocator.
#define PIMO_COUNT_ALLOCATIONS 1
namespace {
// Relaxed increments suffice: only the running total is read, and allocations on any thread are
// counted.
std::atomic<long> gAllocations{0};
}
extern "C" {
// glibc's own allocator entry points; the replacements forward to them, so they never call back
// into themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);

// malloc, calloc and realloc each count one allocation per call; realloc counts whether or not it
// moves the block.
void* malloc(size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
// Frees are passed through uncounted.
void free(void* p) noexcept {
    __libc_free(p);
}
}
constexpr bool kCountsAllocations = true;
// A running total since start; callers take differences, as Measure does.
long Allocations() {
    return gAllocations.load(std::memory_order_relaxed);
}
#else
// Without glibc, or under AddressSanitizer, counting is off and Report leaves the allocation
// figures out.
constexpr bool kCountsAllocations = false;
long Allocations() {
    return 0;
}
#endif

namespace {

constexpr int kObjects = 10000;
constexpr int kRounds = 5;

// Pads to at least two digits: 7 gives "07", 42 stays "42".
QString TwoDigits(int v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// A mix of the kinds notes carry, none of them due during the run except by
// chance of the current second.
void Setup(TScheduleObject& o, int i) {
    // i % 8 picks the kind, so each kind gets one object in eight. For i = 13: 13 % 8 = 5 (week by
    // day), time "13:13:31" from 13 % 24, 13 % 60 and 91 % 60.
    static const char* const days[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                       "Friday", "Saturday", "Sunday"};
    const QString time = TwoDigits(i % 24) + ':' + TwoDigits(i % 60) + ':' + TwoDigits(i * 7 % 60);
    switch (i % 8) {
    case 0:
        o.SetScheduleType(stFixedTime);
        // The year 2099 keeps this fixed-time reminder from coming due.
        o.SetSchValues(QStringLiteral("2099-01-01 ") + time, QStringLiteral("Meow"), QString());
        break;
    case 1:
        o.SetScheduleType(stEveryHour);
        // Every-hour reminders take only minutes and seconds.
        o.SetSchValues(TwoDigits(i % 60) + ':' + TwoDigits(i * 7 % 60), QString(), QString());
        break;
    case 2:
        o.SetScheduleType(stEveryDay);
        o.SetSchValues(time, QStringLiteral("Sea gull"), QString());
        break;
    case 3:
        o.SetScheduleType(stEveryWeek);
        o.SetSchValues(QLatin1String(days[i % 7]), time, QString());
        break;
    case 4:
        o.SetScheduleType(stEveryMonth);
        // Day of month from 1 to 31.
        o.SetSchValues(QString::number(i % 31 + 1), time, QStringLiteral("Meow"));
        break;
    case 5:
        o.SetScheduleType(stEveryWeekByDay);
        o.SetSchValues(QStringLiteral("1010100"), time, QString());
        break;
    case 6:
        o.SetScheduleType(stSinceOSStart);
        o.SetScheduleTime(0.5);
        break;
    default: // a note without reminder
        break;
    }
}

struct TResult {
    double ms = 0;
    long allocations = 0;
};

// Counts the allocations of the work alone as the counter's difference across it, and wall time in
// milliseconds.
template <typename F> TResult Measure(F work) {
    const long before = Allocations();
    QElapsedTimer t;
    t.start();
    work();
    TResult r;
    r.ms = double(t.nsecsElapsed()) / 1e6;
    r.allocations = Allocations() - before;
    return r;
}

// Prints every round's time and the best as time per object: a best round of 2.5 ms over 10,000
// objects is 250 ns/object. Allocations come from the last round only.
void Report(const char* what, const std::vector<TResult>& rounds) {
    std::printf("%-34s", what);
    // Starts high so the first round always becomes the best.
    double best = 1e300;
    for (const TResult& r : rounds) {
        std::printf(" %8.3f ms", r.ms);
        if (r.ms < best) best = r.ms;
    }
    const TResult& last = rounds.back();
    std::printf("  | best %6.1f ns/object", best * 1e6 / kObjects);
    if (kCountsAllocations)
        std::printf(", %.2f allocations/object", double(last.allocations) / kObjects);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<TScheduleObject>> objects;
    // Reserving up front keeps the vector's own growth out of the creation figures.
    objects.reserve(kObjects);
    long fired = 0;

    const TResult created = Measure([&] {
        for (int i = 0; i < kObjects; ++i) {
            objects.push_back(std::make_unique<TScheduleObject>());
            Setup(*objects.back(), i);
        }
    });
    // Set after creation, so the creation figures exclude it; fired lives in main for the whole
    // run.
    for (auto& o : objects)
        o->OnTimeToGo = [&fired](QObject*) { ++fired; };

    std::printf("%d schedule objects (8 kinds, 1 in 8 without reminder), %d rounds each\n",
                kObjects, kRounds);
    std::printf("creation and first values: %.1f ms", created.ms);
    if (kCountsAllocations)
        std::printf(", %.1f allocations/object", double(created.allocations) / kObjects);
    std::printf("\n\n");

    // Two passes over the same objects: first with an empty QDateTime, the system clock, then with
    // a fixed moment.
    for (const bool fixedClock : {false, true}) {
        Clock::SetNow(fixedClock ? QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56)) : QDateTime());
        std::printf("%s\n", fixedClock ? "fixed clock (object work alone)"
                                       : "system clock (as the program runs)");
        std::vector<TResult> ticks, checks;
        for (int r = 0; r < kRounds; ++r) {
            ticks.push_back(Measure([&] {
                for (auto& o : objects)
                    o->TimerTick();
            }));
            checks.push_back(Measure([&] {
                for (auto& o : objects)
                    o->CheckScheduleStatus();
            }));
            // One second forward between rounds, as the per-second timer would see.
            Clock::Advance(1);
        }
        Report("  own tick (recompute + check)", ticks);
        Report("  window check (check alone)", checks);
        std::printf("\n");
    }
    // Back to the system clock before the count of reminders that came due is printed.
    Clock::SetNow(QDateTime());
    std::printf("reminders that came due during the run: %ld\n", fired);
    return 0;
}
