#pragma once
// The program's one-second tick. Whatever must run once a second (a note's
// reminder check, a reminder's own timer) joins while it needs it; the timer
// runs only while someone has joined, so idle notes wake nothing up.

#include <QTimer>
#include <memory>
#include <vector>

class ITickable {
public:
    virtual void SecondTick() = 0;

protected:
    ~ITickable() = default;
};

class TSecondTicker {
public:
    TSecondTicker() = default;
    TSecondTicker(const TSecondTicker&) = delete;
    TSecondTicker& operator=(const TSecondTicker&) = delete;

    // Joining twice counts once. Leaving during a tick is safe; whoever joins
    // during a tick is first visited at the next one.
    void Add(ITickable* item);
    void Remove(ITickable* item);
    bool Contains(const ITickable* item) const;
    int Count() const;
    bool Active() const { return FTimer && FTimer->isActive(); }
    int Interval() const { return 1000; }

    // One tick at once (tests call it instead of waiting a second).
    void Tick();
    // Forgets everyone (tests).
    void Reset();

private:
    void Compact();

    std::unique_ptr<QTimer> FTimer;
    std::vector<ITickable*> FItems;
    bool FWalking = false;
    bool FHasGaps = false;
};
