/*
 * Builds the dialog that edits a note's reminder, with a group of radio buttons whose ids are the
 * schedule kinds. Checking a button calls KindClick, which enables only that kind's pickers. When
 * the program shows the dialog, FormShow reads the note's row through NoteStore and parses the
 * stored texts without regard to regional settings. Save checks the choice, turns it into up to
 * three texts, writes them with NoteStore->SetAlert, passes them to schObject and accepts. The
 * alarm sound uses a shown combo of names kept in step by index with a hidden combo of file names,
 * and a preview whose end tmrPlay polls once a second.
 */
#include "fmalertsetup.h"

#include "audioplayback.h"
#include "core/broadcast.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/notestore.h"
#include "core/screen.h"
#include "fmselectweekday.h"
#include "i18n/languageobject.h"
#include "platform/platform.h"

#include <QAudioOutput>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// WMUpdateLanguage compares the language id with this to pick SoundNamesCn over SoundNames; any
// other id shows the English names.
constexpr int kChineseLangId = 2052;
// Shared by every dialog; nullptr makes WMUpdateLanguage ask Platform::SystemDefaultLangId
// instead.
TFmAlertSetup::TLangIdSource gLangIdSource = nullptr;

// A fixed pattern whatever the locale, so ReadFixedDateTime can read a stored one-time reminder
// back.
const char kDateTimeText[] = "yyyy-MM-dd HH:mm:ss";
// Stored form of the daily, weekly and monthly times, e.g. 7:05 pm becomes "19:05:00".
const char kTimeText[] = "HH:mm:ss";

// Midnight of 1899-12-30: what a text that does not read gives.
QDateTime ZeroDateTime() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// "H:M" or "H:M:S", one or two digits each; an invalid time otherwise.
QTime ReadClock(const QString& text) {
    // Static, so the pattern is built once. " 7:5 " trims to "7:5" and gives 07:05:00; "25:00"
    // matches the pattern, but QTime(25, 0, 0) is invalid, so the result is invalid too.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch()) return QTime();
    // With no seconds group, captured(3) is empty and toInt gives 0.
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// "yyyy-mm-dd HH:mm:ss" (or the date alone), whatever the regional settings.
QDateTime ReadFixedDateTime(const QString& text) {
    // The time is any run of non-spaces after the date and is left to ReadClock, so "9:30" after a
    // date gives 09:30:00.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:\\s+(\\S+))?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch()) return ZeroDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // With no time part the result is midnight; a time part that does not read invalidates the
    // whole value.
    const QTime time = m.captured(4).isEmpty() ? QTime(0, 0) : ReadClock(m.captured(4));
    // A month 13 or a time 24:00 falls back to ZeroDateTime rather than to a half-read value.
    if (!date.isValid() || !time.isValid()) return ZeroDateTime();
    return QDateTime(date, time);
}

// A stored time of day (alone or after a date), whatever the regional
// settings; midnight when unreadable.
QTime ReadTimeOfDay(const QString& text) {
    // A dash marks a date in front, and that date is dropped. If it does not read, ZeroDateTime's
    // time still gives midnight.
    if (text.contains(QLatin1Char('-'))) return ReadFixedDateTime(text).time();
    const QTime t = ReadClock(text);
    return t.isValid() ? t : QTime(0, 0);
}

// Every picker starts disabled; KindClick enables only the ones that belong to the checked kind.
QTimeEdit* MakeTimeEdit(QWidget* parent, const char* format) {
    auto* edit = new QTimeEdit(parent);
    edit->setDisplayFormat(QLatin1String(format));
    edit->setEnabled(false);
    return edit;
}

} // namespace

const char* const TFmAlertSetup::SoundNames[SoundCount] = {
    "Alarm sound", "Vireo call",       "Cricket call",      "Meow",
    "Sea gull",    "The stream water", "School bell rings", "Electronic alarm"};

const char* const TFmAlertSetup::SoundNamesCn[SoundCount] = {
    "闹钟声音", "绿鹃鸟的叫声", "蝈蝈的叫声",   "猫叫声",
    "海鸥叫声", "小溪流水声",   "学校上课铃声", "电子警报声"};

// The file is not checked here; both callers test it with QFileInfo before playing. "Meow" gives
// AppPath + "sound/Meow.mp3".
QString TFmAlertSetup::SoundFile(const QString& name) {
    return AppPath + QStringLiteral("sound/") + name + QStringLiteral(".mp3");
}

// Takes effect at the next language update of any dialog, including the one each constructor sends
// itself.
void TFmAlertSetup::SetLangIdSource(TLangIdSource source) {
    gLangIdSource = source;
}

TFmAlertSetup::TFmAlertSetup(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    grpAlertSetup = new QGroupBox(this);
    FKinds = new QButtonGroup(this);
    // Button ids are TScheduleType values, so CheckedKind maps checkedId straight back to a kind.
    auto makeKind = [this](TScheduleType kind) {
        auto* rb = new QRadioButton(grpAlertSetup);
        FKinds->addButton(rb, kind);
        return rb;
    };
    rbNoAlert = makeKind(stNone);
    rbFixedTime = makeKind(stFixedTime);
    rbEveryHour = makeKind(stEveryHour);
    rbEveryDay = makeKind(stEveryDay);
    rbEveryWeekByday = makeKind(stEveryWeekByDay);
    rbEveryMonth = makeKind(stEveryMonth);
    // This happens before the signals are connected at the end of the constructor, so KindClick
    // does not run; the pickers are already disabled.
    rbNoAlert->setChecked(true);

    dtpFixedDate = new QDateEdit(grpAlertSetup);
    dtpFixedDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpFixedDate->setCalendarPopup(true);
    dtpFixedDate->setEnabled(false);
    dtpFixedTime = MakeTimeEdit(grpAlertSetup, kTimeText);
    dtpEveryHour = MakeTimeEdit(grpAlertSetup, "mm:ss");
    dtpEveryDay = MakeTimeEdit(grpAlertSetup, kTimeText);
    btnSelectWeekday = new QPushButton(grpAlertSetup);
    btnSelectWeekday->setEnabled(false);
    dtpEveryWeekByday = MakeTimeEdit(grpAlertSetup, kTimeText);
    cboEveryMonth = new QComboBox(grpAlertSetup);
    // The texts "1" to "31" are stored verbatim on save, and FormShow finds them again with
    // findText.
    for (int day = 1; day <= 31; ++day)
        cboEveryMonth->addItem(QString::number(day));
    // No day is selected until one is loaded or picked; btnSaveClick refuses the monthly kind
    // while the index is -1.
    cboEveryMonth->setCurrentIndex(-1);
    cboEveryMonth->setMaxVisibleItems(20);
    cboEveryMonth->setEnabled(false);
    dtpEveryMonth = MakeTimeEdit(grpAlertSetup, kTimeText);

    // The first column holds the kinds; dates and days in the second, the
    // times of day in the third.
    auto* kinds = new QGridLayout(grpAlertSetup);
    kinds->setContentsMargins(12, 10, 12, 10);
    kinds->setHorizontalSpacing(8);
    kinds->setVerticalSpacing(6);
    kinds->addWidget(rbNoAlert, 0, 0, 1, 3);
    kinds->addWidget(rbFixedTime, 1, 0);
    kinds->addWidget(dtpFixedDate, 1, 1);
    kinds->addWidget(dtpFixedTime, 1, 2);
    kinds->addWidget(rbEveryHour, 2, 0);
    kinds->addWidget(dtpEveryHour, 2, 2);
    kinds->addWidget(rbEveryDay, 3, 0);
    kinds->addWidget(dtpEveryDay, 3, 2);
    kinds->addWidget(rbEveryWeekByday, 4, 0);
    kinds->addWidget(btnSelectWeekday, 4, 1);
    kinds->addWidget(dtpEveryWeekByday, 4, 2);
    kinds->addWidget(rbEveryMonth, 5, 0);
    kinds->addWidget(cboEveryMonth, 5, 1);
    kinds->addWidget(dtpEveryMonth, 5, 2);
    kinds->setColumnStretch(1, 1);

    // The older one-weekday kind carries a stored reminder without being shown.
    rbEveryWeek = new QRadioButton(this);
    // Still in the exclusive group, so checking it from FormShow unchecks the shown kinds, and
    // KindClick enables its two hidden editors.
    FKinds->addButton(rbEveryWeek, stEveryWeek);
    cboEveryWeek = new QComboBox(this);
    dtpEveryWeek = new QTimeEdit(this);
    for (QWidget* w : {static_cast<QWidget*>(rbEveryWeek), static_cast<QWidget*>(cboEveryWeek),
                       static_cast<QWidget*>(dtpEveryWeek)}) {
        // Parented to the dialog but in no layout, so the off-screen geometry and hide keep them
        // out of sight.
        w->setGeometry(-500, -500, 80, 20);
        w->setEnabled(false);
        w->hide();
    }

    grpSound = new QGroupBox(this);
    chkSound = new QCheckBox(grpSound);
    cbbSound = new QComboBox(grpSound);
    cbbSound->setEnabled(false);
    btnPlay = new QPushButton(grpSound);
    btnPlay->setIconSize(QSize(15, 15));
    btnPlay->setEnabled(false);
    // Holds the file names in the same order as cbbSound's entries; the connection below copies
    // cbbSound's index here, so currentText is always an English file name.
    cbbSoundName = new QComboBox(this);
    cbbSoundName->hide();
    auto* sound = new QGridLayout(grpSound);
    sound->setContentsMargins(12, 8, 12, 10);
    sound->setHorizontalSpacing(6);
    sound->addWidget(chkSound, 0, 0, 1, 2);
    sound->addWidget(cbbSound, 1, 0);
    sound->addWidget(btnPlay, 1, 1);
    sound->setColumnStretch(0, 1);

    btnSave = new QPushButton(this);
    btnSave->setDefault(true);
    btnCancel = new QPushButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(grpAlertSetup);
    layout->addWidget(grpSound);
    layout->addStretch();
    layout->addLayout(buttons);

    MediaPlayer1 = new QMediaPlayer(this);
    // Without an audio output the player never reaches the end of a sound.
    MediaPlayer1->setAudioOutput(new QAudioOutput(MediaPlayer1));
    // The preview's end is found by polling once a second in tmrPlayTimer.
    tmrPlay.setInterval(1000);

    connect(FKinds, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* b, bool on) {
        // Only the button that became checked: the one left sends "off" too.
        if (on) KindClick(b);
    });
    connect(chkSound, &QCheckBox::toggled, this, &TFmAlertSetup::chkSoundClick);
    // The copy runs one way only. FormShow sets both combos itself, and WMUpdateLanguage blocks
    // this signal while it refills cbbSound.
    connect(cbbSound, &QComboBox::currentIndexChanged, cbbSoundName, &QComboBox::setCurrentIndex);
    connect(btnPlay, &QPushButton::clicked, this, &TFmAlertSetup::btnPlayClick);
    connect(btnSelectWeekday, &QPushButton::clicked, this, &TFmAlertSetup::btnSelectWeekdayClick);
    connect(&tmrPlay, &QTimer::timeout, this, &TFmAlertSetup::tmrPlayTimer);
    connect(btnSave, &QPushButton::clicked, this, &TFmAlertSetup::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Creation: every picker at today 00:00:00, the weekday names, the play
    // glyph, the file names of the sounds, then the texts.
    const QDate today = Clock::Now().date();
    dtpFixedDate->setDate(today);
    for (QTimeEdit* t :
         {dtpFixedTime, dtpEveryHour, dtpEveryDay, dtpEveryWeekByday, dtpEveryMonth, dtpEveryWeek})
        t->setTime(QTime(0, 0));
    cboEveryWeek->clear();
    for (const char* day :
         {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
        cboEveryWeek->addItem(QLatin1String(day));
    cboEveryWeek->setCurrentIndex(-1);
    btnPlay->setIcon(TAudioPlayback::PlayPicture());
    SoundStatus = 0;
    for (const char* name : SoundNames)
        cbbSoundName->addItem(QLatin1String(name));
    cbbSoundName->setCurrentIndex(-1);
    // Sets the captions and fills cbbSound through event() and WMUpdateLanguage.
    SendNoteMessage(this, WM_UPDATELANGUAGE);

    // At least its designed size; larger where the texts need it.
    resize(sizeHint().expandedTo(QSize(342, 327)));
    // The dialog cannot be resized afterwards; the size hint at this point decides the size.
    setFixedSize(size());
    // Centred on Screen::Bounds: a 1920-wide area at x 0 with a 342-wide dialog gives a left edge
    // of 789.
    const QRect screen = Screen::Bounds();
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);
}

TFmAlertSetup::~TFmAlertSetup() {
    // A preview still playing ends with the dialog.
    MediaPlayer1->stop();
}

void TFmAlertSetup::WMUpdateLanguage() {
    // Without a language object the captions keep their old texts, but the sound list is still
    // rebuilt.
    if (LanguageObject) {
        const TLanguageObject& L = *LanguageObject;
        setWindowTitle(L.FmAlertSetupCaption());
        grpAlertSetup->setTitle(L.FmAlertSetupgrpAlertSetup_caption());
        rbNoAlert->setText(L.FmAlertSetuprbNoAlert_Caption());
        rbFixedTime->setText(L.FmAlertSetuprbFixedTime_Caption());
        rbEveryHour->setText(L.FmAlertSetuprbEveryHour_Caption());
        rbEveryDay->setText(L.FmAlertSetuprbEveryDay_Caption());
        rbEveryWeek->setText(L.FmAlertSetuprbEveryWeek_Caption());
        // The hidden one-weekday button and the shown weekday button take the same caption.
        rbEveryWeekByday->setText(L.FmAlertSetuprbEveryWeek_Caption());
        rbEveryMonth->setText(L.FmAlertSetuprbEveryMonth_Caption());
        chkSound->setText(L.FmAlertSetupchkSound_Caption());
        btnSelectWeekday->setText(L.FmAlertSetupbtnSelectWeekday_Caption());
        // Room around the caption, whatever its length in the language.
        btnSelectWeekday->setMinimumWidth(btnSelectWeekday->sizeHint().width() + 12);
        btnSave->setText(L.OthersbtnSave_Caption());
        btnCancel->setText(L.OthersbtnCancel_Caption());
    }
    // The names shown follow the system's language, not the language file;
    // the list of file names keeps its selection.
    const int langId = gLangIdSource ? gLangIdSource() : Platform::SystemDefaultLangId();
    // Keeps clear() and the refill from sending index -1 to cbbSoundName through the index
    // connection.
    const QSignalBlocker quiet(cbbSound);
    cbbSound->clear();
    for (int i = 0; i < SoundCount; ++i)
        cbbSound->addItem(langId == kChineseLangId ? QString::fromUtf8(SoundNamesCn[i])
                                                   : QString::fromLatin1(SoundNames[i]));
    // The shown selection is emptied even when a sound was chosen; only cbbSoundName keeps it.
    cbbSound->setCurrentIndex(-1);
}

// Every note message is consumed here by returning true, but only WM_UPDATELANGUAGE acts; all
// other events go to QDialog.
bool TFmAlertSetup::event(QEvent* e) {
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

void TFmAlertSetup::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, such as a restore, so only the program's own
    // show loads the row and the user's edits are not overwritten.
    if (!e->spontaneous()) FormShow();
}

void TFmAlertSetup::FormShow() {
    std::optional<TNoteRow> row;
    // A row that cannot be read shows no reminder; the store tells the user.
    if (!NoteStore || !NoteStore->ReadNote(NoteId, row) || !row) return;
    QString sound;
    switch (row->alerttype) {
    case stFixedTime: {
        rbFixedTime->setChecked(true);
        // A text that does not read gives ZeroDateTime, so the pickers show that date at midnight.
        const QDateTime at = ReadFixedDateTime(row->alertvalue1);
        dtpFixedDate->setDate(at.date());
        dtpFixedTime->setTime(at.time());
        sound = row->alertvalue2;
        break;
    }
    case stEveryHour: {
        rbEveryHour->setChecked(true);
        // The minute and second within the current hour.
        const QTime t = ReadClock(QString::number(Clock::Now().time().hour()) + QLatin1Char(':') +
                                  row->alertvalue1);
        dtpEveryHour->setTime(t.isValid() ? t : QTime(0, 0));
        sound = row->alertvalue2;
        break;
    }
    case stEveryDay:
        rbEveryDay->setChecked(true);
        dtpEveryDay->setTime(ReadTimeOfDay(row->alertvalue1));
        sound = row->alertvalue2;
        break;
    case stEveryWeek:
        rbEveryWeek->setChecked(true);
        // The list holds English day names; a stored name not among them gives -1, and Save then
        // warns.
        cboEveryWeek->setCurrentIndex(cboEveryWeek->findText(row->alertvalue1));
        dtpEveryWeek->setTime(ReadTimeOfDay(row->alertvalue2));
        sound = row->alertvalue3;
        break;
    case stEveryMonth:
        rbEveryMonth->setChecked(true);
        // The stored day must equal "1" to "31" exactly; "05" gives -1 and Save then warns.
        cboEveryMonth->setCurrentIndex(cboEveryMonth->findText(row->alertvalue1));
        dtpEveryMonth->setTime(ReadTimeOfDay(row->alertvalue2));
        sound = row->alertvalue3;
        break;
    case stEveryWeekByDay:
        rbEveryWeekByday->setChecked(true);
        // Kept as text for the weekday dialog and Save; its form is not checked here.
        strEveryWeekByDay = row->alertvalue1;
        dtpEveryWeekByday->setTime(ReadTimeOfDay(row->alertvalue2));
        sound = row->alertvalue3;
        break;
    // For stNone and unknown kinds the radio buttons stay as they are, and the sound stays empty.
    default:
        break;
    }
    if (!sound.isEmpty()) {
        // Going from unchecked to checked emits toggled, so chkSoundClick enables cbbSound and
        // btnPlay.
        chkSound->setChecked(true);
        int index = -1;
        // A name not in SoundNames leaves the index at -1: the box stays ticked with nothing
        // chosen, and Save stores an empty name.
        for (int i = 0; i < SoundCount; ++i)
            if (sound == QLatin1String(SoundNames[i])) index = i;
        cbbSoundName->setCurrentIndex(index);
        cbbSound->setCurrentIndex(index);
    } else {
        chkSound->setChecked(false);
        // Set by hand because setChecked(false) on a box that is already unchecked emits nothing.
        cbbSound->setEnabled(false);
        btnPlay->setEnabled(false);
    }
}

TScheduleType TFmAlertSetup::CheckedKind() const {
    const int id = FKinds->checkedId();
    // checkedId gives -1 when no button is checked, and that maps to stNone.
    return id < 0 ? stNone : TScheduleType(id);
}

void TFmAlertSetup::KindClick(QAbstractButton* button) {
    const QList<QWidget*> all{dtpFixedDate,  dtpFixedTime, dtpEveryHour,     dtpEveryDay,
                              dtpEveryWeek,  cboEveryWeek, btnSelectWeekday, dtpEveryWeekByday,
                              cboEveryMonth, dtpEveryMonth};
    // Everything is disabled first, so switching kinds leaves only the new kind's editors enabled;
    // rbNoAlert owns none.
    for (QWidget* w : all)
        w->setEnabled(false);
    if (!button->isChecked()) return;
    QList<QWidget*> own;
    if (button == rbFixedTime)
        own = {dtpFixedDate, dtpFixedTime};
    else if (button == rbEveryHour)
        own = {dtpEveryHour};
    else if (button == rbEveryDay)
        own = {dtpEveryDay};
    else if (button == rbEveryWeek)
        own = {cboEveryWeek, dtpEveryWeek};
    else if (button == rbEveryWeekByday)
        own = {btnSelectWeekday, dtpEveryWeekByday};
    else if (button == rbEveryMonth)
        own = {cboEveryMonth, dtpEveryMonth};
    for (QWidget* w : own)
        w->setEnabled(true);
}

void TFmAlertSetup::chkSoundClick() {
    cbbSound->setEnabled(chkSound->isChecked());
    btnPlay->setEnabled(chkSound->isChecked());
}

void TFmAlertSetup::btnSelectWeekdayClick() {
    QPointer<TFmSelectWeekday> dialog = new TFmSelectWeekday(this);
    // The current mask goes in, and it is read back after Exec whatever the dialog's result.
    dialog->selectedWeekday = strEveryWeekByDay;
    MsgBox::Exec(dialog);
    if (!dialog) return; // gone with this dialog
    strEveryWeekByDay = dialog->selectedWeekday;
    // Parented to this dialog, it would otherwise live until this dialog is destroyed.
    delete dialog;
}

void TFmAlertSetup::btnPlayClick() {
    // SoundStatus 0 means idle, so a click starts the preview; 1 means playing, so a click stops
    // it.
    if (SoundStatus == 0) {
        // With index -1 currentText is empty, and the check below returns before any playing.
        const QString file = SoundFile(cbbSoundName->currentText());
        // No sound chosen, or its file is missing: nothing plays.
        if (cbbSoundName->currentIndex() < 0 || !QFileInfo(file).isFile()) return;
        MediaPlayer1->setSource(QUrl::fromLocalFile(file));
        MediaPlayer1->play();
        tmrPlay.start();
        // The shown list is locked while the sound plays, so the file cannot change under the
        // preview; PreviewStopped unlocks it.
        cbbSound->setEnabled(false);
        SoundStatus = 1;
        btnPlay->setIcon(TAudioPlayback::StopPicture());
        return;
    }
    // A stop by hand ends through the same PreviewStopped as the timer's end.
    MediaPlayer1->stop();
    PreviewStopped();
}

void TFmAlertSetup::tmrPlayTimer() {
    const QMediaPlayer::MediaStatus status = MediaPlayer1->mediaStatus();
    // duration is 0 while unknown, so the position test applies only once a length is known.
    const qint64 length = MediaPlayer1->duration();
    // A sound that cannot be played ends its preview as well.
    if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia ||
        (length > 0 && MediaPlayer1->position() >= length))
        PreviewStopped();
}

void TFmAlertSetup::PreviewStopped() {
    tmrPlay.stop();
    // The list is re-enabled only if the sound box is still ticked.
    cbbSound->setEnabled(chkSound->isChecked());
    SoundStatus = 0;
    btnPlay->setIcon(TAudioPlayback::PlayPicture());
}

void TFmAlertSetup::Warn(const QString& text) {
    // The title comes from the language object when there is one, otherwise from MsgBox's default
    // hint text.
    MsgBox::Show(this, QMessageBox::Warning,
                 LanguageObject ? LanguageObject->Otherstitle_dlghint() : MsgBox::Texts().Hint,
                 text);
}

void TFmAlertSetup::btnSaveClick() {
    const TScheduleType kind = CheckedKind();
    // Only the hidden one-weekday kind and the monthly kind need a selection; the weekday kind
    // saves even with no day ticked.
    if (kind == stEveryWeek && cboEveryWeek->currentIndex() < 0) {
        // Without a language object the warning shows an empty text.
        Warn(LanguageObject ? LanguageObject->FmAlertSetupalertSelWeekday() : QString());
        return;
    }
    if (kind == stEveryMonth && cboEveryMonth->currentIndex() < 0) {
        Warn(LanguageObject ? LanguageObject->FmAlertSetupalertSelMonthday() : QString());
        return;
    }
    // A ticked box with no sound chosen is no sound.
    const QString sound = chkSound->isChecked() ? cbbSoundName->currentText() : QString();
    const QString timeText = QLatin1String(kTimeText);
    QString v1, v2, v3;
    switch (kind) {
    case stFixedTime:
        // A picked 09:30 is stored with the fixed pattern ending "09:30:00", whatever the locale.
        v1 = QDateTime(dtpFixedDate->date(), dtpFixedTime->time())
                 .toString(QLatin1String(kDateTimeText));
        v2 = sound;
        break;
    case stEveryHour:
        // Two digits each, so 5 min 3 s gives "05:03"; the picker's hour is dropped.
        v1 = QString::asprintf("%.2d:%.2d", dtpEveryHour->time().minute(),
                               dtpEveryHour->time().second());
        v2 = sound;
        break;
    case stEveryDay:
        v1 = dtpEveryDay->time().toString(timeText);
        v2 = sound;
        break;
    case stEveryWeek:
        // Stores the English day name as listed, which FormShow finds again with findText.
        v1 = cboEveryWeek->currentText();
        v2 = dtpEveryWeek->time().toString(timeText);
        v3 = sound;
        break;
    case stEveryMonth:
        v1 = cboEveryMonth->currentText();
        v2 = dtpEveryMonth->time().toString(timeText);
        v3 = sound;
        break;
    case stEveryWeekByDay:
        // No weekday ticked is stored as such: a reminder that never comes due.
        v1 = strEveryWeekByDay.isEmpty() ? QStringLiteral("0000000") : strEveryWeekByDay;
        v2 = dtpEveryWeekByday->time().toString(timeText);
        v3 = sound;
        break;
    default:
        // stNone stores three empty values.
        break;
    }
    // A row that could not be written keeps the dialog open; the store has
    // told the user why.
    if (!NoteStore || !NoteStore->SetAlert(NoteId, kind, v1, v2, v3)) return;
    // If no schedule object was set, only the stored row changes.
    if (schObject) {
        schObject->SetScheduleType(kind);
        // stNone changes only the type; the object's earlier values stay as they were.
        if (kind != stNone) schObject->SetSchValues(v1, v2, v3);
    }
    // A one-time reminder set to a moment already past never comes due; it
    // is not one that the program missed while it was not running.
    const QDateTime now = Clock::Now();
    // With today at 08:00 picked and the clock at 10:00, the handled-until moment moves to 10:00.
    if (kind == stFixedTime && QDateTime(dtpFixedDate->date(), dtpFixedTime->time()) <= now)
        NoteStore->SetRemindersHandledUntil(now);
    // The Accepted result is what the alert window checks before it calls OnSetupSaved.
    accept();
}
