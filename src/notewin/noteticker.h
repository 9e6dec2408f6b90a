#pragma once
// The per-second and desktop work of every note window, done once for all:
// one timer checks the notes that carry a reminder, and runs only while some
// do; the show-desktop watcher and the full-screen rule run when the desktop
// reports a change (where it cannot, the desktop is never in front). A
// thousand idle notes therefore cost nothing while nothing happens.

class TFmNote;

namespace NoteTicker {
void Add(TFmNote* note);
void Remove(TFmNote* note);
// A note with a reminder is checked each tick; one without is not visited.
void SetArmed(TFmNote* note, bool armed);
// The watcher visits every note at the next tick (a note's topmost state changed).
void MarkChanged();
// Runs one tick at once (tests call it instead of waiting a second).
void Tick();
// The desktop changed: every note's watcher and the full-screen rule run.
void DesktopChanged();
bool TimerActive();
int Count();
int ArmedCount();
} // namespace NoteTicker
