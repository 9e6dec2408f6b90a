/*
 * Tests the window that pops up when a note's stored reminder comes due. Each test gets a fresh
 * note fixture and a clock pinned at 10:59:58 on one day. It stores a note row with a reminder,
 * builds the note from that row, then advances the clock and fires the shared one-second ticker so
 * the reminder check can open the window. The helpers find alerts among the visible top-level
 * widgets, and the global OpenAlertNoteIds list is checked alongside them. Several tests stop the
 * window's timers and call their slots by hand, so that sound, shake and pause steps run in a
 * fixed order.
 */
#include "common/testmain.h"
#include "notewin/notefixture.h"

#include "core/clock.h"
#include "reminders/fmalertsetup.h"
#include "reminders/fmalertwindow.h"
#include "reminders/scheduleobject.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMediaPlayer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

namespace {

// Keeps only visible alert windows, so a window that has been closed but still exists until the
// fixture flushes is not counted.
QList<TFmAlertWindow*> AlertWindows() {
    QList<TFmAlertWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<TFmAlertWindow*>(w); a && a->isVisible()) out << a;
    return out;
}

// Returns the first visible alert for the note, or nullptr. The tests rely on a note having at
// most one open alert, so the first match is the only one.
TFmAlertWindow* AlertOf(const QString& id) {
    for (TFmAlertWindow* a : AlertWindows())
        if (a->NoteID == id) return a;
    return nullptr;
}

// Receives the addresses the program asks the desktop to open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // URLs are appended in the order the handler receives them, so a test can check both what was
    // opened and how many times.
    QList<QUrl> Opened;
public slots:
    // The slot's name must match the method name passed to QDesktopServices::setUrlHandler, which
    // calls it by that name for each registered scheme.
    void open(const QUrl& url) { Opened << url; }
};

} // namespace

class TestFmAlertWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TNoteFixture> F;

    // A note whose reminder is stored in its row, opened as at start.
    TFmNote* NoteWithReminder(const QString& id, int type, const QString& v1,
                              const QString& v2 = QString(), const QString& v3 = QString(),
                              const QString& text = "Call the dentist") {
        // The reminder is written into the stored row and the note is then built from that row, so
        // the tests exercise the path that loads a reminder from storage.
        F->Store.InsertNewNote(id, 100, 100, Clock::Now());
        TWindowState s{100, 100, 220, 100, true, 200, 0, "DejaVu Sans", 9, false};
        F->Store.SaveNote(id, text, s, 0, false);
        // The meaning of the three values depends on the type. In the data rows below, a fixed
        // time or daily reminder keeps its sound in v2, while weekly and monthly reminders keep
        // the time in v2 and the sound in v3.
        F->Store.SetAlert(id, type, v1, v2, v3);
        return CreateNoteFromRow(*PimoTest::ReadRow(F->Store, id), true, true);
    }
    // One second later, as the program's one-second tick sees it.
    static void NextSecond(qint64 seconds = 1) {
        // The clock moves before the tick so the tick reads the new time. A jump of any length
        // gives just one tick, e.g. NextSecond(3600) checks only the moment an hour later.
        Clock::Advance(seconds);
        SecondTicker.Tick();
    }

private slots:
    void init() {
        F = std::make_unique<TNoteFixture>();
        // Sounds resolve to AppPath + "sound/<name>.mp3" under the source tree, so a name with no
        // file there, such as Thunder, gives a silent alert.
        AppPath = PimoTest::SourceDir() + "/";
        // Pinned one second before 10:59:59, so one NextSecond makes the fixed-time reminders
        // below due, and NextSecond(2) reaches 11:00:00.
        Clock::SetNow(QDateTime(QDate(2024, 5, 6), QTime(10, 59, 58)));
    }
    void cleanup() {
        F.reset();
        // Clears the time pinned in init.
        Clock::SetNow(QDateTime());
    }

    void showsWhenAndWhat() {
        TFmNote* note = NoteWithReminder("n1", stFixedTime, "2024-05-06 10:59:59");
        NextSecond();
        const auto alerts = AlertWindows();
        QCOMPARE(alerts.size(), 1);
        TFmAlertWindow* a = alerts.first();
        // The alert is a child of its note, yet it is still found among top-level widgets and
        // stays visible when the note is hidden.
        QCOMPARE(a->parent(), note);
        QCOMPARE(a->windowTitle(), QString("Alert"));
        QCOMPARE(a->btnClose->text(), QString("I SEE!"));
        QCOMPARE(a->btnSetupAlert->text(), QString("Setup Alert"));
        QVERIFY(a->btnClose->isDefault());
        QCOMPARE(a->lblAlertTime->text(), TFmAlertWindow::AlertTimeText(Clock::Now()));
        QVERIFY(a->lblAlertTime->text().contains("10:59:59"));
        QVERIFY(a->lblAlertTime->font().bold());
        QCOMPARE(a->mmoAlertText->toPlainText(), QString("Call the dentist"));
        QVERIFY(a->mmoAlertText->isReadOnly());
        QCOMPARE(a->NoteID, QString("n1"));
        QCOMPARE(a->SchObject, note->SchObj);
        QVERIFY(!a->btnPlay->isVisible()); // a text note
        // The window has a fixed size of 470 by 180, whatever the text length.
        QCOMPARE(a->size(), QSize(470, 180));
        // A note hidden from the desktop leaves its alert in view.
        note->hide();
        QVERIFY(a->isVisible());
    }

    // One window per note while it is open, however often the reminder comes
    // due; after it closes the next due moment opens a new one. Two notes due
    // in the same second open two.
    void oneWindowPerNoteWhileOpen() {
        // Trace: two seconds take the clock to 11:00:00, where both reminders fall due. Three
        // one-hour jumps take it to 14:00:00, and only the open windows remain. Closing the hourly
        // alert and moving to 14:30:00 opens nothing; 15:00:00 reopens it.
        NoteWithReminder("hourly", stEveryHour, "00:00");
        NoteWithReminder("daily", stEveryDay, "11:00:00");
        NextSecond(2); // 11:00:00
        QCOMPARE(AlertWindows().size(), 2);
        QCOMPARE(OpenAlertNoteIds, QStringList({"hourly", "daily"}));
        for (int hour = 0; hour < 3; ++hour)
            NextSecond(3600);
        QCOMPARE(AlertWindows().size(), 2);
        QCOMPARE(OpenAlertNoteIds.count("hourly"), 1);

        TFmAlertWindow* hourly = AlertOf("hourly");
        QVERIFY(hourly);
        hourly->btnClose->click();
        TNoteFixture::Flush();
        QCOMPARE(OpenAlertNoteIds, QStringList{"daily"});
        NextSecond(1800); // half past: nothing due
        QCOMPARE(AlertWindows().size(), 1);
        NextSecond(1800);
        QCOMPARE(AlertWindows().size(), 2);
        QCOMPARE(OpenAlertNoteIds, QStringList({"daily", "hourly"}));
    }

    // A note freed while its alert shows takes the alert with it, and its
    // identifier leaves the list.
    void noteGoneTakesItsAlert() {
        TFmNote* note = NoteWithReminder("n1", stFixedTime, "2024-05-06 10:59:59");
        NextSecond();
        QPointer<TFmAlertWindow> alert = AlertWindows().first();
        // Qt deletes child widgets with their parent, so the QPointer turns null, and the window's
        // id goes with it.
        delete note;
        QVERIFY(!alert);
        QVERIFY(OpenAlertNoteIds.isEmpty());
    }

    void soundOfEachKind_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("v1");
        QTest::addColumn<QString>("v2");
        QTest::addColumn<QString>("v3");
        // These rows cover each place the sound name can sit. The weekday and month values in v1
        // only need to make the reminder due at 10:59:59.
        QTest::addColumn<QString>("sound"); // the file played, "" for a silent alert
        QTest::newRow("fixed time") << int(stFixedTime) << "2024-05-06 10:59:59"
                                    << "Meow"
                                    << ""
                                    << "Meow";
        QTest::newRow("every day") << int(stEveryDay) << "10:59:59"
                                   << "Sea gull"
                                   << ""
                                   << "Sea gull";
        QTest::newRow("weekdays, third value") << int(stEveryWeekByDay) << "1000000"
                                               << "10:59:59"
                                               << "School bell rings"
                                               << "School bell rings";
        QTest::newRow("month, third value") << int(stEveryMonth) << "6"
                                            << "10:59:59"
                                            << "Vireo call"
                                            << "Vireo call";
        QTest::newRow("no sound") << int(stEveryDay) << "10:59:59"
                                  << ""
                                  << ""
                                  << "";
        // A named sound whose file is absent is treated like no sound: no source is set and no
        // track timer runs.
        QTest::newRow("file missing") << int(stEveryDay) << "10:59:59"
                                      << "Thunder"
                                      << ""
                                      << "";
    }

    void soundOfEachKind() {
        QFETCH(int, type);
        QFETCH(QString, v1);
        QFETCH(QString, v2);
        QFETCH(QString, v3);
        QFETCH(QString, sound);
        NoteWithReminder("n1", type, v1, v2, v3);
        NextSecond();
        QCOMPARE(AlertWindows().size(), 1);
        TFmAlertWindow* a = AlertWindows().first();
        if (sound.isEmpty()) {
            QVERIFY(a->MediaPlayer1->source().isEmpty());
            QVERIFY(!a->tmrAlarmSoundTrack.isActive());
        } else {
            QCOMPARE(a->MediaPlayer1->source(),
                     QUrl::fromLocalFile(AppPath + "sound/" + sound + ".mp3"));
            QVERIFY(a->tmrAlarmSoundTrack.isActive());
            // The track timer checks the player once a second, which is how the repeat in
            // soundRepeats is driven.
            QCOMPARE(a->tmrAlarmSoundTrack.interval(), 1000);
        }
        // Silent or not, it shakes.
        QVERIFY(a->tmrShake1.isActive() && a->tmrShake2.isActive());
    }

    // The sound plays to its end, pauses and plays again, until the window closes.
    void soundRepeats() {
        NoteWithReminder("n1", stFixedTime, "2024-05-06 10:59:59", "Meow");
        NextSecond();
        TFmAlertWindow* a = AlertWindows().first();
        QVERIFY(a->tmrAlarmSoundTrack.isActive());
        // Playback itself is real, so the test waits up to 15 s for the clip to reach its end
        // before driving the steps.
        a->tmrAlarmSoundTrack.stop(); // its ticks are given by hand from here
        QTRY_COMPARE_WITH_TIMEOUT(a->MediaPlayer1->mediaStatus(), QMediaPlayer::EndOfMedia, 15000);
        QVERIFY(!a->tmrPlayerYanshi.isActive());
        // A tick at end of media starts the two-second pause rather than replaying straight away.
        a->tmrAlarmSoundTrackTimer();
        QVERIFY(a->tmrPlayerYanshi.isActive());
        QCOMPARE(a->tmrPlayerYanshi.interval(), 2000);
        // The pause slot restarts playback and stops its own timer, so the next pause starts only
        // after the next end of media.
        a->tmrPlayerYanshiTimer();
        QVERIFY(!a->tmrPlayerYanshi.isActive());
        QTRY_COMPARE_WITH_TIMEOUT(a->MediaPlayer1->playbackState(), QMediaPlayer::PlayingState,
                                  10000);
        // While it plays, a tick starts no pause.
        a->tmrAlarmSoundTrackTimer();
        QVERIFY(!a->tmrPlayerYanshi.isActive());
    }

    void closingStopsTheSound_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("Esc in the text") << "esc-text";
        QTest::newRow("I SEE!") << "button";
        QTest::newRow("close box") << "close";
    }

    void closingStopsTheSound() {
        QFETCH(QString, how);
        NoteWithReminder("n1", stFixedTime, "2024-05-06 10:59:59", "Meow");
        NextSecond();
        TFmAlertWindow* a = AlertWindows().first();
        QPointer<QMediaPlayer> player = a->MediaPlayer1;
        QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 10000);
        // Each way of closing must stop the sound: Esc on the window, Esc with focus in the
        // read-only text, the button, and close().
        if (how == "esc")
            QTest::keyClick(a, Qt::Key_Escape);
        else if (how == "esc-text")
            QTest::keyClick(a->mmoAlertText, Qt::Key_Escape);
        else if (how == "button")
            a->btnClose->click();
        else
            a->close();
        // Playback has stopped by the time the close returns, while the window and player still
        // exist.
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
        QVERIFY(!a->isVisible());
        QVERIFY(OpenAlertNoteIds.isEmpty());
        // Deletion is only seen after the flush. The checks above therefore ran on a hidden window
        // that still existed.
        TNoteFixture::Flush();
        QVERIFY(!player); // freed with its window
        QVERIFY(AlertWindows().isEmpty());
    }

    // A burst is 17 moves of the picture between left 16 and 19, one per
    // tick of the 100 ms timer; the 5 s timer starts the next burst.
    void shakeBursts() {
        NoteWithReminder("n1", stFixedTime, "2024-05-06 10:59:59");
        NextSecond();
        TFmAlertWindow* a = AlertWindows().first();
        QCOMPARE(a->tmrShake1.interval(), 5000);
        QCOMPARE(a->tmrShake2.interval(), 100);
        QVERIFY(a->tmrShake1.isActive() && a->tmrShake2.isActive());
        // Both timers are stopped and the picture is put at a known place, with the counter reset.
        // Restarting only the 100 ms timer lets its active state be checked while its ticks are
        // called by hand.
        a->tmrShake1.stop();
        a->tmrShake2.stop();
        a->Image1->move(16, 15);
        a->ShakeTimes = 0;
        a->tmrShake2.start();
        QList<int> places;
        for (int tick = 0; tick < 17; ++tick) {
            // Trace: from x=16 the first tick moves to 19, and each later tick swaps between 16
            // and 19, so the 17 moves end at 19.
            a->tmrShake2Timer();
            places << a->Image1->x();
        }
        QCOMPARE(places,
                 QList<int>({19, 16, 19, 16, 19, 16, 19, 16, 19, 16, 19, 16, 19, 16, 19, 16, 19}));
        QVERIFY(a->tmrShake2.isActive());
        a->tmrShake2Timer(); // the 18th tick ends the burst without a move
        QVERIFY(!a->tmrShake2.isActive());
        QCOMPARE(a->Image1->x(), 19);
        QCOMPARE(a->Image1->y(), 15);
        // The 5 s slot resets the count to 0 and restarts the fast timer. The next move goes from
        // 19 back to 16, and y stays 15 throughout.
        a->tmrShake1Timer();
        QCOMPARE(a->ShakeTimes, 0);
        QVERIFY(a->tmrShake2.isActive());
        a->tmrShake2Timer();
        QCOMPARE(a->Image1->x(), 16);
    }

    void advertisementLine_data() {
        QTest::addColumn<QVector<TAdItem>>("ads");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("opened"); // what a click opens, "" for nothing
        QTest::newRow("no advertisements") << QVector<TAdItem>{} << false << "";
        // Empty text hides the line even when an address is present.
        QTest::newRow("no text") << QVector<TAdItem>{{"", "https://example.org/"}} << false << "";
        QTest::newRow("web page") << QVector<TAdItem>{{"Spring sale", "https://example.org/a?b=1"}}
                                  << true << "https://example.org/a?b=1";
        QTest::newRow("no address") << QVector<TAdItem>{{"Spring sale", ""}} << true << "";
        // The service decides the address, never what program runs.
        QTest::newRow("local file")
            << QVector<TAdItem>{{"Spring sale", "file:///etc/passwd"}} << true << "";
        QTest::newRow("bare path")
            << QVector<TAdItem>{{"Spring sale", "/usr/bin/xterm"}} << true << "";
    }

    void advertisementLine() {
        QFETCH(QVector<TAdItem>, ads);
        QFETCH(bool, shown);
        QFETCH(QString, opened);
        TUrlCatcher catcher;
        // Both schemes are caught, so a click opens nothing outside the test. The scope guard
        // unregisters them even when a check returns early.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        auto unset = qScopeGuard([] {
            QDesktopServices::unsetUrlHandler("https");
            QDesktopServices::unsetUrlHandler("file");
        });
        AdItems = ads;
        NoteWithReminder("n1", stFixedTime, "2024-05-06 10:59:59");
        NextSecond();
        TFmAlertWindow* a = AlertWindows().first();
        QCOMPARE(a->lblAd->isVisible(), shown);
        if (!shown) {
            QVERIFY(a->lblAd->text().isEmpty());
            return;
        }
        QCOMPARE(a->lblAd->text(), ads.first().AdText);
        QCOMPARE(a->lblAd->toolTip(), ads.first().AdText);
        QCOMPARE(a->lblAd->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(a->lblAd, Qt::LeftButton);
        // An empty expectation means the click must not reach either handler at all.
        QCOMPARE(catcher.Opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    }

    // "Setup Alert": the sound stops, the dialog changes the reminder and the
    // window closes; the next due moment is the new one.
    void setupAlertChangesTheReminder() {
        TFmNote* note = NoteWithReminder("n1", stFixedTime, "2024-05-06 10:59:59", "Meow");
        NextSecond();
        TFmAlertWindow* a = AlertWindows().first();
        QPointer<QMediaPlayer> player = a->MediaPlayer1;
        QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 10000);
        QMediaPlayer::PlaybackState duringDialog = QMediaPlayer::PlayingState;
        // Intercepts the next dialog. Any dialog other than the setup one is rejected. The handler
        // records the player state as the dialog starts, then chooses daily at 11:30:00 and saves,
        // returning the dialog's result as its exec value.
        MsgBox::SetNextDialogHandler([&](QDialog* dialog) {
            auto* d = qobject_cast<TFmAlertSetup*>(dialog);
            if (!d) return int(QDialog::Rejected);
            duringDialog = player->playbackState();
            d->show();
            d->rbEveryDay->click();
            d->dtpEveryDay->setTime(QTime(11, 30, 0));
            d->btnSave->click();
            return d->result();
        });
        a->btnSetupAlert->click();
        // The sound was already stopped when the dialog appeared.
        QCOMPARE(duringDialog, QMediaPlayer::StoppedState);
        TNoteFixture::Flush();
        QVERIFY(AlertWindows().isEmpty());
        QVERIFY(OpenAlertNoteIds.isEmpty());
        const TNoteRow row = *PimoTest::ReadRow(F->Store, "n1");
        // Both the stored row and the note's in-memory schedule take the new reminder.
        QCOMPARE(row.alerttype, int(stEveryDay));
        QCOMPARE(row.alertvalue1, QString("11:30:00"));
        QCOMPARE(note->SchObj->ScheduleType(), stEveryDay);
        // The alert window starts no upload; the row waits for the next one.
        QVERIFY(F->Controller.Uploads.isEmpty());
        QCOMPARE(row.commited, 0);
        // From 10:59:59, half an hour lands on 11:29:59, one second short of the new time.
        NextSecond(30 * 60); // 11:29:59
        QVERIFY(AlertWindows().isEmpty());
        NextSecond(); // 11:30:00
        QCOMPARE(AlertWindows().size(), 1);
    }

    // Cancelled, the dialog changes nothing, and the window closes all the same.
    void setupAlertCancelled() {
        TFmNote* note = NoteWithReminder("n1", stFixedTime, "2024-05-06 10:59:59");
        NextSecond();
        // Rejects whatever dialog appears, without touching its fields.
        MsgBox::SetNextDialogHandler([](QDialog* dialog) {
            dialog->show();
            return int(QDialog::Rejected);
        });
        AlertWindows().first()->btnSetupAlert->click();
        TNoteFixture::Flush();
        QVERIFY(AlertWindows().isEmpty());
        // The reminder keeps its original fixed-time type.
        QCOMPARE(note->SchObj->ScheduleType(), stFixedTime);
    }

    // The time as the regional settings write it, without a time zone.
    void alertTimeText() {
        const QDateTime at(QDate(2024, 5, 6), QTime(9, 8, 7));
        const QString text = TFmAlertWindow::AlertTimeText(at);
        // Checking "8:07" works whether the system shows the hour as 9 or 09, and in 12- or
        // 24-hour form.
        QVERIFY2(text.contains("8:07"), qPrintable(text));
        const QLocale locale = QLocale::system();
        QVERIFY2(text.startsWith(locale.toString(at.date(), QLocale::ShortFormat)),
                 qPrintable(text));
        // The check passes either when no zone abbreviation appears in the text or when the zone
        // has no abbreviation.
        QVERIFY2(!text.contains(at.timeZoneAbbreviation()) || at.timeZoneAbbreviation().isEmpty(),
                 qPrintable(text));
    }
};

PIMO_TEST_MAIN(TestFmAlertWindow)
#include "test_fmalertwindow.moc"
