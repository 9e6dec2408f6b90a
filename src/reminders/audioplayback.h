#pragma once
// The recordings of audio notes play in the main form's one shared player, so
// one recording plays at a time in the whole program. This object rides on
// that player and keeps what the program knows of the control that started
// the recording: a note's progress bar, icon and label, or an alert window's
// play button. It follows the player (the file opened, the position, the end)
// and puts that control back to "Play" when the recording ends or cannot be
// played. The references do not own the controls and drop themselves when a
// control is destroyed.

#include <QMediaPlayer>
#include <QObject>
#include <QPixmap>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

class TAudioPlayback : public QObject {
    Q_OBJECT
public:
    // The one of `player`, made on first use; nullptr for no player.
    static TAudioPlayback* For(QMediaPlayer* player);
    // The one of the main controller's shared player; nullptr without one.
    static TAudioPlayback* Shared();

    QMediaPlayer* Player() const { return FPlayer; }

    // A note starts playing: its controls follow the player from now on. An
    // alert window's button that showed the playing state shows "Play" again.
    void RegisterNote(QProgressBar* bar, QLabel* icon, QLabel* label);
    // An alert window's play button starts playing; the notes' controls have
    // been reset by then and no longer follow the player.
    void RegisterButton(QPushButton* button);

    // Opens a recording and plays it (replacing whatever played).
    void Play(const QString& fileName);
    void Stop();
    // The registered control is `control` (a note's label or a button) and
    // its recording has not stopped.
    bool IsPlayingFor(const QObject* control) const;

    QProgressBar* AudioProgressBar() const;
    QLabel* AudioImgCtrl() const;
    QLabel* AudioLblCtrl() const;
    QPushButton* AudioBtnCtrl() const;

    // The pictures and captions of the two states of a play control.
    static QPixmap PlayPicture();
    static QPixmap StopPicture();
    static QString PlayCaption();
    static QString StopCaption();

private:
    explicit TAudioPlayback(QMediaPlayer* player);
    void FileOpened(qint64 duration);
    void PositionChanged(qint64 position);
    void StatusChanged(QMediaPlayer::MediaStatus status);
    // The recording ended or could not be played.
    void Ended();

    QMediaPlayer* FPlayer;
    QPointer<QProgressBar> FProgressBar;
    QPointer<QLabel> FImgCtrl;
    QPointer<QLabel> FLblCtrl;
    QPointer<QPushButton> FBtnCtrl;
};
