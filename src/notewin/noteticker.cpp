#include "noteticker.h"

#include "core/broadcast.h"
#include "core/messages.h"
#include "notewin/fmnote.h"
#include "platform/platform.h"

#include <QPointer>
#include <QTimer>
#include <QVector>
#include <memory>

namespace {

struct TTicker {
    QTimer Timer;
    QVector<TFmNote*> Notes;
    bool FullScreen = false;
};

// Lives while at least one note exists.
std::unique_ptr<TTicker> gTicker;

} // namespace

void NoteTicker::Add(TFmNote* note) {
    if (!gTicker) {
        gTicker = std::make_unique<TTicker>();
        gTicker->Timer.setInterval(1000);
        QObject::connect(&gTicker->Timer, &QTimer::timeout, [] { Tick(); });
        gTicker->Timer.start();
    }
    if (!gTicker->Notes.contains(note))
        gTicker->Notes.append(note);
}

void NoteTicker::Remove(TFmNote* note) {
    if (!gTicker)
        return;
    gTicker->Notes.removeAll(note);
    if (gTicker->Notes.isEmpty())
        gTicker.reset();
}

int NoteTicker::Count() { return gTicker ? gTicker->Notes.size() : 0; }

void NoteTicker::Tick() {
    if (!gTicker)
        return;
    const bool desktopInFront = Platform::IsDesktopInFront();
    const bool fullScreen = Platform::IsFullScreenAppActive();
    // Handlers may close notes (an alert, a delete): walk a guarded copy.
    QVector<QPointer<TFmNote>> notes;
    notes.reserve(gTicker->Notes.size());
    for (TFmNote* n : gTicker->Notes)
        notes.append(n);
    for (const QPointer<TFmNote>& n : notes) {
        if (!n)
            continue;
        n->tmrScheduleTimer();
        if (n)
            n->tmrShowDesktopCheckerTimer(desktopInFront);
    }
    if (gTicker && fullScreen != gTicker->FullScreen) {
        gTicker->FullScreen = fullScreen;
        BroadcastToNotes(WM_NOTE_APPBAR, ABN_FULLSCREENAPP, fullScreen ? 1 : 0);
    }
}
