#include "noteticker.h"

#include "core/broadcast.h"
#include "core/messages.h"
#include "notewin/fmnote.h"
#include "platform/platform.h"

#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct TTicker {
    QTimer Timer;
    std::vector<TFmNote*> Notes;
    std::vector<TFmNote*> Armed;
    bool Walking = false;
    bool HasGaps = false;
    bool DesktopInFront = false;
    bool WatchPending = false;
    bool FullScreen = false;
};

// Lives while at least one note exists.
std::unique_ptr<TTicker> gTicker;

bool Contains(const std::vector<TFmNote*>& v, TFmNote* n) {
    return std::find(v.begin(), v.end(), n) != v.end();
}

// Takes a note out of a list; during a walk it leaves a gap, filled after the walk.
void Take(std::vector<TFmNote*>& v, TFmNote* n) {
    auto it = std::find(v.begin(), v.end(), n);
    if (it == v.end()) return;
    if (gTicker->Walking) {
        *it = nullptr;
        gTicker->HasGaps = true;
    } else {
        v.erase(it);
    }
}

template <typename F> void Walk(std::vector<TFmNote*>& v, F f) {
    // Notes added during the walk wait for the next tick.
    const size_t count = v.size();
    for (size_t i = 0; i < count; ++i)
        if (TFmNote* n = v[i]) f(n);
}

// After a walk: close the gaps, stop the timer when no reminder is left, and
// let the ticker go with the last note.
void FillGaps(bool inWalk) {
    TTicker& t = *gTicker;
    if (t.HasGaps) {
        for (auto* v : {&t.Notes, &t.Armed})
            v->erase(std::remove(v->begin(), v->end(), nullptr), v->end());
        t.HasGaps = false;
    }
    if (t.Armed.empty()) t.Timer.stop();
    if (!t.Notes.empty()) return;
    if (!inWalk) {
        gTicker.reset();
        return;
    }
    // The walk may run inside the timer's own signal: let it go afterwards.
    QTimer::singleShot(0, [] {
        if (gTicker && gTicker->Notes.empty()) gTicker.reset();
    });
}

} // namespace

// While the desktop is in front, a new note or one whose topmost state
// changed must be looked at by the watcher soon; otherwise it already matches.
static void WatchSoon() {
    if (!gTicker || !gTicker->DesktopInFront || gTicker->WatchPending) return;
    gTicker->WatchPending = true;
    QTimer::singleShot(0, &gTicker->Timer, [] {
        if (gTicker) gTicker->WatchPending = false;
        NoteTicker::DesktopChanged();
    });
}

void NoteTicker::Add(TFmNote* note) {
    if (!gTicker) {
        gTicker = std::make_unique<TTicker>();
        gTicker->Timer.setInterval(1000);
        QObject::connect(&gTicker->Timer, &QTimer::timeout, [] { Tick(); });
        static bool watching = false;
        if (!watching) watching = Platform::WatchDesktopState([] { DesktopChanged(); });
    }
    if (!Contains(gTicker->Notes, note)) gTicker->Notes.push_back(note);
    WatchSoon();
}

void NoteTicker::Remove(TFmNote* note) {
    if (!gTicker) return;
    Take(gTicker->Notes, note);
    Take(gTicker->Armed, note);
    if (!gTicker->Walking) FillGaps(false);
}

void NoteTicker::SetArmed(TFmNote* note, bool armed) {
    if (!gTicker || !Contains(gTicker->Notes, note)) return;
    if (!armed)
        Take(gTicker->Armed, note);
    else if (!Contains(gTicker->Armed, note))
        gTicker->Armed.push_back(note);
    if (gTicker->Armed.empty())
        gTicker->Timer.stop();
    else if (!gTicker->Timer.isActive())
        gTicker->Timer.start();
}

void NoteTicker::MarkChanged() {
    WatchSoon();
}

bool NoteTicker::TimerActive() {
    return gTicker && gTicker->Timer.isActive();
}

int NoteTicker::Count() {
    if (!gTicker) return 0;
    return int(std::count_if(gTicker->Notes.begin(), gTicker->Notes.end(),
                             [](TFmNote* n) { return n != nullptr; }));
}

int NoteTicker::ArmedCount() {
    if (!gTicker) return 0;
    return int(std::count_if(gTicker->Armed.begin(), gTicker->Armed.end(),
                             [](TFmNote* n) { return n != nullptr; }));
}

void NoteTicker::Tick() {
    if (!gTicker) return;
    TTicker& t = *gTicker;
    t.Walking = true;
    Walk(t.Armed, [](TFmNote* n) { n->tmrScheduleTimer(); });
    t.Walking = false;
    FillGaps(true);
}

void NoteTicker::DesktopChanged() {
    if (!gTicker) return;
    TTicker& t = *gTicker;
    const bool desktopInFront = Platform::IsDesktopInFront();
    const bool fullScreen = Platform::IsFullScreenAppActive();
    t.DesktopInFront = desktopInFront;
    t.Walking = true;
    Walk(t.Notes, [desktopInFront](TFmNote* n) { n->tmrShowDesktopCheckerTimer(desktopInFront); });
    t.Walking = false;
    FillGaps(true);
    if (gTicker && fullScreen != gTicker->FullScreen) {
        gTicker->FullScreen = fullScreen;
        BroadcastToNotes(WM_NOTE_APPBAR, ABN_FULLSCREENAPP, fullScreen ? 1 : 0);
    }
}
