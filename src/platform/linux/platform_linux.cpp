#include "platform/platform.h"
#include "secretstore.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QLockFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <QHash>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#ifdef PIMO_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#endif

namespace Platform {

namespace {

QString EnvFolder(const char* var, const QString& fallbackBelowHome) {
    QString v = qEnvironmentVariable(var);
    if (v.isEmpty()) v = QDir::homePath() + fallbackBelowHome;
    return QDir::cleanPath(v);
}

QString AutoStartFile(const QString& name) {
    QString file = name;
    file.replace(QLatin1Char(' '), QLatin1Char('-'));
    return EnvFolder("XDG_CONFIG_HOME", "/.config") + "/autostart/" + file.toLower() + ".desktop";
}

#ifdef PIMO_HAVE_X11
// One display connection of our own for the desktop-state queries; only the
// user-interface thread asks them.
Display* X11Display() {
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
Window gWatchedActive = None;

void DrainDisplay() {
    Display* d = X11Display();
    if (!d) return;
    bool changed = false;
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type != PropertyNotify) continue;
        const Atom a = ev.xproperty.atom;
        if (a == CachedAtom(d, "_NET_ACTIVE_WINDOW") &&
            ev.xproperty.window == DefaultRootWindow(d)) {
            // Full-screen state lives on the active window: listen there instead.
            if (gWatchedActive != None) XSelectInput(d, gWatchedActive, NoEventMask);
            gWatchedActive = None;
            Atom type = None;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* raw = nullptr;
            if (XGetWindowProperty(d, DefaultRootWindow(d), a, 0, 1, False, XA_WINDOW, &type,
                                   &format, &n, &after, &raw) == Success &&
                raw && n == 1 && format == 32)
                gWatchedActive = Window(reinterpret_cast<unsigned long*>(raw)[0]);
            if (raw) XFree(raw);
            if (gWatchedActive != None) XSelectInput(d, gWatchedActive, PropertyChangeMask);
            changed = true;
        } else if (a == CachedAtom(d, "_NET_SHOWING_DESKTOP") ||
                   a == CachedAtom(d, "_NET_WM_STATE")) {
            changed = true;
        }
    }
    if (changed && gDesktopChanged) gDesktopChanged();
}

// Our own requests may read events into the client's queue, where the socket
// notifier cannot see them: hand them to the watcher afterwards.
struct TDrainAfter {
    Display* D;
    ~TDrainAfter() {
        if (gDesktopChanged && XQLength(D) > 0)
            QMetaObject::invokeMethod(
                qApp, [] { DrainDisplay(); }, Qt::QueuedConnection);
    }
};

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

void PrepareGuiPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

bool AcquireSingleInstance(const QString& name) {
    static std::unique_ptr<QLockFile> lock;
    if (lock) return true;
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::tempPath() + "/pimo-" + QString::number(getuid());
    QDir().mkpath(dir);
    QString file = name;
    file.replace(QLatin1Char(' '), QLatin1Char('-'));
    auto candidate = std::make_unique<QLockFile>(dir + "/" + file + ".lock");
    candidate->setStaleLockTime(0);
    if (!candidate->tryLock(0)) return false;
    lock = std::move(candidate);
    return true;
}

QString UserAppDataFolder() {
    return EnvFolder("XDG_DATA_HOME", "/.local/share");
}

bool IsAutoStartEnabled(const QString& name) {
    return QFileInfo::exists(AutoStartFile(name));
}

bool SetAutoStart(const QString& name, const QString& programPath, bool enabled) {
    const QString path = AutoStartFile(name);
    if (!enabled) return !QFileInfo::exists(path) || QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    QString exec = programPath;
    exec.replace(QLatin1Char('"'), QLatin1String("\\\""));
    QTextStream out(&f);
    out << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=\"" << exec
        << "\"\nX-GNOME-Autostart-enabled=true\n";
    out.flush();
    return f.commit();
}

QString ProtectSecret(const QByteArray& plain, QString* error) {
    const QByteArray key = Detail::UserSecretKey(error);
    if (key.isEmpty()) return QString();
    const QString out = Detail::Encrypt(key, plain);
    if (out.isEmpty() && error) *error = QStringLiteral("the secret could not be encrypted");
    return out;
}

bool UnprotectSecret(const QString& protectedText, QByteArray* plain) {
    return Detail::Decrypt(Detail::UserSecretKey(), protectedText, plain);
}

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

bool IsDesktopInFront() {
#ifdef PIMO_HAVE_X11
    Display* d = X11Display();
    if (!d) return false;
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

bool CanKeepOutOfTaskbar() {
#ifdef PIMO_HAVE_X11
    return X11Display() != nullptr;
#else
    return false;
#endif
}

bool KeepOutOfTaskbar(quintptr windowId) {
#ifdef PIMO_HAVE_X11
    Display* d = X11Display();
    if (!d || windowId == 0) return false;
    // Set on the unmapped window, the window manager reads it when mapping.
    const Atom states[] = {CachedAtom(d, "_NET_WM_STATE_SKIP_TASKBAR"),
                           CachedAtom(d, "_NET_WM_STATE_SKIP_PAGER")};
    XChangeProperty(d, Window(windowId), CachedAtom(d, "_NET_WM_STATE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(states), 2);
    XSync(d, False);
    return true;
#else
    Q_UNUSED(windowId);
    return false;
#endif
}

bool WatchDesktopState(std::function<void()> changed) {
#ifdef PIMO_HAVE_X11
    Display* d = X11Display();
    if (!d) return false;
    gDesktopChanged = std::move(changed);
    static QSocketNotifier* notifier = nullptr;
    if (!notifier) {
        XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
        notifier = new QSocketNotifier(ConnectionNumber(d), QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { DrainDisplay(); });
        // Listen on the window that is active now, too.
        XEvent fake{};
        fake.type = PropertyNotify;
        fake.xproperty.window = DefaultRootWindow(d);
        fake.xproperty.atom = CachedAtom(d, "_NET_ACTIVE_WINDOW");
        XPutBackEvent(d, &fake);
        XFlush(d);
        QMetaObject::invokeMethod(
            notifier, [] { DrainDisplay(); }, Qt::QueuedConnection);
    }
    return true;
#else
    Q_UNUSED(changed);
    return false;
#endif
}

bool ShellOpen(const QString& target) {
    QUrl url = QUrl::fromUserInput(target, QDir::currentPath(), QUrl::AssumeLocalFile);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool MoveToTrash(const QString& path) {
    return QFile::moveToTrash(path);
}

bool KillProcess(qint64 pid) {
    if (pid <= 0 || pid == qint64(getpid())) return false;
    return ::kill(pid_t(pid), SIGTERM) == 0;
}

quint64 TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return quint64(ts.tv_sec) * 1000u + quint64(ts.tv_nsec) / 1000000u;
}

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
int gQuitPipe[2] = {-1, -1};
void (*gQuitHandler)() = nullptr;

void OnQuitSignal(int) {
    const char c = 1;
    // Only async-signal-safe work here: wake the user-interface thread.
    [[maybe_unused]] const ssize_t n = ::write(gQuitPipe[1], &c, 1);
}
} // namespace

void InstallQuitHandler(void (*handler)()) {
    gQuitHandler = handler;
    if (gQuitPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gQuitPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gQuitPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        while (::read(gQuitPipe[0], buf, sizeof buf) > 0) {
        }
        if (gQuitHandler) gQuitHandler();
    });
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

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
