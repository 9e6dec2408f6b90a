#pragma once
// The dialog in which the user gives a note its reminder: none, once at a date
// and time, every hour, every day, every week on chosen weekdays or every
// month on a day, each with an optional alarm sound that can be previewed.
// It reads the reminder from the note's row when shown; Save writes it back
// (marked for upload) and hands it to the note's schedule object.

#include <QDialog>
#include <QTimer>

#include "scheduleobject.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QMediaPlayer;
class QPushButton;
class QRadioButton;
class QTimeEdit;

class TFmAlertSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFmAlertSetup(QWidget* owner = nullptr);
    ~TFmAlertSetup() override;

    // The alarm sounds: the file names (English) and what a Chinese system shows.
    static constexpr int SoundCount = 8;
    static const char* const SoundNames[SoundCount];
    static const char* const SoundNamesCn[SoundCount];
    // The file of a sound: AppPath + "sound/" + name + ".mp3".
    static QString SoundFile(const QString& name);
    // Where the system's default language identifier comes from (tests); nullptr
    // puts the system's back.
    using TLangIdSource = int (*)();
    static void SetLangIdSource(TLangIdSource source);

    // The weekday mask being edited, Monday first; empty until loaded or chosen.
    QString strEveryWeekByDay;
    // 1 while a preview sound plays.
    int SoundStatus = 0;
    // Set by the opener before the dialog is shown.
    QString NoteId;
    TScheduleObject* schObject = nullptr;

    QGroupBox* grpAlertSetup = nullptr;
    QRadioButton* rbNoAlert = nullptr;
    QRadioButton* rbFixedTime = nullptr;
    QDateEdit* dtpFixedDate = nullptr;
    QTimeEdit* dtpFixedTime = nullptr;
    QRadioButton* rbEveryHour = nullptr;
    QTimeEdit* dtpEveryHour = nullptr;
    QRadioButton* rbEveryDay = nullptr;
    QTimeEdit* dtpEveryDay = nullptr;
    QRadioButton* rbEveryWeekByday = nullptr;
    QPushButton* btnSelectWeekday = nullptr;
    QTimeEdit* dtpEveryWeekByday = nullptr;
    QRadioButton* rbEveryMonth = nullptr;
    QComboBox* cboEveryMonth = nullptr;
    QTimeEdit* dtpEveryMonth = nullptr;
    // The older one-weekday kind: never shown, it only carries a stored reminder.
    QRadioButton* rbEveryWeek = nullptr;
    QComboBox* cboEveryWeek = nullptr;
    QTimeEdit* dtpEveryWeek = nullptr;
    QGroupBox* grpSound = nullptr;
    QCheckBox* chkSound = nullptr;
    QComboBox* cbbSound = nullptr;     // the names shown
    QComboBox* cbbSoundName = nullptr; // the file names, never shown
    QPushButton* btnPlay = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QMediaPlayer* MediaPlayer1 = nullptr;
    QTimer tmrPlay;

    // The kind whose radio button is checked.
    TScheduleType CheckedKind() const;

    void btnSaveClick();
    void btnPlayClick();
    void btnSelectWeekdayClick();
    void tmrPlayTimer();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void WMUpdateLanguage();
    void FormShow();
    void KindClick(QAbstractButton* button);
    void chkSoundClick();
    void PreviewStopped();
    void Warn(const QString& text);

    QButtonGroup* FKinds = nullptr;
};
