/*
 * Drives an X display directly through Xlib: it writes the root and window properties a window
 * manager would set, and reads back window states, so tests can fake or check desktop behaviour.
 * Each instance opens its own display connection in the constructor and closes it in the
 * destructor. Each of the three setters flushes, so the change reaches the server before the test
 * waits for its effect. The readers intern atom names on each call and free what Xlib hands back.
 * WindowManagerCaughtUp sends a frame-extents request through the window manager and waits for the
 * answer, which serves as an ordering barrier.
 */
#include "x11desktop.h"

#include <QElapsedTimer>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
// Turns the opaque handle kept in the header back into a Display*, so the header never needs the
// Xlib headers.
Display* D(void* d) {
    return static_cast<Display*>(d);
}
// With only_if_exists False, a name the server has not seen yet still gets an atom. Each call is
// one round trip to the server.
Atom A(void* d, const char* name) {
    return XInternAtom(D(d), name, False);
}
} // namespace

// XOpenDisplay(nullptr) connects to the display named by the DISPLAY environment variable; when
// that fails FDisplay stays null and IsOpen reports false.
TX11Desktop::TX11Desktop() : FDisplay(XOpenDisplay(nullptr)) {}

TX11Desktop::~TX11Desktop() {
    if (FDisplay) XCloseDisplay(D(FDisplay));
}

// Writes the root property directly, as one 32-bit CARDINAL, without sending a client message, so
// no window manager has to run. Xlib takes format-32 data as an array of long, which is why v is
// unsigned long.
void TX11Desktop::SetShowingDesktop(bool on) {
    unsigned long v = on ? 1 : 0;
    XChangeProperty(D(FDisplay), DefaultRootWindow(D(FDisplay)),
                    A(FDisplay, "_NET_SHOWING_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&v), 1);
    XFlush(D(FDisplay));
}

// A window of 0 writes None, which is how the tests clear the active window afterwards.
void TX11Desktop::SetActiveWindow(unsigned long window) {
    XChangeProperty(D(FDisplay), DefaultRootWindow(D(FDisplay)), A(FDisplay, "_NET_ACTIVE_WINDOW"),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&window), 1);
    XFlush(D(FDisplay));
}

// Replaces the whole _NET_WM_STATE list. On writes just the fullscreen atom; off writes a count of
// 0, which leaves an empty list.
void TX11Desktop::SetFullScreen(unsigned long window, bool on) {
    unsigned long v = A(FDisplay, "_NET_WM_STATE_FULLSCREEN");
    XChangeProperty(D(FDisplay), window, A(FDisplay, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&v), on ? 1 : 0);
    XFlush(D(FDisplay));
}

// The offset and length are counted in 32-bit units, so at most the first 16 state atoms are read.
// A missing property yields an empty list.
QList<QString> TX11Desktop::States(unsigned long window) {
    QList<QString> out;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(D(FDisplay), window, A(FDisplay, "_NET_WM_STATE"), 0, 16, False, XA_ATOM,
                           &type, &format, &n, &after, &raw) == Success &&
        raw) {
        for (unsigned long i = 0; i < n; ++i) {
            // Format-32 items arrive as an array of long, hence the cast. Each name costs its own
            // round trip.
            char* name = XGetAtomName(D(FDisplay), reinterpret_cast<unsigned long*>(raw)[i]);
            out << QString::fromLatin1(name);
            XFree(name);
        }
        XFree(raw);
    }
    return out;
}

// Reads one item of any type, and keeps def unless exactly a 32-bit value came back. For example,
// Cardinal(0, "_NET_CURRENT_DESKTOP", 99) returns 99 when no window manager has set that property.
unsigned long TX11Desktop::Cardinal(unsigned long window, const char* property, unsigned long def) {
    Display* d = D(FDisplay);
    unsigned long value = def;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(d, window ? window : DefaultRootWindow(d), A(FDisplay, property), 0, 1,
                           False, AnyPropertyType, &type, &format, &n, &after, &raw) == Success &&
        raw && n >= 1 && format == 32)
        value = reinterpret_cast<unsigned long*>(raw)[0] & 0xFFFFFFFFul; // Xlib widens to long
    if (raw) XFree(raw);
    return value;
}

// IsViewable, unlike IsUnviewable, requires every ancestor to be mapped as well. A failed query
// returns false.
bool TX11Desktop::IsShown(unsigned long window) {
    XWindowAttributes attr{};
    return XGetWindowAttributes(D(FDisplay), window, &attr) && attr.map_state == IsViewable;
}

// Scans up to 1024 atoms. The result is false when no window manager has published _NET_SUPPORTED.
bool TX11Desktop::Supports(const char* atom) {
    Display* d = D(FDisplay);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* raw = nullptr;
    bool found = false;
    const Atom wanted = A(FDisplay, atom);
    if (XGetWindowProperty(d, DefaultRootWindow(d), A(FDisplay, "_NET_SUPPORTED"), 0, 1024, False,
                           XA_ATOM, &type, &format, &n, &after, &raw) == Success &&
        raw) {
        for (unsigned long i = 0; i < n; ++i)
            found = found || reinterpret_cast<unsigned long*>(raw)[i] == wanted;
    }
    if (raw) XFree(raw);
    return found;
}

bool TX11Desktop::WindowManagerCaughtUp() {
    // A window that is never shown: asking for its frame sizes makes the
    // window manager write them to it, without touching anything else.
    Display* d = D(FDisplay);
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // Listening starts before the request goes out, so the window manager's write cannot arrive
    // unseen.
    XSelectInput(d, probe, PropertyChangeMask);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = probe;
    e.xclient.message_type = A(FDisplay, "_NET_REQUEST_FRAME_EXTENTS");
    e.xclient.format = 32;
    // Requests reach the window manager by being sent to the root with the substructure masks; it
    // answers by writing _NET_FRAME_EXTENTS on the probe window.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XFlush(d);
    const Atom extents = A(FDisplay, "_NET_FRAME_EXTENTS");
    bool answered = false;
    QElapsedTimer clock;
    clock.start();
    // Polls every 5 ms for up to 10 s. Property events for other atoms on the probe are taken off
    // the queue and ignored. Qt events are not processed during the wait, which is why Barrier
    // processes events both before and after this call.
    while (!answered && clock.elapsed() < 10000) {
        XEvent ev;
        if (XCheckTypedWindowEvent(d, probe, PropertyNotify, &ev))
            answered = ev.xproperty.atom == extents;
        else
            QThread::msleep(5);
    }
    XDestroyWindow(d, probe);
    // XSync waits until the server has carried out the destroy before the method returns.
    XSync(d, False);
    return answered;
}
