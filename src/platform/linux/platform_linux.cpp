/*
 * Linux side of the platform layer. Before the GUI starts it picks X11 or Wayland. It keeps one
 * program instance per user with a lock file and a local socket in a private folder, and it writes
 * and reads an autostart desktop entry. With X11 it holds one display connection of its own.
 * Through it, it marks note windows to stay out of the taskbar and pager and on every desktop,
 * asks the window manager again when a state is dropped, and reports showing-desktop,
 * active-window and window-state changes to one watcher. AcquireSingleInstance must run before
 * ListenForLaterStarts and TellRunningInstance, which use the folder and name it stores.
 */
#include "platform/platform.h"
#include "secretstore.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLocale>
#include <QLockFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <QHash>
#include <QVector>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#ifdef PIMO_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#endif

namespace Platform {

namespace {

// The variable's value, or the home folder plus the fallback when it is unset or empty, cleaned of
// trailing slashes and dot parts. For example, with XDG_CONFIG_HOME unset and home "/home/ann",
// this gives "/home/ann/.config".
QString EnvFolder(const char* var, const QString& fallbackBelowHome) {
    QString v = qEnvironmentVariable(var);
    if (v.isEmpty()) v = QDir::homePath() + fallbackBelowHome;
    return QDir::cleanPath(v);
}

// A text as the value of a desktop entry key: backslashes and line breaks escaped.
QString EntryValue(QString text) {
    // Backslashes are escaped first. Otherwise the backslashes added for line breaks would be
    // doubled again: a line break must become backslash-n, not backslash-backslash-n.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return text;
}

// The reverse of EntryValue, with "\s" also read as a space. A backslash before any other
// character yields that character, so a doubled backslash gives one. A backslash at the very end
// is kept as it is.
QString UnescapeEntryValue(const QString& value) {
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // The i + 1 == size test keeps a trailing lone backslash literal rather than reading past
        // the end.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        if (n == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            out += n;
    }
    return out;
}

// A program path as the first argument of an Exec line: quoted, with the
// characters that are special inside quotes escaped, and "%" doubled so no
// field code is read into it.
QString QuotedExecArgument(const QString& path) {
    // Each of the four special characters gets a backslash in front, and each "%" is written
    // twice. For example, a path holding a"b%c becomes "a\"b%%c" with surrounding quotes.
    QString arg;
    for (QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            arg += QLatin1Char('\\');
        arg += c;
        if (c == QLatin1Char('%')) arg += c;
    }
    return QLatin1Char('"') + arg + QLatin1Char('"');
}

// The program of an Exec line: its first argument, unquoted.
QString FirstExecArgument(const QString& exec) {
    // Leading whitespace is skipped. A quoted argument runs to the next quote that has no
    // backslash before it, dropping each escaping backslash. An unquoted one stops at the first
    // whitespace. For example, a quoted "/opt/my app/run" followed by %u yields /opt/my app/run.
    QString arg;
    int i = 0;
    while (i < exec.size() && exec.at(i).isSpace())
        ++i;
    if (i < exec.size() && exec.at(i) == QLatin1Char('"')) {
        for (++i; i < exec.size() && exec.at(i) != QLatin1Char('"'); ++i) {
            // A backslash takes the next character literally, so an escaped quote does not end the
            // argument.
            if (exec.at(i) == QLatin1Char('\\') && i + 1 < exec.size()) ++i;
            arg += exec.at(i);
        }
    } else {
        for (; i < exec.size() && !exec.at(i).isSpace(); ++i)
            arg += exec.at(i);
    }
    // Undoes the "%" doubling of QuotedExecArgument.
    arg.replace(QLatin1String("%%"), QLatin1String("%"));
    return arg;
}

// Spaces become hyphens and the name is lowercased. For example, "My Notes" maps to
// <config>/autostart/my-notes.desktop. IsAutoStartEnabled, SetAutoStart and AutoStartProgram all
// go through this, so they agree on the file.
QString AutoStartFile(const QString& name) {
    QString file = name;
    file.replace(QLatin1Char(' '), QLatin1Char('-'));
    return EnvFolder("XDG_CONFIG_HOME", "/.config") + "/autostart/" + file.toLower() + ".desktop";
}

#ifdef PIMO_HAVE_X11
// One display connection of our own for the desktop-state queries; only the
// user-interface thread asks them.
Display* X11Display() {
    // `tried` makes the open happen at most once, so a failed open or a non-xcb platform is not
    // retried. Every X11 caller checks for the null this then returns.
    static Display* display = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            display = XOpenDisplay(nullptr);
    }
    return display;
}

// Atoms asked for once: each lookup would be a round trip to the server.
Atom CachedAtom(Display* d, const char* name) {
    // The cache lives for the process and is keyed by name. With only_if_exists False, XInternAtom
    // creates the atom when the server does not have it yet.
    static QHash<QByteArray, Atom> atoms;
    auto it = atoms.constFind(QByteArray(name));
    if (it != atoms.constEnd()) return *it;
    const Atom a = XInternAtom(d, name, False);
    atoms.insert(QByteArray(name), a);
    return a;
}

// Reads what the server sent on our own connection (property changes we
// asked to hear of) and tells the watcher once when any of them matters.
std::function<void()> gDesktopChanged;
// The window whose property changes are heard for full-screen state; None while there is no active
// window.
Window gWatchedActive = None;

// Note windows whose states we keep, and how often the window manager was
// asked for them since the window was last shown: one that refuses is not
// asked forever.
QHash<Window, int> gKeptWindows;
// The _NET_WM_DESKTOP value for all desktops. As the default of WindowCardinal it also makes a
// window without that property count as already on all desktops.
constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;
// The states every note window keeps. KeepNoteWindowState sets them and RestoreKeptStates asks for
// them back.
const char* const kKeptStates[] = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                                   "_NET_WM_STATE_STICKY"};

// Reads up to 1024 atoms. A failed read, a missing property, or a type or format other than 32-bit
// atoms gives an empty list. Xlib hands format-32 items back as longs, hence the unsigned long
// cast.
QVector<Atom> WindowAtoms(Display* d, Window w, const char* property) {
    QVector<Atom> out;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(d, w, CachedAtom(d, property), 0, 1024, False, XA_ATOM, &type, &format,
                           &n, &after, &raw) == Success &&
        raw && type == XA_ATOM && format == 32) {
        for (unsigned long i = 0; i < n; ++i)
            out << Atom(reinterpret_cast<unsigned long*>(raw)[i]);
    }
    if (raw) XFree(raw);
    return out;
}

// A cardinal property; `def` when the window has none.
unsigned long WindowCardinal(Display* d, Window w, const char* property, Atom type,
                             unsigned long def) {
    // Reads one 32-bit item. The mask keeps only the low 32 bits, so 0xFFFFFFFF still compares
    // equal to kAllDesktops where long is 64 bits wide.
    unsigned long value = def;
    Atom actual = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(d, w, CachedAtom(d, property), 0, 1, False, type, &actual, &format, &n,
                           &after, &raw) == Success &&
        raw && n >= 1 && format == 32)
        value = reinterpret_cast<unsigned long*>(raw)[0] & 0xFFFFFFFFul; // Xlib widens to long
    if (raw) XFree(raw);
    return value;
}

// A client message sent to the root window with the substructure masks; this is how state and
// desktop requests reach the window manager. Its four data words are the caller's.
void SendToWindowManager(Display* d, Window w, const char* message, long l0, long l1, long l2,
                         long l3) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = CachedAtom(d, message);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
}

// A shown note window that lost a kept state gets it back through the
// window manager, as the desktop's conventions ask for shown windows.
void RestoreKeptStates(Display* d, Window w) {
    // Only kept windows are handled, and only while fewer than 3 requests have gone out since the
    // counter was last reset.
    auto it = gKeptWindows.find(w);
    if (it == gKeptWindows.end() || *it >= 3) return;
    constexpr unsigned long kNormalState = 1;
    // Only a normally mapped window (WM_STATE 1) is asked for. A missing WM_STATE reads as 0, so a
    // hidden window is left alone.
    if (WindowCardinal(d, w, "WM_STATE", CachedAtom(d, "WM_STATE"), 0) != kNormalState) return;
    const QVector<Atom> states = WindowAtoms(d, w, "_NET_WM_STATE");
    // Only what the window manager says it supports: asking for more is in vain.
    static const QVector<Atom> supported = WindowAtoms(d, DefaultRootWindow(d), "_NET_SUPPORTED");
    QVector<Atom> missing;
    for (const char* name : kKeptStates) {
        const Atom a = CachedAtom(d, name);
        if (!states.contains(a) && supported.contains(a)) missing << a;
    }
    const bool allDesktops =
        WindowCardinal(d, w, "_NET_WM_DESKTOP", XA_CARDINAL, kAllDesktops) == kAllDesktops;
    // When nothing is missing, it returns without spending one of the three attempts.
    if (missing.isEmpty() && allDesktops) return;
    ++*it;
    constexpr long kAdd = 1, kFromApplication = 1;
    // One _NET_WM_STATE message carries at most two atoms (data words 1 and 2), so the missing
    // states go out in pairs. With three missing, two messages are sent, the second with 0 as its
    // second atom.
    for (int i = 0; i < missing.size(); i += 2)
        SendToWindowManager(d, w, "_NET_WM_STATE", kAdd, long(missing[i]),
                            i + 1 < missing.size() ? long(missing[i + 1]) : 0, kFromApplication);
    if (!allDesktops)
        SendToWindowManager(d, w, "_NET_WM_DESKTOP", long(kAllDesktops), kFromApplication, 0, 0);
    // Flushes so the requests leave now; no reply is awaited.
    XFlush(d);
}

// Takes every event already queued on the connection. Property events of kept note windows go to
// RestoreKeptStates and never reach the watcher. A change of the root's active window moves the
// listening to the new window. Showing-desktop and window-state changes mark a change. The watcher
// is called once at the end, however many events arrived.
void DrainDisplay() {
    Display* d = X11Display();
    if (!d) return;
    bool changed = false;
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type != PropertyNotify) continue;
        const Atom a = ev.xproperty.atom;
        if (gKeptWindows.contains(ev.xproperty.window)) {
            // Shown again (or hidden): the window manager may be asked anew.
            if (a == CachedAtom(d, "WM_STATE")) gKeptWindows[ev.xproperty.window] = 0;
            if (a == CachedAtom(d, "WM_STATE") || a == CachedAtom(d, "_NET_WM_STATE") ||
                a == CachedAtom(d, "_NET_WM_DESKTOP"))
                RestoreKeptStates(d, ev.xproperty.window);
            continue;
        }
        if (a == CachedAtom(d, "_NET_ACTIVE_WINDOW") &&
            ev.xproperty.window == DefaultRootWindow(d)) {
            // Full-screen state lives on the active window: listen there instead.
            if (gWatchedActive != None) XSelectInput(d, gWatchedActive, NoEventMask);
            gWatchedActive = None;
            Atom type = None;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* raw = nullptr;
            // Reads the new active window straight from the root property. A missing or malformed
            // value leaves gWatchedActive at None.
            if (XGetWindowProperty(d, DefaultRootWindow(d), a, 0, 1, False, XA_WINDOW, &type,
                                   &format, &n, &after, &raw) == Success &&
                raw && n == 1 && format == 32)
                gWatchedActive = Window(reinterpret_cast<unsigned long*>(raw)[0]);
            if (raw) XFree(raw);
            if (gWatchedActive != None) XSelectInput(d, gWatchedActive, PropertyChangeMask);
            // Counted as a change even when no window is active, since full-screen state then
            // ends.
            changed = true;
        } else if (a == CachedAtom(d, "_NET_SHOWING_DESKTOP") ||
                   a == CachedAtom(d, "_NET_WM_STATE")) {
            changed = true;
        }
    }
    if (changed && gDesktopChanged) gDesktopChanged();
}

// Hears what the server sends on our own connection, once set up.
void ListenToDisplay(Display* d) {
    // One notifier for the process, owned by the application object; later calls do nothing.
    static QSocketNotifier* notifier = nullptr;
    if (notifier) return;
    notifier = new QSocketNotifier(ConnectionNumber(d), QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { DrainDisplay(); });
}

// Our own requests may read events into the client's queue, where the socket
// notifier cannot see them: hand them to the watcher afterwards.
struct TDrainAfter {
    // The connection whose client-side queue is checked when the guard goes out of scope.
    Display* D;
    // Runs when the query function holding the guard returns. The drain is queued rather than
    // called, so the watcher runs from the event loop and not inside the query. Nothing is queued
    // while no watcher is set.
    ~TDrainAfter() {
        if (gDesktopChanged && XQLength(D) > 0)
            QMetaObject::invokeMethod(
                qApp, [] { DrainDisplay(); }, Qt::QueuedConnection);
    }
};

// True only when the read succeeds and the property has the asked type and format 32. `data` takes
// the buffer whenever one came back, even of the wrong type, so its deleter frees it. `count` gets
// the number of items read.
bool WindowProperty(Display* d, Window w, const char* name, Atom type, long maxItems,
                    std::unique_ptr<unsigned char, int (*)(void*)>* data, unsigned long* count) {
    Atom prop = CachedAtom(d, name);
    if (prop == None) return false;
    Atom actualType = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(d, w, prop, 0, maxItems, False, type, &actualType, &format, count,
                           &after, &raw) != Success ||
        raw == nullptr) {
        return false;
    }
    data->reset(raw);
    return actualType == type && format == 32;
}
#endif

} // namespace

namespace {

// Opens and closes a connection to test the display. Built without X11, any non-empty name counts
// as openable.
bool XDisplayOpens(const QByteArray& name) {
#ifdef PIMO_HAVE_X11
    Display* d = XOpenDisplay(name.constData());
    if (!d) return false;
    XCloseDisplay(d);
    return true;
#else
    return !name.isEmpty();
#endif
}

// A compositor listens on $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY (or on the path
// WAYLAND_DISPLAY gives): connecting to it tells whether it runs.
bool WaylandReachable(const QByteArray& display) {
    // A relative name is joined to the runtime folder. For example, "wayland-0" with runtime
    // "/run/user/1000" gives "/run/user/1000/wayland-0". An absolute name is used as it is.
    QByteArray path = display;
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) return false;
        path = runtime + '/' + path;
    }
    sockaddr_un addr{};
    // The path must leave room in sun_path for its ending zero, which the zeroed address supplies.
    // A longer path counts as unreachable.
    if (path.size() >= int(sizeof addr.sun_path)) return false;
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The socket is closed at once; only whether the connect succeeded matters.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

bool WaylandPluginInstalled() {
    // Looks only for plugin files named libqwayland* in Qt's platforms folder.
    const QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !dir.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

QString Quoted(const QByteArray& v) {
    return QLatin1Char('"') + QString::fromLocal8Bit(v) + QLatin1Char('"');
}

// The reasons are joined with "; " into one sentence telling the user to start from a desktop
// session.
QString CannotStart(const QStringList& reasons) {
    return QStringLiteral("Pimo Note cannot start: ") + reasons.join(QStringLiteral("; ")) +
           QStringLiteral(". Start it from a desktop session.");
}

} // namespace

// Sets QT_QPA_PLATFORM, so it only takes effect if called before the application object is made.
// The order is: the user's own choice, then an X display that opens (also under XWayland), then a
// reachable Wayland compositor. It returns false with a message when none works. True may still
// carry an informational message.
bool PrepareGuiPlatform(QString* message) {
    message->clear();
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QString xProblem =
        x11.isEmpty()
            ? QStringLiteral("no X display is set (DISPLAY)")
            : QStringLiteral("the X display %1 (DISPLAY) cannot be opened").arg(Quoted(x11));
    const QString waylandProblem =
        wayland.isEmpty()
            ? QStringLiteral("no Wayland display is set (WAYLAND_DISPLAY)")
            : QStringLiteral("the Wayland display %1 (WAYLAND_DISPLAY) cannot be reached")
                  .arg(Quoted(wayland));

    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (!chosen.isEmpty()) {
        // The user's choice stands; only a single X11 or Wayland choice that
        // cannot work is reported here instead of by Qt's abort.
        const QByteArray plugin = chosen.split(':').first();
        // A list of fallback platforms, separated by ';', is left entirely to Qt. `plugin` is the
        // part before any ':' options, so "wayland:x" gives "wayland".
        if (chosen.contains(';')) return true;
        if (plugin == "xcb" && !XDisplayOpens(x11)) {
            *message = CannotStart({xProblem});
            return false;
        }
        // startsWith also covers plugin names that extend "wayland".
        if (plugin.startsWith("wayland") && (wayland.isEmpty() || !WaylandReachable(wayland))) {
            *message = CannotStart({waylandProblem});
            return false;
        }
        return true;
    }
    // X is preferred whenever its display opens, even in a Wayland session, and then pinned to
    // xcb.
    if (!x11.isEmpty() && XDisplayOpens(x11)) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    if (!wayland.isEmpty() && WaylandReachable(wayland)) {
        // The plugin is checked only on this path, where Wayland is the only way left.
        if (!WaylandPluginInstalled()) {
            *message = CannotStart(
                {xProblem, QStringLiteral("the Wayland display %1 runs without an X server "
                                          "(XWayland) and Qt's Wayland platform plugin is not "
                                          "installed (package qt6-wayland)")
                               .arg(Quoted(wayland))});
            return false;
        }
        // Success, but with a notice about what native Wayland windows cannot do.
        qputenv("QT_QPA_PLATFORM", "wayland");
        *message = QStringLiteral("Pimo Note: the Wayland display %1 runs without an X server "
                                  "(XWayland), so notes open as Wayland windows. There they "
                                  "cannot place themselves: they open where the desktop puts "
                                  "them, and docking at the screen edges does not work.")
                       .arg(Quoted(wayland));
        return true;
    }
    *message = CannotStart({xProblem, waylandProblem});
    return false;
}

namespace {

// Set by AcquireSingleInstance. While it is empty, ListenForLaterStarts and TellRunningInstance
// return false.
QString gInstanceFolder;
QString gInstanceName;

// A folder only this user may write: owned by the user, with every right for
// the owner and no right to write for group or others. `followLinks` is false
// for the folder we make in the shared temporary folder, where a link could
// lead anywhere.
bool IsPrivateFolder(const QString& path, bool followLinks) {
    // With lstat, a symbolic link is not a directory and fails the test. The mode needs all owner
    // bits and no group or other write bit. For example, 0700 and 0755 pass, while 0775 fails.
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    if ((followLinks ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st)) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0700) == 0700 &&
           (st.st_mode & 0022) == 0;
}

// Spaces become hyphens but case is kept, unlike the autostart file. For example, "My Notes" with
// ".lock" gives <folder>/My-Notes.lock.
QString InstanceFile(const QString& suffix) {
    QString file = gInstanceName;
    file.replace(QLatin1Char(' '), QLatin1Char('-'));
    return gInstanceFolder + QLatin1Char('/') + file + suffix;
}

} // namespace

// The lock sits in a static for the life of the process, so a call after success returns Acquired
// at once. The folder is stored and reported even when the call fails.
TInstanceLock AcquireSingleInstance(const QString& name, QString* folder) {
    static std::unique_ptr<QLockFile> lock;
    if (lock) return TInstanceLock::Acquired;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool useRuntime = !runtime.isEmpty() && QFileInfo(runtime).isDir();
    QString dir = QDir::cleanPath(runtime);
    if (!useRuntime) {
        // The session gave no runtime folder: one of our own in the shared
        // temporary folder. One that exists already is checked, never changed:
        // whoever made it could have put anything inside.
        dir = QDir::tempPath() + QStringLiteral("/pimo-") + QString::number(getuid());
        ::mkdir(QFile::encodeName(dir).constData(), 0700);
    }
    gInstanceFolder = dir;
    gInstanceName = name;
    if (folder) *folder = dir;
    // Links are followed only in the session's runtime folder, not in the shared temporary one.
    if (!IsPrivateFolder(dir, useRuntime)) return TInstanceLock::NoPrivateFolder;
    auto candidate = std::make_unique<QLockFile>(InstanceFile(QStringLiteral(".lock")));
    candidate->setStaleLockTime(0);
    // tryLock(0) does not wait. Only LockFailedError means another holder; any other error is
    // reported as no private folder.
    if (!candidate->tryLock(0))
        return candidate->error() == QLockFile::LockFailedError ? TInstanceLock::AlreadyRunning
                                                                : TInstanceLock::NoPrivateFolder;
    lock = std::move(candidate);
    return TInstanceLock::Acquired;
}

// Runs after the lock is held; the server is owned by the application object. Each connection
// reads at most 16 bytes on its first readyRead and is then hung up. Only an exact "show\n" calls
// `started`.
bool ListenForLaterStarts(std::function<void()> started) {
    if (gInstanceFolder.isEmpty()) return false;
    auto* server = new QLocalServer(qApp);
    const QString path = InstanceFile(QStringLiteral(".sock"));
    // We hold the guard: a channel left behind is from an instance that died.
    QLocalServer::removeServer(path);
    // Restricts the socket to the same user.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return false;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, started] {
        while (QLocalSocket* s = server->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, s, [s, started] {
                // One short request a connection; anything else is dropped.
                const QByteArray request = s->read(16);
                s->disconnectFromServer();
                if (request == "show\n") started();
            });
        }
    });
    return true;
}

// Each of the three waits takes at most 2 seconds. True means the request was written, not that
// the running instance acted on it.
bool TellRunningInstance() {
    if (gInstanceFolder.isEmpty()) return false;
    QLocalSocket s;
    s.connectToServer(InstanceFile(QStringLiteral(".sock")));
    if (!s.waitForConnected(2000)) return false;
    s.write("show\n");
    const bool sent = s.waitForBytesWritten(2000);
    // Wait until the running instance has read the request and hung up.
    if (sent && s.state() == QLocalSocket::ConnectedState) s.waitForDisconnected(2000);
    return sent;
}

// XDG_DATA_HOME, or ~/.local/share when unset.
QString UserAppDataFolder() {
    return EnvFolder("XDG_DATA_HOME", "/.local/share");
}

bool IsAutoStartEnabled(const QString& name) {
    return QFileInfo::exists(AutoStartFile(name));
}

bool SetAutoStart(const QString& name, const QString& programPath, bool enabled, QString* error) {
    const QString path = AutoStartFile(name);
    // Disabling counts as done when there is no file to remove.
    if (!enabled) return !QFileInfo::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error =
                QStringLiteral("cannot create the folder %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // QSaveFile writes a temporary file and replaces the entry only on commit, so a failed write
    // leaves the old entry in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error) *error = f.errorString();
        return false;
    }
    QTextStream out(&f);
    // The path is first quoted by QuotedExecArgument, then escaped by EntryValue; AutoStartProgram
    // undoes both in reverse order. For example, a\b becomes "a\\b", then "a\\\\b" in the file.
    // Unescaping gives "a\\b" back, and FirstExecArgument yields a\b.
    out << "[Desktop Entry]\nType=Application\nName=" << EntryValue(name)
        << "\nExec=" << EntryValue(QuotedExecArgument(programPath))
        << "\nX-GNOME-Autostart-enabled=true\n";
    out.flush();
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

// Reads only keys in the [Desktop Entry] group and skips lines with no key before '='. The last
// Exec wins. Hidden=true or X-GNOME-Autostart-enabled=false gives an empty result, as does a
// missing or unreadable file.
QString AutoStartProgram(const QString& name) {
    QFile f(AutoStartFile(name));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    bool inEntry = false;
    QString exec;
    bool off = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (!inEntry || eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = UnescapeEntryValue(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("Hidden"))
            off = off || value == QLatin1String("true");
        else if (key == QLatin1String("X-GNOME-Autostart-enabled"))
            off = off || value == QLatin1String("false");
    }
    return off ? QString() : FirstExecArgument(exec);
}

// An empty key returns empty, with the error UserSecretKey gave. An empty encryption result sets
// its own error.
QString ProtectSecret(const QByteArray& plain, QString* error) {
    const QByteArray key = Detail::UserSecretKey(error);
    if (key.isEmpty()) return QString();
    const QString out = Detail::Encrypt(key, plain);
    if (out.isEmpty() && error) *error = QStringLiteral("the secret could not be encrypted");
    return out;
}

// The key is fetched without an error text; a failure surfaces as Decrypt's result.
bool UnprotectSecret(const QString& protectedText, QByteArray* plain) {
    return Detail::Decrypt(Detail::UserSecretKey(), protectedText, plain);
}

// An exact language and territory match wins. Otherwise the first entry with the same language is
// used, and otherwise 1033. For example, German in Austria has no exact entry and gets 1031 from
// the German/Germany row.
int SystemDefaultLangId() {
    struct Entry {
        QLocale::Language lang;
        QLocale::Territory territory;
        int id;
    };
    static const Entry table[] = {
        {QLocale::Chinese, QLocale::China, 2052},
        {QLocale::Chinese, QLocale::Taiwan, 1028},
        {QLocale::Chinese, QLocale::HongKong, 3076},
        {QLocale::Chinese, QLocale::Singapore, 4100},
        {QLocale::English, QLocale::UnitedStates, 1033},
        {QLocale::English, QLocale::UnitedKingdom, 2057},
        {QLocale::English, QLocale::Australia, 3081},
        {QLocale::English, QLocale::Canada, 4105},
        {QLocale::German, QLocale::Germany, 1031},
        {QLocale::French, QLocale::France, 1036},
        {QLocale::Japanese, QLocale::Japan, 1041},
        {QLocale::Korean, QLocale::SouthKorea, 1042},
        {QLocale::Spanish, QLocale::Spain, 3082},
        {QLocale::Italian, QLocale::Italy, 1040},
        {QLocale::Russian, QLocale::Russia, 1049},
        {QLocale::Portuguese, QLocale::Brazil, 1046},
    };
    const QLocale loc = QLocale::system();
    int languageOnly = 0;
    for (const Entry& e : table) {
        if (e.lang != loc.language()) continue;
        if (e.territory == loc.territory()) return e.id;
        if (languageOnly == 0) languageOnly = e.id;
    }
    return languageOnly != 0 ? languageOnly : 1033;
}

// True only when the root's _NET_SHOWING_DESKTOP reads nonzero. It is false without X or without
// the property.
bool IsDesktopInFront() {
#ifdef PIMO_HAVE_X11
    Display* d = X11Display();
    if (!d) return false;
    // The property read may pull unrelated events into the client queue; the guard hands them on
    // afterwards.
    TDrainAfter drain{d};
    std::unique_ptr<unsigned char, int (*)(void*)> data(nullptr, XFree);
    unsigned long count = 0;
    if (!WindowProperty(d, DefaultRootWindow(d), "_NET_SHOWING_DESKTOP", XA_CARDINAL, 1, &data,
                        &count) ||
        count < 1)
        return false;
    return reinterpret_cast<unsigned long*>(data.get())[0] != 0;
#else
    return false;
#endif
}

// True when the active window's _NET_WM_STATE, read up to 64 atoms, contains the full-screen atom.
// It is false with no active window or no X.
bool IsFullScreenAppActive() {
#ifdef PIMO_HAVE_X11
    Display* d = X11Display();
    if (!d) return false;
    TDrainAfter drain{d};
    std::unique_ptr<unsigned char, int (*)(void*)> active(nullptr, XFree);
    unsigned long count = 0;
    if (!WindowProperty(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1, &active,
                        &count) ||
        count < 1)
        return false;
    const Window w = reinterpret_cast<unsigned long*>(active.get())[0];
    if (w == None) return false;
    const Atom fullScreen = CachedAtom(d, "_NET_WM_STATE_FULLSCREEN");
    std::unique_ptr<unsigned char, int (*)(void*)> states(nullptr, XFree);
    // `count` is reused to hold the number of states read.
    if (fullScreen == None || !WindowProperty(d, w, "_NET_WM_STATE", XA_ATOM, 64, &states, &count))
        return false;
    const auto* atoms = reinterpret_cast<unsigned long*>(states.get());
    for (unsigned long i = 0; i < count; ++i)
        if (atoms[i] == fullScreen) return true;
    return false;
#else
    return false;
#endif
}

// Keeping windows out of the taskbar is done through the X connection only, so this follows
// whether one exists.
bool CanKeepOutOfTaskbar() {
#ifdef PIMO_HAVE_X11
    return X11Display() != nullptr;
#else
    return false;
#endif
}

// Adds the kept states to the window's own list, sets it on all desktops, watches its property
// changes and resets its request counter. It returns false without X or for window id 0.
bool KeepNoteWindowState(quintptr windowId) {
#ifdef PIMO_HAVE_X11
    Display* d = X11Display();
    if (!d || windowId == 0) return false;
    TDrainAfter drain{d};
    const Window w = Window(windowId);
    // Set on the unmapped window, the window manager reads them when mapping;
    // states others set (the toolkit's) stay.
    QVector<Atom> states = WindowAtoms(d, w, "_NET_WM_STATE");
    for (const char* name : kKeptStates)
        if (!states.contains(CachedAtom(d, name))) states << CachedAtom(d, name);
    // Format-32 data is handed to XChangeProperty as an array of longs, hence the copy.
    QVector<unsigned long> values(states.begin(), states.end());
    XChangeProperty(d, w, CachedAtom(d, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.constData()), values.size());
    unsigned long desktop = kAllDesktops;
    XChangeProperty(d, w, CachedAtom(d, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktop), 1);
    // The window manager drops them when the window is hidden, and may drop
    // them at other times: their changes are watched, and the states asked
    // back while the window is shown.
    if (!gKeptWindows.contains(w)) XSelectInput(d, w, PropertyChangeMask);
    gKeptWindows[w] = 0;
    ListenToDisplay(d);
    // XSync, not a flush: it returns only once the server has applied both properties.
    XSync(d, False);
    return true;
#else
    Q_UNUSED(windowId);
    return false;
#endif
}

// A later call replaces the watcher, while the root subscription and the fake event are set up
// only once. Returns false without X.
bool WatchDesktopState(std::function<void()> changed) {
#ifdef PIMO_HAVE_X11
    Display* d = X11Display();
    if (!d) return false;
    gDesktopChanged = std::move(changed);
    static bool watching = false;
    if (!watching) {
        watching = true;
        XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
        ListenToDisplay(d);
        // Listen on the window that is active now, too.
        XEvent fake{};
        fake.type = PropertyNotify;
        fake.xproperty.window = DefaultRootWindow(d);
        fake.xproperty.atom = CachedAtom(d, "_NET_ACTIVE_WINDOW");
        XPutBackEvent(d, &fake);
        XFlush(d);
        QMetaObject::invokeMethod(
            qApp, [] { DrainDisplay(); }, Qt::QueuedConnection);
    }
    return true;
#else
    Q_UNUSED(changed);
    return false;
#endif
}

// Relative paths resolve against the current folder. Input that gives no valid URL returns false
// without opening anything.
bool ShellOpen(const QString& target) {
    QUrl url = QUrl::fromUserInput(target, QDir::currentPath(), QUrl::AssumeLocalFile);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool MoveToTrash(const QString& path) {
    return QFile::moveToTrash(path);
}

// Refuses 0 and negative ids, which kill would treat as process groups, and refuses its own
// process. Sends SIGTERM only.
bool KillProcess(qint64 pid) {
    if (pid <= 0 || pid == qint64(getpid())) return false;
    return ::kill(pid_t(pid), SIGTERM) == 0;
}

// Monotonic milliseconds. For example, 5 seconds and 250,000,000 nanoseconds give 5250.
quint64 TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return quint64(ts.tv_sec) * 1000u + quint64(ts.tv_nsec) / 1000000u;
}

// Idle time from the screen-saver extension. It is 0 when there is no X connection, no extension
// or no info.
quint64 IdleMilliseconds() {
#ifdef PIMO_HAVE_X11
    Display* d = X11Display();
    if (!d) return 0;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(d, &eventBase, &errorBase)) return 0;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return 0;
    quint64 idle = 0;
    if (XScreenSaverQueryInfo(d, DefaultRootWindow(d), info)) idle = info->idle;
    XFree(info);
    return idle;
#else
    return 0;
#endif
}

// Returns `unknown` when the pointer cannot be queried; only buttons 1 to 3 are counted.
bool MouseButtonDown(bool unknown) {
#ifdef PIMO_HAVE_X11
    Display* d = X11Display();
    if (!d) return unknown;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask))
        return unknown;
    return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
#else
    return unknown;
#endif
}

// The window's origin in root-window coordinates; false without X or for id 0.
bool WindowScreenPos(quintptr windowId, int* x, int* y) {
#ifdef PIMO_HAVE_X11
    Display* d = X11Display();
    if (!d || windowId == 0) return false;
    Window child = 0;
    return XTranslateCoordinates(d, Window(windowId), DefaultRootWindow(d), 0, 0, x, y, &child) !=
           0;
#else
    Q_UNUSED(windowId);
    Q_UNUSED(x);
    Q_UNUSED(y);
    return false;
#endif
}

namespace {
// A socket pair: end 1 is written by the signal handler and end 0 is read on the user-interface
// thread. Both ends stay -1 until installed.
int gQuitPipe[2] = {-1, -1};
void (*gQuitHandler)() = nullptr;

// One byte per signal; the end is nonblocking, so a full buffer drops the byte instead of blocking
// the handler.
void OnQuitSignal(int) {
    const char c = 1;
    // Only async-signal-safe work here: wake the user-interface thread.
    [[maybe_unused]] const ssize_t n = ::write(gQuitPipe[1], &c, 1);
}
} // namespace

// Each call replaces the handler, while the pair, notifier and signal actions are set up once. If
// socketpair fails, nothing is installed and the signals keep their default actions.
void InstallQuitHandler(void (*handler)()) {
    gQuitHandler = handler;
    if (gQuitPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gQuitPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gQuitPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        // Reads every byte waiting, so several signals that arrive together make one handler call.
        while (::read(gQuitPipe[0], buf, sizeof buf) > 0) {
        }
        if (gQuitHandler) gQuitHandler();
    });
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

// Reads the whole file into memory. It returns empty when the file cannot be read or has no
// marker. It returns "-1" when no ending 0x01 byte follows the marker or the text is over 64
// bytes. Otherwise it returns the Latin-1 text between the marker and that byte.
QString FileVersionString(const QString& fileName) {
    // Our programs carry their version as a marked text inside the file; the
    // marker is assembled here so this search text never matches itself.
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QByteArray marker = QByteArray("\x01PIMO-FILE") + QByteArray("-VERSION:");
    const QByteArray content = f.readAll();
    const int at = content.indexOf(marker);
    if (at < 0) return QString();
    const int start = at + marker.size();
    const int end = content.indexOf('\x01', start);
    if (end < 0 || end - start > 64) return QStringLiteral("-1");
    return QString::fromLatin1(content.mid(start, end - start));
}

} // namespace Platform
