#pragma once
// Screen geometry as the note windows see it. Tests set fixed rectangles.

#include <QRect>

namespace Screen {
// Work area of the primary screen (without panels).
QRect WorkArea();
// Whole primary screen.
QRect Bounds();
// Fixes both rectangles; empty rectangles return to the real screen.
void SetGeometry(const QRect& bounds, const QRect& workArea);
} // namespace Screen
