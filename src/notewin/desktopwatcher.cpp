/*
 * Watches the desktop through the platform layer and fans each change out to every open note
 * window. All state sits in one shared `gState`: whether watching started, whether the desktop is
 * in front, whether a full-screen application is active, and whether a deferred check is queued.
 */
#include "desktopwatcher.h"

#include "core/broadcast.h"
#include "core/messages.h"
#include "notewin/fmnote.h"
#include "platform/platform.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace {

struct TWatchState {
    bool Watching = false;
    bool InFront = false;
    bool FullScreen = false;
    bool Pending = false;
};
TWatchState gState;

} // namespace

void DesktopWatcher::Start() {
    // `Watching` stays false when the platform cannot report, so a later Start tries again.
    if (gState.Watching) return;
    gState.Watching = Platform::WatchDesktopState([] { Changed(); });
}

bool DesktopWatcher::DesktopInFront() {
    return gState.InFront;
}

void DesktopWatcher::NoteChanged() {
    // While the desktop is in front, several notes changing in one turn of the event loop queue
    // only one deferred `Changed()`.
    if (!gState.InFront || gState.Pending) return;
    gState.Pending = true;
    QTimer::singleShot(0, qApp, [] {
        gState.Pending = false;
        Changed();
    });
}

void DesktopWatcher::Changed() {
    const bool inFront = Platform::IsDesktopInFront();
    const bool fullScreen = Platform::IsFullScreenAppActive();
    gState.InFront = inFront;
    // Collected first: a note's answer may open or close windows.
    QList<QPointer<TFmNote>> notes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* n = qobject_cast<TFmNote*>(w)) notes << n;
    for (const QPointer<TFmNote>& n : notes)
        if (n) n->DesktopStateChanged(inFront);
    // The full-screen state is broadcast only when it flips, starting from "not full-screen".
    if (fullScreen != gState.FullScreen) {
        gState.FullScreen = fullScreen;
        BroadcastToNotes(WM_NOTE_APPBAR, ABN_FULLSCREENAPP, fullScreen ? 1 : 0);
    }
}
