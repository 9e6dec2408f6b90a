#pragma once
// Synchronous sends to the note windows of this process. From a worker thread
// the call blocks until the user-interface thread handled every window.

#include <QVariant>

class QObject;

// Sends to every top-level window of this process whose caption is
// NoteWindowCaption, hidden ones too. WM_NOTE_CLOSE selects the windows by
// their class TFmNote instead; WM_NOTE_AUDIOSTOPPED skips the window whose
// handle is lParam.
void BroadcastToNotes(int msg, qintptr wParam = 0, qintptr lParam = 0,
                      const QVariant& payload = QVariant());

// Sends one message to one window (or any object) and returns the handler's
// answer. A target that is gone by the time the send is handled gets nothing.
qintptr SendNoteMessage(QObject* target, int msg, qintptr wParam = 0, qintptr lParam = 0,
                        const QVariant& payload = QVariant());
