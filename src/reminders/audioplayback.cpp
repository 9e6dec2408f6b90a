/*
 * Drives the play controls of audio recordings from a QMediaPlayer. The constructor is private and
 * For makes one only when none is found, keeping it as the player's direct child. RegisterNote or
 * RegisterButton names the control that started playing, and Play sets the source and starts. The
 * player's signals then push duration and position into the registered progress bar. End of media,
 * invalid media or a player error calls Ended, which turns whatever controls are registered back
 * to the Play picture and caption.
 */
#include "audioplayback.h"

#include "core/controller.h"
#include "core/globals.h"
#include "i18n/languageobject.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <limits>

namespace {

// Durations and positions go to the progress bar in milliseconds.
int ProgressValue(qint64 ms) {
    // QProgressBar takes int: a negative value becomes 0 and anything above INT_MAX milliseconds
    // is capped.
    return int(qBound(qint64(0), ms, qint64(std::numeric_limits<int>::max())));
}

// A 15x15 picture: a rounded square while playing (the Stop look), a right-pointing triangle
// otherwise.
QPixmap ControlPicture(bool playing) {
    QPixmap pm(15, 15);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3A, 0x4A, 0x5C));
    if (playing) {
        p.drawRoundedRect(QRectF(3, 3, 9, 9), 1.5, 1.5);
    } else {
        QPainterPath triangle;
        triangle.moveTo(3.5, 2);
        triangle.lineTo(13, 7.5);
        triangle.lineTo(3.5, 13);
        triangle.closeSubpath();
        p.drawPath(triangle);
    }
    return pm;
}

} // namespace

// Parented to the player, so it goes when the player goes and For finds it as a direct child.
TAudioPlayback::TAudioPlayback(QMediaPlayer* player) : QObject(player), FPlayer(player) {
    setObjectName(QStringLiteral("AudioPlayback"));
    connect(player, &QMediaPlayer::durationChanged, this, &TAudioPlayback::FileOpened);
    connect(player, &QMediaPlayer::positionChanged, this, &TAudioPlayback::PositionChanged);
    connect(player, &QMediaPlayer::mediaStatusChanged, this, &TAudioPlayback::StatusChanged);
    // A recording that cannot be played (still downloading, damaged) must not
    // leave its control showing "Stop" for a player that plays nothing.
    connect(player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError) Ended();
    });
}

TAudioPlayback* TAudioPlayback::For(QMediaPlayer* player) {
    if (!player) return nullptr;
    // An empty name matches any object name, so the first direct child of this type is returned.
    if (auto* existing = player->findChild<TAudioPlayback*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new TAudioPlayback(player);
}

TAudioPlayback* TAudioPlayback::Shared() {
    return MainController ? For(MainController->SharedPlayer()) : nullptr;
}

void TAudioPlayback::RegisterNote(QProgressBar* bar, QLabel* icon, QLabel* label) {
    // A previously registered button is reset first, since after this it no longer hears the end
    // of playback.
    if (FBtnCtrl) FBtnCtrl->setText(PlayCaption());
    FBtnCtrl = nullptr;
    FProgressBar = bar;
    FImgCtrl = icon;
    FLblCtrl = label;
}

void TAudioPlayback::RegisterButton(QPushButton* button) {
    // Note controls are dropped without being reset; only RegisterNote resets anything, and only a
    // button.
    FProgressBar = nullptr;
    FImgCtrl = nullptr;
    FLblCtrl = nullptr;
    FBtnCtrl = button;
}

void TAudioPlayback::Play(const QString& fileName) {
    // The player opens the file without a video output and plays once it is open.
    FPlayer->setSource(QUrl::fromLocalFile(fileName));
    FPlayer->play();
}

void TAudioPlayback::Stop() {
    FPlayer->stop();
}

bool TAudioPlayback::IsPlayingFor(const QObject* control) const {
    // Only the registered label or button can match; a progress bar or icon always gives false. A
    // paused player still counts as playing.
    if (!control || (control != FLblCtrl && control != FBtnCtrl)) return false;
    return FPlayer->playbackState() != QMediaPlayer::StoppedState;
}

QProgressBar* TAudioPlayback::AudioProgressBar() const {
    return FProgressBar;
}
QLabel* TAudioPlayback::AudioImgCtrl() const {
    return FImgCtrl;
}
QLabel* TAudioPlayback::AudioLblCtrl() const {
    return FLblCtrl;
}
QPushButton* TAudioPlayback::AudioBtnCtrl() const {
    return FBtnCtrl;
}

void TAudioPlayback::FileOpened(qint64 duration) {
    // The maximum follows each reported duration, e.g. 90500 for a 90.5-second recording.
    if (FProgressBar) FProgressBar->setMaximum(ProgressValue(duration));
}

void TAudioPlayback::PositionChanged(qint64 position) {
    // Position reports that come once the media has ended are ignored, so the bar stays where the
    // recording ended.
    if (FProgressBar && FPlayer->mediaStatus() != QMediaPlayer::EndOfMedia)
        FProgressBar->setValue(ProgressValue(position));
}

void TAudioPlayback::StatusChanged(QMediaPlayer::MediaStatus status) {
    // Errors reach Ended through the lambda as well; a second call only sets the same picture and
    // texts again.
    if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia) Ended();
}

void TAudioPlayback::Ended() {
    // The progress bar keeps its last position.
    if (FImgCtrl) FImgCtrl->setPixmap(PlayPicture());
    if (FLblCtrl) FLblCtrl->setText(PlayCaption());
    if (FBtnCtrl) FBtnCtrl->setText(PlayCaption());
}

QPixmap TAudioPlayback::PlayPicture() {
    return ControlPicture(false);
}

QPixmap TAudioPlayback::StopPicture() {
    return ControlPicture(true);
}

QString TAudioPlayback::PlayCaption() {
    // Without a language object the English captions are used.
    return LanguageObject ? LanguageObject->FmNoteaudioPlayCaption() : QStringLiteral("Play");
}

QString TAudioPlayback::StopCaption() {
    return LanguageObject ? LanguageObject->FmNoteaudioStopCaption() : QStringLiteral("Stop");
}
