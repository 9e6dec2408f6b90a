#pragma once
// What a window manager would do to the desktop's properties, for tests. Kept
// apart from the note code: the X11 headers' names clash with ours.

#include <QList>
#include <QString>

class TX11Desktop {
public:
    TX11Desktop();
    ~TX11Desktop();
    bool IsOpen() const { return FDisplay != nullptr; }
    void SetShowingDesktop(bool on);
    void SetActiveWindow(unsigned long window);
    void SetFullScreen(unsigned long window, bool on);
    // Names of the window's _NET_WM_STATE atoms.
    QList<QString> States(unsigned long window);
    // A 32-bit property of the window (the root window when 0); `def` when missing.
    unsigned long Cardinal(unsigned long window, const char* property, unsigned long def);
    // The window can be seen: it and every window around it are mapped.
    bool IsShown(unsigned long window);
    // Asks the window manager a question it answers in order: once answered,
    // it has handled everything sent to it before. False when it never answers.
    bool WindowManagerCaughtUp();
    // The window manager lists the atom in _NET_SUPPORTED.
    bool Supports(const char* atom);

private:
    void* FDisplay = nullptr;
};
