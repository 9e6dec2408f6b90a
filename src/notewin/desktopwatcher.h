#pragma once
// The show-desktop watcher and the full-screen rule of the note windows. They
// run when the desktop reports a change, not once a second: a thousand idle
// notes cost nothing while nothing happens. Where the desktop cannot report,
// it is never in front and no application is ever full-screen.

namespace DesktopWatcher {
// Starts listening to the desktop (once; later calls do nothing).
void Start();
// The desktop changed: every note window's watcher and the full-screen rule run.
void Changed();
// A note appeared or its topmost state changed: while the desktop is in
// front, it is looked at soon.
void NoteChanged();
bool DesktopInFront();
} // namespace DesktopWatcher
