#include "screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
QRect gBounds;
QRect gWorkArea;
} // namespace

QRect Screen::WorkArea() {
    if (!gWorkArea.isEmpty()) return gWorkArea;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect Screen::Bounds() {
    if (!gBounds.isEmpty()) return gBounds;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

void Screen::SetGeometry(const QRect& bounds, const QRect& workArea) {
    gBounds = bounds;
    gWorkArea = workArea;
}
