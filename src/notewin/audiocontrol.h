#pragma once
// The play control of an audio note: a small panel at the note's lower right
// with a play/stop icon, the caption "Play" or "Stop" and a thin progress bar.
// A click on the panel toggles playback; a press on the icon that moves drags
// the note instead, like a press anywhere else on it.

#include <QFrame>
#include <QPoint>
#include <functional>

class QLabel;
class QProgressBar;

class TAudioControl : public QFrame {
    Q_OBJECT
public:
    explicit TAudioControl(QWidget* note);
    ~TAudioControl() override;

    QLabel* Image1 = nullptr;       // the panel's background picture
    QLabel* imgAudioCtrl = nullptr; // the play or stop icon
    QLabel* lblAudioCtrl = nullptr; // the play state as its caption
    QProgressBar* ProgressBar1 = nullptr;

    // The panel was clicked.
    std::function<void()> OnClick;

    // Caption and icon of the two states.
    void ShowPlaying(bool playing);
    bool ShowsPlaying() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool FPressed = false;
    bool FIconPressed = false;
    QPoint FIconPressAt;
};
