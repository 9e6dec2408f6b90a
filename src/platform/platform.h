#pragma once
// Operating-system services the note program needs. One implementation per
// operating system is compiled; callers never test the system themselves.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace Platform {

// Chooses the window-system plugin before the application starts when the
// user has not: notes place themselves, which needs X11 (XWayland on Wayland);
// a Wayland session without it gets the Wayland plugin. Returns false when
// no display can be used at all, and `message` then says what is missing;
// true with a message is a notice for the user (notes cannot place themselves).
bool PrepareGuiPlatform(QString* message);

enum class TInstanceLock {
    Acquired,       // this is the only running instance
    AlreadyRunning, // another instance of this user holds the guard
    NoPrivateFolder // no folder that only this user can write holds the guard
};

// Holds the per-user single-instance guard named `name` for the rest of the
// process. The guard lives in a folder that only the user may write, so no
// other user can stop this user's program; `folder` tells which one was used
// or refused.
TInstanceLock AcquireSingleInstance(const QString& name, QString* folder);

// The running instance hears of later starts: `started` runs on the
// user-interface thread each time one asks it to show itself. Needs the
// guard (AcquireSingleInstance); the channel lives in the same private folder.
bool ListenForLaterStarts(std::function<void()> started);
// A later start asks the running instance to show itself. False when it
// could not be reached.
bool TellRunningInstance();

// Per-user application-data folder (what the note program builds its data
// folder in), without a trailing separator.
QString UserAppDataFolder();

// Start with the session: whether the entry named `name` exists, and making or
// removing it so that it starts `programPath`. A failure to make it says why
// in `error`.
bool IsAutoStartEnabled(const QString& name);
bool SetAutoStart(const QString& name, const QString& programPath, bool enabled,
                  QString* error = nullptr);
// The program that the entry named `name` starts, as it is written there;
// empty when there is no entry, it cannot be read or it is switched off.
QString AutoStartProgram(const QString& name);

// Per-user protection of a secret: the protected form can be read back only by
// the same user on the same computer. Unprotect returns false for anything
// else (another user's or computer's value, damaged text). Protect returns ""
// with the reason in `error` when it cannot protect.
QString ProtectSecret(const QByteArray& plain, QString* error = nullptr);
bool UnprotectSecret(const QString& protectedText, QByteArray* plain);

// The system's default language identifier (2052 Simplified Chinese, 1033 US
// English, ...).
int SystemDefaultLangId();

// Keeps a note window out of the taskbar and pager and on every virtual
// desktop, for as long as the window exists: the window manager forgets such
// states when a window is hidden, and some drop them at other times. Call it
// before every show. False where the desktop offers no such hints; a tool
// window is the way there.
bool CanKeepOutOfTaskbar();
bool KeepNoteWindowState(quintptr windowId);

// Calls `changed` on the user-interface thread whenever the desktop's state
// may have changed (show desktop, the active window, its full-screen state).
// False when the desktop cannot report changes; it is then never in front and
// no application is ever full-screen.
bool WatchDesktopState(std::function<void()> changed);

// True while the desktop itself is in front (after "show desktop").
bool IsDesktopInFront();
// True while a full-screen application holds the active window.
bool IsFullScreenAppActive();

// Opens an address or a file with the user's default handler.
bool ShellOpen(const QString& target);
// Moves a file or folder to the trash instead of deleting it.
bool MoveToTrash(const QString& path);
// Ends the process with the given identifier.
bool KillProcess(qint64 pid);

// Milliseconds since the system started (monotonic).
quint64 TickCount();
// Milliseconds since the user last used keyboard or mouse; 0 when unknown.
quint64 IdleMilliseconds();

// True while a mouse button is held down anywhere on the desktop; used to
// notice the end of a move or resize that the window system runs. Returns
// `unknown` when the desktop cannot tell.
bool MouseButtonDown(bool unknown);

// Where the window system really has a top-level window (its top-left
// corner on the screen). Some window managers move windows without the
// toolkit hearing of it. False when the system cannot tell.
bool WindowScreenPos(quintptr windowId, int* x, int* y);

// Calls `handler` on the user-interface thread when the session asks the
// program to end (SIGTERM, SIGINT, SIGHUP on Linux).
void InstallQuitHandler(void (*handler)());

// Version text "a.b.c.d" of a program file; empty when the file carries none.
QString FileVersionString(const QString& fileName);

} // namespace Platform
