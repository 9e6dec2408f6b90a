#pragma once
// Screen geometry as the note windows see it. Tests set fixed rectangles.

#include <QPoint>
#include <QRect>

namespace Screen {
// Work area of the primary screen (without panels).
QRect WorkArea();
// Whole primary screen.
QRect Bounds();
// All screens together.
QRect VirtualDesktop();
// Fixes the rectangles (the virtual desktop is then the screen's bounds);
// empty rectangles return to the real screen.
void SetGeometry(const QRect& bounds, const QRect& workArea);

// A note's rectangle as a store row or the service may hold it, made sane
// before any window is made from it: its size within 120 x 40 and the
// virtual desktop, and a note that would lie outside the desktop brought
// inside. Values of any size are taken, without overflow.
QRect SaneNoteRect(qint64 x, qint64 y, qint64 w, qint64 h);
// A docked tab's place, on the virtual desktop.
QPoint SaneTabPos(qint64 x, qint64 y);
} // namespace Screen
