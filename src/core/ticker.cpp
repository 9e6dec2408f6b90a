/*
 * Keeps a list of tickables and one QTimer, made on the first Add, that runs while the list is not
 * empty. Tick walks the list under a flag. Removals during the walk leave null gaps, which Compact
 * erases afterwards, so the walk's indices stay valid.
 */
#include "ticker.h"

#include <algorithm>

void TSecondTicker::Add(ITickable* item) {
    if (!item || Contains(item)) return;
    FItems.push_back(item);
    if (!FTimer) {
        FTimer = std::make_unique<QTimer>();
        FTimer->setInterval(Interval());
        // The timer is owned by this ticker and dies with it, so capturing this cannot outlive the
        // ticker.
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Tick(); });
    }
    if (!FTimer->isActive()) FTimer->start();
}

void TSecondTicker::Remove(ITickable* item) {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end()) return;
    if (FWalking) {
        // The walk holds the list: leave a gap, closed after the walk.
        *it = nullptr;
        FHasGaps = true;
        return;
    }
    FItems.erase(it);
    if (FItems.empty() && FTimer) FTimer->stop();
}

bool TSecondTicker::Contains(const ITickable* item) const {
    return item && std::find(FItems.begin(), FItems.end(), item) != FItems.end();
}

int TSecondTicker::Count() const {
    return int(std::count_if(FItems.begin(), FItems.end(), [](ITickable* i) { return i; }));
}

void TSecondTicker::Tick() {
    if (FWalking) return;
    FWalking = true;
    // Size taken before the walk, so items added by a SecondTick wait for the next tick; indexing
    // rather than iterators survives a push_back that reallocates.
    const size_t n = FItems.size();
    for (size_t i = 0; i < n; ++i)
        if (ITickable* item = FItems[i]) item->SecondTick();
    FWalking = false;
    Compact();
}

void TSecondTicker::Compact() {
    if (FHasGaps) {
        FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
        FHasGaps = false;
    }
    if (FItems.empty() && FTimer) FTimer->stop();
}

void TSecondTicker::Reset() {
    FItems.clear();
    FHasGaps = false;
    FTimer.reset();
}
