#include "audiocontrol.h"

#include "reminders/audioplayback.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>

namespace {

// The panel's background: a light, half-transparent rounded plate that lets
// the note's colour show through.
QPixmap PanelPicture() {
    QPixmap pm(66, 26);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawRoundedRect(QRectF(0.5, 0.5, 65, 25), 5, 5);
    return pm;
}

} // namespace

TAudioControl::TAudioControl(QWidget* note) : QFrame(note) {
    setFrameStyle(QFrame::NoFrame);
    setFixedSize(66, 28);
    setCursor(Qt::PointingHandCursor);

    Image1 = new QLabel(this);
    Image1->setGeometry(0, 0, 66, 26);
    Image1->setScaledContents(true);
    Image1->setPixmap(PanelPicture());
    imgAudioCtrl = new QLabel(this);
    imgAudioCtrl->setGeometry(10, 6, 15, 15);
    lblAudioCtrl = new QLabel(this);
    lblAudioCtrl->move(33, 5);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(0, 26, 66, 2);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    // Two pixels high: a plain bar without the style's frame.
    ProgressBar1->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; background: rgba(0, 0, 0, 30); }"
                       "QProgressBar::chunk { background: #3A7BC8; }"));
    ShowPlaying(false);
}

TAudioControl::~TAudioControl() {
    // The recording started here ends with its note.
    if (TAudioPlayback* playback = TAudioPlayback::Shared())
        if (playback->IsPlayingFor(lblAudioCtrl)) playback->Stop();
}

void TAudioControl::ShowPlaying(bool playing) {
    lblAudioCtrl->setText(playing ? TAudioPlayback::StopCaption() : TAudioPlayback::PlayCaption());
    lblAudioCtrl->adjustSize();
    imgAudioCtrl->setPixmap(playing ? TAudioPlayback::StopPicture()
                                    : TAudioPlayback::PlayPicture());
}

bool TAudioControl::ShowsPlaying() const {
    return lblAudioCtrl->text() != TAudioPlayback::PlayCaption();
}

void TAudioControl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    if (childAt(e->position().toPoint()) == imgAudioCtrl) {
        // The note takes the press as well: moving drags it.
        FIconPressed = true;
        FIconPressAt = e->globalPosition().toPoint();
        e->ignore();
        return;
    }
    FPressed = true;
}

void TAudioControl::mouseReleaseEvent(QMouseEvent* e) {
    if (FIconPressed) {
        // Released where it was pressed: a click. The note hears the release
        // too, to end what the press began there.
        FIconPressed = false;
        const QPoint moved = e->globalPosition().toPoint() - FIconPressAt;
        if (moved.manhattanLength() < QApplication::startDragDistance() && OnClick) OnClick();
        e->ignore();
        return;
    }
    const bool click = FPressed && rect().contains(e->position().toPoint());
    FPressed = false;
    if (click && OnClick) OnClick();
}
