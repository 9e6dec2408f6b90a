/*
 * Tests the reminder setup dialog and its weekday picker against a note row kept in the fixture's
 * temporary store. Every test starts from a note inserted at a fixed clock of 14:20 on 6 May 2024
 * and marked committed, under an English system language. A committed flag of 0 afterwards shows
 * that the dialog wrote the row; 1 shows that it did not. Message boxes and modal dialogs go
 * through MsgBox's next-answer and next-dialog handlers, and each handler drives the inner dialog
 * and returns its result. Describe flattens everything the dialog shows into one string, so a data
 * row can state the expected screen.
 */
#include "common/testmain.h"
#include "notewin/notefixture.h"

#include "core/broadcast.h"
#include "core/clock.h"
#include "core/messages.h"
#include "reminders/audioplayback.h"
#include "reminders/fmalertsetup.h"
#include "reminders/fmselectweekday.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QMediaPlayer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

namespace {

// Language ids given to SetLangIdSource. Under ChineseSystem the sound list shows the Chinese
// names; under EnglishSystem it shows the English ones.
int ChineseSystem() {
    return 2052;
}
int EnglishSystem() {
    return 1033;
}

// What the dialog shows: the kind checked, the values of its controls, which
// value controls can be used, and the sound.
QString Describe(TFmAlertSetup& d) {
    QStringList parts;
    // The kind is printed as its number, 0 when only "No Alert" is checked. A kind with no values,
    // such as 0, adds nothing between kind and enabled.
    parts << QStringLiteral("kind=%1").arg(int(d.CheckedKind()));
    switch (d.CheckedKind()) {
    case stFixedTime:
        parts << d.dtpFixedDate->date().toString("yyyy-MM-dd") + " " +
                     d.dtpFixedTime->time().toString("HH:mm:ss");
        break;
    case stEveryHour:
        parts << d.dtpEveryHour->time().toString("mm:ss");
        break;
    case stEveryDay:
        parts << d.dtpEveryDay->time().toString("HH:mm:ss");
        break;
    case stEveryWeek:
        parts << d.cboEveryWeek->currentText() + " " + d.dtpEveryWeek->time().toString("HH:mm:ss");
        break;
    case stEveryMonth:
        parts << d.cboEveryMonth->currentText() + " " +
                     d.dtpEveryMonth->time().toString("HH:mm:ss");
        break;
    case stEveryWeekByDay:
        // The weekday kind keeps its days in the strEveryWeekByDay string rather than in a
        // control, so the mask itself is printed.
        parts << d.strEveryWeekByDay + " " + d.dtpEveryWeekByday->time().toString("HH:mm:ss");
        break;
    default:
        break;
    }
    // The fixed order keeps the enabled list stable, and the names written as text match the
    // expected strings in the data rows.
    const QList<QPair<const char*, QWidget*>> values = {
        {"dtpFixedDate", d.dtpFixedDate},         {"dtpFixedTime", d.dtpFixedTime},
        {"dtpEveryHour", d.dtpEveryHour},         {"dtpEveryDay", d.dtpEveryDay},
        {"cboEveryWeek", d.cboEveryWeek},         {"dtpEveryWeek", d.dtpEveryWeek},
        {"btnSelectWeekday", d.btnSelectWeekday}, {"dtpEveryWeekByday", d.dtpEveryWeekByday},
        {"cboEveryMonth", d.cboEveryMonth},       {"dtpEveryMonth", d.dtpEveryMonth}};
    QStringList enabled;
    for (const auto& v : values)
        if (v.second->isEnabled()) enabled << v.first;
    parts << "enabled=" + enabled.join(',');
    // Written as sound=<box>/<name index>/<shown index>, with " disabled" added when either the
    // list or the play button cannot be used. For example, no sound gives "sound=off/-1/-1
    // disabled".
    parts << QStringLiteral("sound=%1/%2/%3%4")
                 .arg(d.chkSound->isChecked() ? "on" : "off")
                 .arg(d.cbbSoundName->currentIndex())
                 .arg(d.cbbSound->currentIndex())
                 .arg(d.cbbSound->isEnabled() && d.btnPlay->isEnabled() ? "" : " disabled");
    return parts.join(" | ");
}

} // namespace

class TestFmAlertSetup : public QObject {
    Q_OBJECT
    std::unique_ptr<TNoteFixture> F;
    const QString Id = "0c5e6a0e-6f3c-4d7e-9d57-000000000001";

    // The dialog for the stored note, shown as its opener shows it.
    std::unique_ptr<TFmAlertSetup> OpenDialog(TScheduleObject* schedule = nullptr) {
        auto d = std::make_unique<TFmAlertSetup>();
        d->NoteId = Id;
        // The default is a null schedule; tests pass one only where they check what it receives.
        d->schObject = schedule;
        d->show();
        return d;
    }
    TNoteRow Row() { return *PimoTest::ReadRow(F->Store, Id); }

private slots:
    void init() {
        F = std::make_unique<TNoteFixture>();
        // Points AppPath at the source tree, where the sound files live under sound/, as the
        // preview test expects for sound/Meow.mp3.
        AppPath = PimoTest::SourceDir() + "/";
        TFmAlertSetup::SetLangIdSource(EnglishSystem);
        // Fixes "today" for the new pickers (createdEmpty expects 2024-05-06) and the starting
        // point for addAlertFromTheNote.
        Clock::SetNow(QDateTime(QDate(2024, 5, 6), QTime(14, 20, 0)));
        F->Store.InsertNewNote(Id, 10, 10, Clock::Now());
        // Committed is now 1, so a later 0 can only come from the dialog writing the row.
        F->Store.MarkCommitted({Id});
    }
    void cleanup() {
        F.reset();
        // Clears the clock and the language source, so no test inherits them from the one before.
        Clock::SetNow(QDateTime());
        TFmAlertSetup::SetLangIdSource(nullptr);
    }

    // Built without a note id or a schedule, and shown only at the end, so these are the dialog's
    // defaults.
    void createdEmpty() {
        TFmAlertSetup d;
        QCOMPARE(d.windowTitle(), QString("Alert Setup"));
        QCOMPARE(d.grpAlertSetup->title(), QString("Please select an alert type"));
        QCOMPARE(d.rbEveryWeekByday->text(), QString("Every Week"));
        QVERIFY(d.size().width() >= 342 && d.size().height() >= 327);
        // Every picker at today 00:00:00; the older weekday kind is never shown.
        QCOMPARE(d.dtpFixedDate->date(), QDate(2024, 5, 6));
        QCOMPARE(d.dtpEveryMonth->time(), QTime(0, 0));
        QCOMPARE(d.cboEveryWeek->count(), 7);
        QCOMPARE(d.cboEveryWeek->itemText(0), QString("Sunday"));
        QCOMPARE(d.cboEveryMonth->count(), 31);
        QCOMPARE(d.cboEveryMonth->maxVisibleItems(), 20);
        // An index of -1 means no sound is chosen.
        QCOMPARE(d.cbbSoundName->currentIndex(), -1);
        d.show();
        QVERIFY(!d.rbEveryWeek->isVisible());
        QVERIFY(!d.cboEveryWeek->isVisible());
        QVERIFY(!d.cbbSoundName->isVisible());
    }

    void loadsEachKind_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("v1");
        QTest::addColumn<QString>("v2");
        QTest::addColumn<QString>("v3");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("roundTrip"); // Save unchanged writes the same row
        // Each expected string uses Describe's format. Rows with roundTrip false are those whose
        // loaded values differ from what was stored, so a Save would write something else.
        QTest::newRow("no alert") << 0 << ""
                                  << ""
                                  << ""
                                  << "kind=0 | enabled= | sound=off/-1/-1 disabled" << true;
        // A fixed time keeps its sound in v2, while kinds 4 to 6 keep it in v3. "Meow" sits at
        // index 3 in both sound lists, hence on/3/3.
        QTest::newRow("fixed time")
            << 1 << "2024-05-06 14:30:15"
            << "Meow"
            << ""
            << "kind=1 | 2024-05-06 14:30:15 | enabled=dtpFixedDate,dtpFixedTime | sound=on/3/3"
            << true;
        // With no sound value, the box stays unticked and the sound controls are disabled.
        QTest::newRow("every hour") << 2 << "05:07"
                                    << ""
                                    << ""
                                    << "kind=2 | 05:07 | enabled=dtpEveryHour | sound=off/-1/-1 "
                                       "disabled"
                                    << true;
        QTest::newRow("every day")
            << 3 << "08:00:00"
            << "Sea gull"
            << ""
            << "kind=3 | 08:00:00 | enabled=dtpEveryDay | sound=on/4/4" << true;
        // The older kind: no visible kind is checked, and Save keeps it.
        QTest::newRow("one weekday")
            << 4 << "Friday"
            << "09:15:00"
            << "Meow"
            << "kind=4 | Friday 09:15:00 | enabled=cboEveryWeek,dtpEveryWeek | sound=on/3/3"
            << true;
        QTest::newRow("every month")
            << 5 << "31"
            << "07:45:00"
            << "School bell rings"
            << "kind=5 | 31 07:45:00 | enabled=cboEveryMonth,dtpEveryMonth | sound=on/6/6" << true;
        QTest::newRow("weekdays")
            << 6 << "1000100"
            << "06:30:00"
            << "Electronic alarm"
            << "kind=6 | 1000100 06:30:00 | enabled=btnSelectWeekday,dtpEveryWeekByday | "
               "sound=on/7/7"
            << true;
        // An unknown kind number, 9, loads as "No Alert"; its three values are ignored.
        QTest::newRow("unknown kind") << 9 << "x"
                                      << "y"
                                      << "z"
                                      << "kind=0 | enabled= | sound=off/-1/-1 disabled" << false;
        // An unreadable date leaves the pickers at 1899-12-30 00:00:00 rather than today. With v2
        // empty, the sound stays off.
        QTest::newRow("unreadable date")
            << 1 << "next tuesday"
            << ""
            << ""
            << "kind=1 | 1899-12-30 00:00:00 | enabled=dtpFixedDate,dtpFixedTime | "
               "sound=off/-1/-1 disabled"
            << false;
        // "8:5" loads as 08:05:00. An unknown sound name ticks the box but selects nothing, so the
        // controls stay enabled and the string gets no " disabled".
        QTest::newRow("unknown sound")
            << 3 << "8:5"
            << "Thunder"
            << ""
            << "kind=3 | 08:05:00 | enabled=dtpEveryDay | sound=on/-1/-1" << false;
    }

    void loadsEachKind() {
        QFETCH(int, type);
        QFETCH(QString, v1);
        QFETCH(QString, v2);
        QFETCH(QString, v3);
        QFETCH(QString, shown);
        QFETCH(bool, roundTrip);
        F->Store.SetAlert(Id, type, v1, v2, v3);
        // Marking committed again makes a write by Save show up as 0.
        F->Store.MarkCommitted({Id});
        TScheduleObject schedule;
        auto d = OpenDialog(&schedule);
        QCOMPARE(Describe(*d), shown);
        // Rows whose loading altered the values stop after checking the display.
        if (!roundTrip) return;
        d->btnSave->click();
        QCOMPARE(d->result(), int(QDialog::Accepted));
        const TNoteRow row = Row();
        QCOMPARE(row.alerttype, type);
        QCOMPARE(QStringList({row.alertvalue1, row.alertvalue2, row.alertvalue3}),
                 QStringList({v1, v2, v3}));
        QCOMPARE(row.commited, 0);
        // The schedule object receives the kind that was loaded and saved.
        QCOMPARE(int(schedule.ScheduleType()), type);
    }

    void saveWritesEachKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDateTime>("picked"); // the date and the time given
        QTest::addColumn<int>("day");          // index in the month-day list, -1 none
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("sound"); // index of the sound, -1 none
        QTest::addColumn<bool>("soundOn");
        QTest::addColumn<QStringList>("values");
        // One moment for every picker shows which part each kind takes. Every hour keeps "05:07"
        // and a fixed time keeps the full "2024-12-31 23:05:07"; month-day index 30 is saved as
        // "31".
        const QDateTime t(QDate(2024, 12, 31), QTime(23, 5, 7));
        // "No Alert" writes three empty values even when a sound is chosen.
        QTest::newRow("no alert, sound ignored")
            << 0 << t << -1 << "" << 3 << true << QStringList{"", "", ""};
        QTest::newRow("fixed time")
            << 1 << t << -1 << "" << 3 << true << QStringList{"2024-12-31 23:05:07", "Meow", ""};
        QTest::newRow("every hour: minute and second")
            << 2 << t << -1 << "" << 0 << true << QStringList{"05:07", "Alarm sound", ""};
        // A sound that is chosen and then unticked is not written.
        QTest::newRow("every day, sound cleared")
            << 3 << t << -1 << "" << 1 << false << QStringList{"23:05:07", "", ""};
        QTest::newRow("every month")
            << 5 << t << 30 << "" << 5 << true << QStringList{"31", "23:05:07", "The stream water"};
        QTest::newRow("weekdays") << 6 << t << -1 << "1000100" << 2 << true
                                  << QStringList{"1000100", "23:05:07", "Cricket call"};
        // An empty mask is saved as "0000000". Sound -1 with the box off writes no sound.
        QTest::newRow("weekdays, none ticked")
            << 6 << t << -1 << "" << -1 << false << QStringList{"0000000", "23:05:07", ""};
        // A ticked box with no sound chosen writes an empty sound value.
        QTest::newRow("sound box ticked, no sound chosen")
            << 3 << t << -1 << "" << -1 << true << QStringList{"23:05:07", "", ""};
    }

    void saveWritesEachKind() {
        QFETCH(int, kind);
        QFETCH(QDateTime, picked);
        QFETCH(int, day);
        QFETCH(QString, mask);
        QFETCH(int, sound);
        QFETCH(bool, soundOn);
        QFETCH(QStringList, values);
        TScheduleObject schedule;
        auto d = OpenDialog(&schedule);
        const QList<QRadioButton*> kinds = {d->rbNoAlert,       d->rbFixedTime, d->rbEveryHour,
                                            d->rbEveryDay,      d->rbEveryWeek, d->rbEveryMonth,
                                            d->rbEveryWeekByday};
        // The list order makes the index equal the kind number: 0 for no alert through 6 for
        // weekdays.
        kinds[kind]->click();
        d->dtpFixedDate->setDate(picked.date());
        // Every time picker gets the same time, so whichever kind is checked, its own picker holds
        // it.
        for (QTimeEdit* e : {d->dtpFixedTime, d->dtpEveryHour, d->dtpEveryDay, d->dtpEveryMonth,
                             d->dtpEveryWeekByday})
            e->setTime(picked.time());
        d->cboEveryMonth->setCurrentIndex(day);
        d->strEveryWeekByDay = mask;
        // The box is ticked before the sound is chosen and only then set to the wanted state, so
        // the row "every day, sound cleared" tests unticking after a choice.
        d->chkSound->setChecked(true);
        d->cbbSound->setCurrentIndex(sound);
        d->chkSound->setChecked(soundOn);
        d->btnSave->click();
        QCOMPARE(d->result(), int(QDialog::Accepted));
        const TNoteRow row = Row();
        QCOMPARE(row.alerttype, kind);
        QCOMPARE(QStringList({row.alertvalue1, row.alertvalue2, row.alertvalue3}), values);
        QCOMPARE(row.commited, 0);
        // The schedule object takes the same reminder; "No Alert" only its kind.
        QCOMPARE(int(schedule.ScheduleType()), kind);
        // For "No Alert" only the kind is compared; the schedule's values are not checked.
        if (kind != stNone)
            QCOMPARE(
                QStringList({schedule.SchValue1(), schedule.SchValue2(), schedule.SchValue3()}),
                values);
    }

    // Choosing a kind enables its own controls only.
    void kindsEnableTheirControls() {
        auto d = OpenDialog();
        d->rbEveryMonth->click();
        QVERIFY(d->cboEveryMonth->isEnabled() && d->dtpEveryMonth->isEnabled());
        d->rbEveryWeekByday->click();
        QVERIFY(!d->cboEveryMonth->isEnabled() && !d->dtpEveryMonth->isEnabled());
        QVERIFY(d->btnSelectWeekday->isEnabled() && d->dtpEveryWeekByday->isEnabled());
        // "No Alert" leaves every value control disabled.
        d->rbNoAlert->click();
        QVERIFY(Describe(*d).contains("enabled= |"));
    }

    void missingDayKeepsTheDialogOpen_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("v1");
        // A month kind with no day stored leaves the day list without a selection.
        QTest::newRow("every month, no day") << 5 << "";
        // A stored weekday name the list lacks leaves the older kind without a day.
        QTest::newRow("one weekday, unknown name") << 4 << "Funday";
    }

    void missingDayKeepsTheDialogOpen() {
        QFETCH(int, type);
        QFETCH(QString, v1);
        F->Store.SetAlert(Id, type, v1, "08:00:00", "");
        F->Store.MarkCommitted({Id});
        TScheduleObject schedule;
        auto d = OpenDialog(&schedule);
        // Only the month kind is clicked. The older weekday kind's button is never shown, so that
        // row relies on the kind loaded from the row.
        if (type == stEveryMonth) d->rbEveryMonth->click();
        // The hint is answered with OK. The dialog must stay open with result 0.
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        d->btnSave->click();
        QCOMPARE(MsgBox::LastTitle(), QString("Hint"));
        QCOMPARE(MsgBox::LastText(), QString("Please select a day in the list!"));
        QVERIFY(d->isVisible());
        QCOMPARE(d->result(), 0);
        QCOMPARE(Row().commited, 1); // nothing written
        // The schedule object is not touched and stays at stNone.
        QCOMPARE(schedule.ScheduleType(), stNone);
    }

    void cancelWritesNothing() {
        F->Store.SetAlert(Id, 3, "08:00:00", "Meow", "");
        F->Store.MarkCommitted({Id});
        auto d = OpenDialog();
        // The kind is changed before cancelling, so a write of the new kind would show in the row.
        d->rbEveryHour->click();
        d->btnCancel->click();
        QCOMPARE(d->result(), int(QDialog::Rejected));
        const TNoteRow row = Row();
        QCOMPARE(row.alerttype, 3);
        QCOMPARE(row.commited, 1);
    }

    void weekdayDialog_data() {
        QTest::addColumn<QString>("given");
        // Index 0 is Monday and 6 is Sunday, so "1000100" means Monday and Friday.
        QTest::addColumn<QList<int>>("toggle"); // days ticked or unticked, 0 Monday
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty mask, Monday and Friday")
            << "" << QList<int>{0, 4} << true << "0000000"
            << "1000100";
        // The short mask "01" is shown padded as "0100000"; unticking Tuesday then gives
        // "0000000".
        QTest::newRow("short mask, untick Tuesday") << "01" << QList<int>{1} << true << "0100000"
                                                    << "0000000";
        // Cancel keeps the old mask even after boxes were toggled.
        QTest::newRow("cancel keeps the mask")
            << "0010001" << QList<int>{0, 2} << false << "0010001"
            << "0010001";
    }

    void weekdayDialog() {
        QFETCH(QString, given);
        QFETCH(QList<int>, toggle);
        QFETCH(bool, ok);
        QFETCH(QString, shown);
        QFETCH(QString, result);
        auto d = OpenDialog();
        d->rbEveryWeekByday->click();
        d->strEveryWeekByDay = given;
        QString seen;
        // The handler runs in place of the modal picker. It records the ticked boxes as a 0/1
        // string, toggles the given days, presses OK or Cancel, and returns the picker's result to
        // the caller.
        MsgBox::SetNextDialogHandler([&](QDialog* dialog) {
            auto* w = qobject_cast<TFmSelectWeekday*>(dialog);
            // Any other dialog is rejected.
            if (!w) return int(QDialog::Rejected);
            w->show();
            for (QCheckBox* box : w->chkDay)
                seen += box->isChecked() ? '1' : '0';
            for (int day : toggle)
                w->chkDay[day]->click();
            (ok ? w->btnOk : w->btnCancel)->click();
            return w->result();
        });
        d->btnSelectWeekday->click();
        QCOMPARE(seen, shown);
        QCOMPARE(d->strEveryWeekByDay, result);
        d->btnSave->click();
        // The mask left by the picker is written as the first value.
        QCOMPARE(Row().alertvalue1, result.isEmpty() ? QString("0000000") : result);
    }

    void weekdayDialogTexts() {
        TFmSelectWeekday w;
        QCOMPARE(w.windowTitle(), QString("Select Day of week"));
        QCOMPARE(w.GroupBox1->title(), QString("Select Day of week"));
        QCOMPARE(w.chkDay[0]->text(), QString("Monday"));
        QCOMPARE(w.chkDay[6]->text(), QString("Sunday"));
        QCOMPARE(w.btnOk->text(), QString("OK"));
        QVERIFY(w.width() >= 263 && w.height() >= 324);
    }

    // The names shown follow the system's language; the row keeps the file name.
    void soundNamesFollowTheSystem() {
        // The row is not marked committed here; only its sound name matters to this test.
        F->Store.SetAlert(Id, 3, "08:00:00", "Meow", "");
        TFmAlertSetup::SetLangIdSource(ChineseSystem);
        auto d = OpenDialog();
        // Eight sounds, shown with Chinese names, while the row's "Meow" still selects the
        // matching entry.
        QCOMPARE(d->cbbSound->count(), 8);
        QCOMPARE(d->cbbSound->itemText(0), QString::fromUtf8("闹钟声音"));
        QCOMPARE(d->cbbSound->currentText(), QString::fromUtf8("猫叫声"));
        QCOMPARE(d->cbbSoundName->currentText(), QString("Meow"));
        d->btnPlay->click();
        QCOMPARE(d->MediaPlayer1->source(), QUrl::fromLocalFile(AppPath + "sound/Meow.mp3"));
        d->btnPlay->click();
        // Index 4 is saved as "Sea gull", the file name, not the Chinese text shown for it.
        d->cbbSound->setCurrentIndex(4);
        d->btnSave->click();
        QCOMPARE(Row().alertvalue2, QString("Sea gull"));

        TFmAlertSetup::SetLangIdSource(EnglishSystem);
        // A dialog built after switching back to the English source shows "Meow" at index 3.
        TFmAlertSetup english;
        QCOMPARE(english.cbbSound->itemText(3), QString("Meow"));
    }

    // A language refill clears the names shown but not the chosen file.
    void languageRefillKeepsTheFileName() {
        F->Store.SetAlert(Id, 3, "08:00:00", "Meow", "");
        auto d = OpenDialog();
        // Refilling the language empties the shown selection to -1, while cbbSoundName keeps the
        // file name for saving.
        SendNoteMessage(d.get(), WM_UPDATELANGUAGE);
        QCOMPARE(d->cbbSound->currentIndex(), -1);
        QCOMPARE(d->cbbSoundName->currentText(), QString("Meow"));
    }

    // The preview plays the chosen sound to its end, or until pressed again.
    void preview() {
        auto d = OpenDialog();
        d->chkSound->setChecked(true);
        d->cbbSound->setCurrentIndex(3);
        const QImage stopGlyph = TAudioPlayback::StopPicture().toImage();
        const QImage playGlyph = TAudioPlayback::PlayPicture().toImage();
        d->btnPlay->click();
        QCOMPARE(d->SoundStatus, 1);
        QVERIFY(d->tmrPlay.isActive());
        // The one-second timer watches the player. The test calls tmrPlayTimer itself once the
        // media has ended, instead of waiting for a tick.
        QCOMPARE(d->tmrPlay.interval(), 1000);
        QVERIFY(!d->cbbSound->isEnabled());
        QCOMPARE(d->btnPlay->icon().pixmap(15, 15).toImage(), stopGlyph);
        // Allows up to 15 s for the whole file to play to its end.
        QTRY_COMPARE_WITH_TIMEOUT(d->MediaPlayer1->mediaStatus(), QMediaPlayer::EndOfMedia, 15000);
        d->tmrPlayTimer();
        QCOMPARE(d->SoundStatus, 0);
        QVERIFY(!d->tmrPlay.isActive());
        QVERIFY(d->cbbSound->isEnabled());
        QCOMPARE(d->btnPlay->icon().pixmap(15, 15).toImage(), playGlyph);

        // Pressed again while it plays: it stops.
        d->btnPlay->click();
        // Waits until the sound is really playing, so the next press tests stopping a sound in
        // progress.
        QTRY_COMPARE_WITH_TIMEOUT(d->MediaPlayer1->playbackState(), QMediaPlayer::PlayingState,
                                  10000);
        d->btnPlay->click();
        // The stop takes effect at once: state, status and timer are checked without waiting.
        QCOMPARE(d->MediaPlayer1->playbackState(), QMediaPlayer::StoppedState);
        QCOMPARE(d->SoundStatus, 0);
        QVERIFY(!d->tmrPlay.isActive());
    }

    void previewWithoutFileDoesNothing_data() {
        QTest::addColumn<bool>("filesThere");
        QTest::addColumn<int>("sound");
        QTest::newRow("no sound chosen") << true << -1;
        QTest::newRow("file missing") << false << 2;
    }

    void previewWithoutFileDoesNothing() {
        QFETCH(bool, filesThere);
        QFETCH(int, sound);
        // Points AppPath at the fixture's empty folder so no sound file exists; init sets AppPath
        // again before the next test.
        if (!filesThere) AppPath = F->Dir.path() + "/";
        auto d = OpenDialog();
        d->chkSound->setChecked(true);
        d->cbbSound->setCurrentIndex(sound);
        d->btnPlay->click();
        QCOMPARE(d->SoundStatus, 0);
        QVERIFY(!d->tmrPlay.isActive());
        // The source stays empty, because nothing was loaded into the player.
        QVERIFY(d->MediaPlayer1->source().isEmpty());
    }

    // "Add Alert" of a note: the saved reminder comes due and is uploaded.
    void addAlertFromTheNote() {
        TFmNote* note = F->Open(Id, QRect(100, 100, 220, 100));
        // Nothing is armed yet for a note with no reminder.
        QVERIFY(!note->ReminderArmed());
        MsgBox::SetNextDialogHandler([](QDialog* dialog) {
            auto* d = qobject_cast<TFmAlertSetup*>(dialog);
            if (!d) return int(QDialog::Rejected);
            d->show();
            d->rbFixedTime->click();
            d->dtpFixedDate->setDate(QDate(2024, 5, 6));
            // 14:20:30 is thirty seconds after the fixed clock.
            d->dtpFixedTime->setTime(QTime(14, 20, 30));
            d->btnSave->click();
            return d->result();
        });
        note->actSetupAlertExecute();
        // Saving uploads the note once, with only the alert field and with Announce set.
        QCOMPARE(F->Controller.Uploads.size(), 1);
        QCOMPARE(F->Controller.Uploads[0].Id, Id);
        QVERIFY(F->Controller.Uploads[0].Fields == TUploadFields({utAlert}));
        QVERIFY(F->Controller.Uploads[0].Announce);
        QCOMPARE(Row().alertvalue1, QString("2024-05-06 14:20:30"));
        QVERIFY(note->ReminderArmed());
        // Advancing 30 s reaches the reminder's moment, and one tick of the second ticker opens
        // the alert for this note.
        Clock::Advance(30);
        SecondTicker.Tick();
        QCOMPARE(OpenAlertNoteIds, QStringList{Id});

        // Cancelled: nothing uploaded.
        MsgBox::SetNextDialogHandler([](QDialog* dialog) {
            // The dialog is shown and then rejected, so the upload count must stay at 1.
            dialog->show();
            return int(QDialog::Rejected);
        });
        note->actSetupAlertExecute();
        QCOMPARE(F->Controller.Uploads.size(), 1);
    }
};

PIMO_TEST_MAIN(TestFmAlertSetup)
#include "test_fmalertsetup.moc"
