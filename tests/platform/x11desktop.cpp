#include "x11desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
Display* D(void* d) {
    return static_cast<Display*>(d);
}
Atom A(void* d, const char* name) {
    return XInternAtom(D(d), name, False);
}
} // namespace

TX11Desktop::TX11Desktop() : FDisplay(XOpenDisplay(nullptr)) {}

TX11Desktop::~TX11Desktop() {
    if (FDisplay) XCloseDisplay(D(FDisplay));
}

void TX11Desktop::SetShowingDesktop(bool on) {
    unsigned long v = on ? 1 : 0;
    XChangeProperty(D(FDisplay), DefaultRootWindow(D(FDisplay)),
                    A(FDisplay, "_NET_SHOWING_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&v), 1);
    XFlush(D(FDisplay));
}

void TX11Desktop::SetActiveWindow(unsigned long window) {
    XChangeProperty(D(FDisplay), DefaultRootWindow(D(FDisplay)), A(FDisplay, "_NET_ACTIVE_WINDOW"),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&window), 1);
    XFlush(D(FDisplay));
}

void TX11Desktop::SetFullScreen(unsigned long window, bool on) {
    unsigned long v = A(FDisplay, "_NET_WM_STATE_FULLSCREEN");
    XChangeProperty(D(FDisplay), window, A(FDisplay, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&v), on ? 1 : 0);
    XFlush(D(FDisplay));
}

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
            char* name = XGetAtomName(D(FDisplay), reinterpret_cast<unsigned long*>(raw)[i]);
            out << QString::fromLatin1(name);
            XFree(name);
        }
        XFree(raw);
    }
    return out;
}
