#include "fmalertwindow.h"

#include "audioplayback.h"
#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/screen.h"
#include "fmalertsetup.h"
#include "i18n/languageobject.h"
#include "platform/platform.h"
#include "scheduleobject.h"

#include <QAudioOutput>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QShowEvent>
#include <QUrl>

namespace {

constexpr int kClientWidth = 470;
constexpr int kClientHeight = 180;
// The alert picture moves between these two places while it shakes.
constexpr int kPictureLeft = 16;
constexpr int kPictureShaken = 19;
constexpr int kPictureTop = 15;
constexpr int kButtonTop = 146; // the buttons' row, 8 pixels above the bottom
constexpr int kButtonHeight = 26;
constexpr int kMargin = 12;

// The 32 x 32 alert picture: a golden bell.
QPixmap AlertPicture() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor outline(0xA8, 0x6E, 0x08);
    QLinearGradient gold(6, 0, 26, 0);
    gold.setColorAt(0, QColor(0xFF, 0xE0, 0x82));
    gold.setColorAt(0.55, QColor(0xFB, 0xC0, 0x2D));
    gold.setColorAt(1, QColor(0xE0, 0x95, 0x10));
    // The clapper first: the bell's rim covers its top.
    p.setPen(QPen(outline, 1));
    p.setBrush(QColor(0xC7, 0x84, 0x0E));
    p.drawEllipse(QPointF(16, 27), 3, 3);
    QPainterPath bell;
    bell.moveTo(16, 4.5);
    bell.cubicTo(9.5, 4.5, 8.5, 10, 8.5, 15);
    bell.cubicTo(8.5, 19, 7, 21.5, 4.5, 23.5);
    bell.lineTo(27.5, 23.5);
    bell.cubicTo(25, 21.5, 23.5, 19, 23.5, 15);
    bell.cubicTo(23.5, 10, 22.5, 4.5, 16, 4.5);
    bell.closeSubpath();
    p.setBrush(gold);
    p.drawPath(bell);
    p.drawRoundedRect(QRectF(3.5, 22.5, 25, 3.5), 1.75, 1.75);
    p.drawEllipse(QPointF(16, 3.5), 2, 2);
    // A highlight on the bell's shoulder.
    p.setPen(QPen(QColor(255, 255, 255, 170), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(11, 8, 8, 14), 100 * 16, 70 * 16);
    return pm;
}

// A time format without the time zone, which the regional long time of some
// systems carries.
QString WithoutTimeZone(const QString& format) {
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (!quoted && c == QLatin1Char('t')) continue;
        out += c;
    }
    return out.trimmed();
}

} // namespace

TFmAlertWindow::TFmAlertWindow(QWidget* owner) : QWidget(owner) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    const QRect screen = Screen::Bounds();
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);

    Image1 = new QLabel(this);
    Image1->setPixmap(AlertPicture());
    Image1->setGeometry(kPictureLeft, kPictureTop, 32, 32);

    lblAlertTime = new QLabel(this);
    lblAlertTime->setGeometry(60, 11, kClientWidth - 60 - kMargin, 40);
    lblAlertTime->setWordWrap(true);
    lblAlertTime->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    line1 = new QFrame(this);
    line1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line1->setGeometry(kMargin, 56, kClientWidth - 2 * kMargin, 2);

    mmoAlertText = new QPlainTextEdit(this);
    mmoAlertText->setReadOnly(true);
    mmoAlertText->setFrameStyle(QFrame::NoFrame);
    mmoAlertText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoAlertText->setFocusPolicy(Qt::NoFocus);
    QPalette textPalette = mmoAlertText->palette();
    textPalette.setColor(QPalette::Base, palette().color(QPalette::Button));
    textPalette.setColor(QPalette::Text, QColor(0x60, 0x60, 0x60));
    mmoAlertText->setPalette(textPalette);

    line2 = new QFrame(this);
    line2->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    lblAd = new QLabel(this);
    lblAd->setCursor(Qt::PointingHandCursor);
    lblAd->installEventFilter(this);
    btnSetupAlert = new QPushButton(this);
    btnClose = new QPushButton(this);
    btnClose->setDefault(true);
    btnPlay = new QPushButton(this);
    btnPlay->hide();

    MediaPlayer1 = new QMediaPlayer(this);
    // Without an audio output the player never reaches the end of a sound.
    MediaPlayer1->setAudioOutput(new QAudioOutput(MediaPlayer1));

    tmrShake1.setInterval(5000);
    tmrShake2.setInterval(100);
    tmrAlarmSoundTrack.setInterval(1000);
    tmrPlayerYanshi.setInterval(2000);
    connect(&tmrShake1, &QTimer::timeout, this, &TFmAlertWindow::tmrShake1Timer);
    connect(&tmrShake2, &QTimer::timeout, this, &TFmAlertWindow::tmrShake2Timer);
    connect(&tmrAlarmSoundTrack, &QTimer::timeout, this, &TFmAlertWindow::tmrAlarmSoundTrackTimer);
    connect(&tmrPlayerYanshi, &QTimer::timeout, this, &TFmAlertWindow::tmrPlayerYanshiTimer);
    connect(btnClose, &QPushButton::clicked, this, &TFmAlertWindow::btnCloseClick);
    connect(btnSetupAlert, &QPushButton::clicked, this, &TFmAlertWindow::btnSetupAlertClick);
    connect(btnPlay, &QPushButton::clicked, this, &TFmAlertWindow::btnPlayClick);
    // Both shake timers run from the start: the first burst begins at once.
    tmrShake1.start();
    tmrShake2.start();

    // Creation: the time green and bold, the advertisement grey.
    QFont timeFont = lblAlertTime->font();
    timeFont.setBold(true);
    lblAlertTime->setFont(timeFont);
    QPalette timePalette = lblAlertTime->palette();
    timePalette.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x00));
    lblAlertTime->setPalette(timePalette);
    QPalette adPalette = lblAd->palette();
    adPalette.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    lblAd->setPalette(adPalette);

    // One advertisement line, chosen at random.
    if (!AdItems.isEmpty())
        ADItem = AdItems.at(int(QRandomGenerator::global()->bounded(qsizetype(AdItems.size()))));
    if (!ADItem.AdText.isEmpty()) {
        lblAd->setToolTip(ADItem.AdText);
    } else {
        lblAd->clear();
        lblAd->hide();
    }
    SendNoteMessage(this, WM_UPDATELANGUAGE);
    LayoutControls();
}

TFmAlertWindow::~TFmAlertWindow() {
    // Freed with its note, without being closed: it leaves the list all the same.
    LeaveOpenList();
    MediaPlayer1->stop();
    StopRecording();
}

void TFmAlertWindow::WMUpdateLanguage() {
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmAlertWindowCaption());
    btnClose->setText(L.FmAlertWindowbtnClose_Caption());
    btnSetupAlert->setText(L.FmAlertWindowbtnSetupAlert_Caption());
    btnPlay->setText(TAudioPlayback::PlayCaption());
}

bool TFmAlertWindow::event(QEvent* e) {
    if (e->type() != TNoteMessage::EventType()) return QWidget::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

void TFmAlertWindow::LayoutControls() {
    // The advertisement line has a row of its own under the text; without
    // one the text takes its place.
    const int width = kClientWidth - 2 * kMargin;
    const bool ad = !ADItem.AdText.isEmpty();
    const int textBottom = ad ? 112 : 134;
    mmoAlertText->setGeometry(kMargin, 62, width, textBottom - 62);
    line2->setGeometry(kMargin, textBottom + 4, width, 2);
    lblAd->setGeometry(kMargin, textBottom + 8, width, 18);
    lblAd->setText(lblAd->fontMetrics().elidedText(ADItem.AdText, Qt::ElideRight, width));
    // From the right: "I SEE!", "Setup Alert", then the play button.
    int right = kClientWidth - kMargin;
    for (QPushButton* b : {btnClose, btnSetupAlert, btnPlay}) {
        if (b == btnPlay && NoteType != 1) continue;
        const int w = qMax(80, b->sizeHint().width() + 8);
        b->setGeometry(right - w, kButtonTop, w, kButtonHeight);
        right -= w + 6;
    }
}

QString TFmAlertWindow::AlertTimeText(const QDateTime& moment) {
    const QLocale locale = QLocale::system();
    return locale.toString(moment, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                       WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

QString TFmAlertWindow::SoundNameOf(const TScheduleObject* schedule) {
    if (!schedule) return QString();
    switch (schedule->ScheduleType()) {
    case stFixedTime:
    case stEveryHour:
    case stEveryDay:
        return schedule->SchValue2();
    case stEveryWeek:
    case stEveryMonth:
    case stEveryWeekByDay:
        return schedule->SchValue3();
    default:
        return QString();
    }
}

void TFmAlertWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (FShown || e->spontaneous()) return;
    FShown = true;
    FormShow();
}

void TFmAlertWindow::FormShow() {
    ShakeTimes = 0;
    if (NoteType == 1) btnPlay->show();
    LayoutControls();
    // A missing file or no sound at all: a silent alert that still shakes.
    const QString name = SoundNameOf(SchObject);
    const QString file = TFmAlertSetup::SoundFile(name);
    if (name.isEmpty() || !QFileInfo(file).isFile()) return;
    MediaPlayer1->setSource(QUrl::fromLocalFile(file));
    MediaPlayer1->play();
    tmrAlarmSoundTrack.start();
}

void TFmAlertWindow::tmrShake1Timer() {
    ShakeTimes = 0;
    tmrShake2.start();
}

void TFmAlertWindow::tmrShake2Timer() {
    if (ShakeTimes > 16) {
        tmrShake2.stop();
        return;
    }
    Image1->move(Image1->x() == kPictureLeft ? kPictureShaken : kPictureLeft, Image1->y());
    ++ShakeTimes;
}

void TFmAlertWindow::tmrAlarmSoundTrackTimer() {
    // The sound played to its end: it plays again after a pause. A pause
    // already running is not restarted.
    const qint64 length = MediaPlayer1->duration();
    const bool ended = MediaPlayer1->playbackState() == QMediaPlayer::StoppedState &&
                       (MediaPlayer1->mediaStatus() == QMediaPlayer::EndOfMedia ||
                        (length > 0 && MediaPlayer1->position() >= length));
    if (ended && !tmrPlayerYanshi.isActive()) tmrPlayerYanshi.start();
}

void TFmAlertWindow::tmrPlayerYanshiTimer() {
    // At its end the player starts again from the beginning.
    if (!MediaPlayer1->source().isEmpty()) MediaPlayer1->play();
    tmrPlayerYanshi.stop();
}

void TFmAlertWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFmAlertWindow::btnCloseClick() {
    MediaPlayer1->stop();
    close();
}

void TFmAlertWindow::btnSetupAlertClick() {
    QPointer<TFmAlertWindow> self(this);
    QPointer<TFmAlertSetup> dialog = new TFmAlertSetup(this);
    MediaPlayer1->stop();
    tmrAlarmSoundTrack.stop();
    tmrPlayerYanshi.stop();
    dialog->NoteId = NoteID;
    dialog->schObject = SchObject;
    const int result = MsgBox::Exec(dialog);
    if (!self) return; // the note went away while the dialog was open
    delete dialog;
    if (result == QDialog::Accepted && OnSetupSaved) OnSetupSaved();
    close();
}

void TFmAlertWindow::lblAdClick() {
    // The address comes from the advertisement service: only a web page is
    // opened, never a file or a program.
    const QUrl url(ADItem.AdUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return;
    Platform::ShellOpen(url.toString());
}

bool TFmAlertWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lblAd && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
        lblAd->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint()))
        lblAdClick();
    return QWidget::eventFilter(watched, e);
}

void TFmAlertWindow::btnPlayClick() {
    TAudioPlayback* playback = TAudioPlayback::Shared();
    if (btnPlay->text() == TAudioPlayback::PlayCaption()) {
        // Every note's play control shows "Play": the recording is this one.
        BroadcastToNotes(WM_NOTE_AUDIOSTOPPED, 0, 0);
        btnPlay->setText(TAudioPlayback::StopCaption());
        if (!playback) return;
        playback->RegisterButton(btnPlay);
        playback->Play(DataPath + QStringLiteral("audio/") + NoteID);
        return;
    }
    if (playback) playback->Stop();
    btnPlay->setText(TAudioPlayback::PlayCaption());
}

void TFmAlertWindow::StopRecording() {
    // A recording started here ends with the window: nothing would be left
    // to stop it with.
    TAudioPlayback* playback = TAudioPlayback::Shared();
    if (playback && playback->IsPlayingFor(btnPlay)) playback->Stop();
}

void TFmAlertWindow::LeaveOpenList() {
    if (!FInOpenList) return;
    FInOpenList = false;
    OpenAlertNoteIds.removeOne(NoteID);
}

void TFmAlertWindow::closeEvent(QCloseEvent* e) {
    MediaPlayer1->stop();
    tmrAlarmSoundTrack.stop();
    tmrPlayerYanshi.stop();
    StopRecording();
    LeaveOpenList();
    e->accept();
}
