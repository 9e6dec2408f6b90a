#pragma once
// Application-defined window messages and their Qt form: a custom event that
// carries (message, wParam, lParam) and, where needed, a typed payload.

#include <QEvent>
#include <QVariant>

#include "notetypes.h"

constexpr int WM_USER = 0x0400;

constexpr int WM_NOTE_TRANSPARENCY = 0x040A;
constexpr int WM_NOTE_SAVESTATE = 0x0414;
constexpr int WM_NOTE_HIDE = 0x041E;
constexpr int WM_NOTE_RELOAD = 0x0428;
constexpr int WM_NOTE_FONTCOLOR = 0x0432;
constexpr int WM_NOTE_FONT = 0x043C;
constexpr int WM_UPDATELANGUAGE = 0x0446;
constexpr int WM_NOTE_CHECKDELETED = 0x045A;
constexpr int WM_NOTE_APPBAR = 0x0464;
constexpr int WM_NOTE_SYNCBEGIN = 0x046E;
constexpr int WM_NOTE_SYNCEND = 0x046F;
constexpr int WM_NOTE_AUDIOSTOPPED = 0x0478;
constexpr int WM_NOTE_CLOSE = 0x0482;
constexpr int WM_NOTE_SHOW = 0x048C;
constexpr int WM_LOGINFAILED = 0x0496;
constexpr int WM_SOCKMESSAGE = 0x2B1A;
// The desktop session ends: every note stores its text (the system's own
// message number).
constexpr int WM_ENDSESSION = 0x0016;

// Modes of the preview/revert/commit messages of the appearance dialogs.
constexpr int APPEARANCE_PREVIEW = 0;
constexpr int APPEARANCE_REVERT = 1;
constexpr int APPEARANCE_COMMIT = 2;

// First parameter of WM_NOTE_APPBAR for "a full-screen application opened or closed".
constexpr int ABN_FULLSCREENAPP = 2;

Q_DECLARE_METATYPE(TFontInfo)

class TNoteMessage : public QEvent {
public:
    static QEvent::Type EventType();

    TNoteMessage(int msg, qintptr wParam, qintptr lParam, QVariant payload = QVariant())
        : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam),
          Payload(std::move(payload)) {}

    const int Msg;
    const qintptr WParam;
    const qintptr LParam;
    // Typed data for messages that carry a record (WM_NOTE_FONT carries a TFontInfo).
    const QVariant Payload;
    // What the handler answers; 0 unless it says otherwise.
    qintptr Result = 0;
};

// The value a note passes as lParam to name its own window (WM_NOTE_AUDIOSTOPPED).
class QWidget;
qintptr WindowHandle(const QWidget* w);
