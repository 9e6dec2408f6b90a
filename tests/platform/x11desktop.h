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

private:
    void* FDisplay = nullptr;
};
