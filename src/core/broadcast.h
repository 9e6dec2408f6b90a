#pragma once
// Synchronous sends to the note windows of this process. From a worker thread
// the call blocks until the user-interface thread handled every window.

#include <QVariant>
#include <functional>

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

// Runs `work` on the user-interface thread and returns when it is done: the
// synchronous call a worker makes to raise an event there. On that thread
// itself it simply runs.
void RunOnUserInterfaceThread(const std::function<void()>& work);
