#pragma once
// The small busy indicator of a note (16 x 16): turning dots drawn on the
// note's body colour. It only animates while visible.

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

class TSpinner : public QWidget {
    Q_OBJECT
public:
    explicit TSpinner(QWidget* parent = nullptr);
    void SetBackground(const QColor& color);
    bool IsAnimating() const { return FTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void timerEvent(QTimerEvent* e) override;

private:
    QBasicTimer FTimer;
    QColor FBackground = Qt::white;
    int FStep = 0;
};
