#pragma once
// The window a due reminder opens: when it came due and the note's text, its
// picture shaking, the reminder's alarm sound repeating until the user says
// "I SEE!", one advertisement line, "Setup Alert" to change the reminder and,
// for an audio note, a button that plays the recording. At most one per note
// is open: the note's identifier stays in OpenAlertNoteIds while it is.

#include <QTimer>
#include <QWidget>
#include <functional>

#include "core/notetypes.h"

class QFrame;
class QLabel;
class QMediaPlayer;
class QPlainTextEdit;
class QPushButton;
class TScheduleObject;

class TFmAlertWindow : public QWidget {
    Q_OBJECT
public:
    // Owned by the note window; frees itself when closed.
    explicit TFmAlertWindow(QWidget* owner);
    ~TFmAlertWindow() override;

    // Moves of the alert picture in the current burst.
    int ShakeTimes = 0;
    TAdItem ADItem;
    QString NoteID;
    int NoteType = 0;                     // 1: an audio note
    TScheduleObject* SchObject = nullptr; // not owned
    // Runs after "Setup Alert" saved a new reminder, before the window closes.
    std::function<void()> OnSetupSaved;

    QLabel* Image1 = nullptr;
    QLabel* lblAlertTime = nullptr;
    QPlainTextEdit* mmoAlertText = nullptr;
    QLabel* lblAd = nullptr;
    QPushButton* btnSetupAlert = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnPlay = nullptr;
    QMediaPlayer* MediaPlayer1 = nullptr;
    QTimer tmrShake1;
    QTimer tmrShake2;
    QTimer tmrAlarmSoundTrack;
    QTimer tmrPlayerYanshi;

    // A moment as the window shows it: the regional short date and long time.
    static QString AlertTimeText(const QDateTime& moment);
    // The alarm sound a reminder names; empty for none.
    static QString SoundNameOf(const TScheduleObject* schedule);

    void tmrShake1Timer();
    void tmrShake2Timer();
    void tmrAlarmSoundTrackTimer();
    void tmrPlayerYanshiTimer();
    void btnCloseClick();
    void btnSetupAlertClick();
    void btnPlayClick();
    void lblAdClick();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void WMUpdateLanguage();
    void FormShow();
    void LayoutControls();
    void LeaveOpenList();
    void StopRecording();

    QFrame* line1 = nullptr;
    QFrame* line2 = nullptr;
    bool FShown = false;
    bool FInOpenList = true;
};
