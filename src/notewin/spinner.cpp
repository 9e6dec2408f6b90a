/*
 * Draws a 16 x 16 busy indicator of eight dots around the centre on a chosen background. A 100 ms
 * timer starts when the widget is shown and stops when it is hidden. Each tick moves the darkest
 * dot on by one place and repaints. Mouse events pass through to the widget below.
 */
#include "spinner.h"

#include <QPainter>
#include <QTimerEvent>
#include <cmath>

namespace {
constexpr int kDots = 8;
}

TSpinner::TSpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TSpinner::SetBackground(const QColor& color) {
    FBackground = color;
    update();
}

void TSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), FBackground);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c(width() / 2.0, height() / 2.0);
    // With the fixed 16 x 16 size the radius is 5.5, so dots of radius 1.6 stay inside.
    const double radius = qMin(width(), height()) / 2.0 - 2.5;
    for (int i = 0; i < kDots; ++i) {
        const double angle = 2 * M_PI * i / kDots;
        // The dot at the current step is darkest; the trail fades behind it.
        const int age = (FStep - i + kDots) % kDots;
        QColor dot(70, 70, 70);
        // Ages 0 to 7 give alphas from 255 down to 59.
        dot.setAlpha(255 - age * 28);
        p.setBrush(dot);
        p.drawEllipse(c + QPointF(std::cos(angle) * radius, std::sin(angle) * radius), 1.6, 1.6);
    }
}

void TSpinner::showEvent(QShowEvent*) {
    FTimer.start(100, this);
}

void TSpinner::hideEvent(QHideEvent*) {
    FTimer.stop();
}

void TSpinner::timerEvent(QTimerEvent* e) {
    // Timer events that belong to other timers are ignored.
    if (e->timerId() != FTimer.timerId()) return;
    FStep = (FStep + 1) % kDots;
    update();
}
