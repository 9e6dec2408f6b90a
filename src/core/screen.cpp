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

QRect Screen::VirtualDesktop() {
    if (!gBounds.isEmpty()) return gBounds;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->virtualGeometry() : QRect(0, 0, 1024, 768);
}

namespace {

constexpr qint64 kMinW = 120;
constexpr qint64 kMinH = 40;
// A note keeps at least this much of itself on the desktop where it was.
constexpr qint64 kStillVisible = 20;

qint64 Clamp(qint64 v, qint64 lo, qint64 hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// One axis: the note stays where it is while some of it lies on the desktop.
qint64 SanePos(qint64 pos, qint64 size, qint64 first, qint64 length) {
    const qint64 end = first + length; // one past the desktop
    if (pos + size >= first + kStillVisible && pos <= end - kStillVisible) return pos;
    return Clamp(pos, first, end - size);
}

} // namespace

QRect Screen::SaneNoteRect(qint64 x, qint64 y, qint64 w, qint64 h) {
    const QRect vd = VirtualDesktop();
    const qint64 sw = Clamp(w, kMinW, qMax<qint64>(kMinW, vd.width()));
    const qint64 sh = Clamp(h, kMinH, qMax<qint64>(kMinH, vd.height()));
    // Clamped first, so the sums below cannot overflow.
    const qint64 cx = Clamp(x, qint64(vd.left()) - sw - 1, qint64(vd.left()) + vd.width() + 1);
    const qint64 cy = Clamp(y, qint64(vd.top()) - sh - 1, qint64(vd.top()) + vd.height() + 1);
    return QRect(int(SanePos(cx, sw, vd.left(), vd.width())),
                 int(SanePos(cy, sh, vd.top(), vd.height())), int(sw), int(sh));
}

QPoint Screen::SaneTabPos(qint64 x, qint64 y) {
    const QRect vd = VirtualDesktop();
    return QPoint(int(Clamp(x, vd.left(), qint64(vd.left()) + vd.width() - 1)),
                  int(Clamp(y, vd.top(), qint64(vd.top()) + vd.height() - 1)));
}

void Screen::SetGeometry(const QRect& bounds, const QRect& workArea) {
    gBounds = bounds;
    gWorkArea = workArea;
}
