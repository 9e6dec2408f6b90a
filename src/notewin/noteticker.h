#pragma once
// One timer for the per-second work of every note window: the reminder check
// and the show-desktop watcher. The desktop state is asked once per tick for
// all notes, so a thousand notes cost one query, not a thousand.

class TFmNote;

namespace NoteTicker {
void Add(TFmNote* note);
void Remove(TFmNote* note);
// Runs one tick at once (tests call it instead of waiting a second).
void Tick();
int Count();
} // namespace NoteTicker
