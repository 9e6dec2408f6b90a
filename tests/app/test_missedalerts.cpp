#include "common/storeread.h"
#include "common/testmain.h"

#include "app/fmmain.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/screen.h"
#include "notewin/fmnote.h"
#include "reminders/fmalertwindow.h"

#include <QLabel>
#include <sqlite3.h>

namespace {

QString DataFolder() {
    return qEnvironmentVariable("XDG_DATA_HOME") + "/Pimo/Note/";
}

QMap<QString, QString> AlertTexts() {
    QMap<QString, QString> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<TFmAlertWindow*>(w); a && a->isVisible())
            out[a->NoteID] = a->lblAlertTime->text();
    return out;
}

QDateTime At(int h, int m = 0) {
    return QDateTime(QDate(2024, 5, 6), QTime(h, m));
}

} // namespace

// A one-time reminder whose moment passed while the program was not running
// opens its alert at the next start, marked with the moment it was due, once.
class TestMissedAlerts : public QObject {
    Q_OBJECT
    std::unique_ptr<TFmMain> M;

    void Start() {
        M = std::make_unique<TFmMain>();
        QVERIFY(M->FormCreate());
        M->tmrLoadNotesTimer();
    }
    // A note with a one-time reminder, written while the program runs.
    QString NoteDueAt(const QDateTime& due) {
        M->CreateNewNote(QString());
        QVector<TNoteRow> rows = PimoTest::ReadVisible(*NoteStore);
        const QString id = rows.last().id;
        NoteStore->SetAlert(id, 1, due.toString("yyyy-MM-dd HH:mm:ss"), "", "");
        return id;
    }

private slots:
    void init() {
        QDir(DataFolder()).removeRecursively();
        ResetGlobals();
        MsgBox::ResetHooks();
        Screen::SetGeometry(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080));
        Clock::SetNow(At(10));
    }
    void cleanup() {
        M.reset();
        Clock::SetNow(QDateTime());
        Screen::SetGeometry(QRect(), QRect());
    }

    void missedWhileClosedOpensOnce() {
        Start();
        NoteDueAt(At(9));                         // already past when set
        const QString missed = NoteDueAt(At(12)); // passes while closed
        NoteDueAt(At(16));                        // still ahead at the next start
        Clock::SetNow(At(11));
        M->actCloseExecute();
        M.reset();

        Clock::SetNow(At(14));
        Start();
        const QMap<QString, QString> alerts = AlertTexts();
        QCOMPARE(alerts.keys(), QStringList{missed});
        QCOMPARE(alerts[missed], "Due at " + TFmAlertWindow::AlertTimeText(At(12)) +
                                     ", while Pimo Note was not running");

        // Seen once: the next start shows it no more, closed or not.
        M.reset();
        Clock::SetNow(At(14, 5));
        Start();
        QVERIFY(AlertTexts().isEmpty());
    }

    // Shown while the program ran, it is not missed, even when the program
    // ended without its close sequence afterwards.
    void shownWhileRunningIsNotMissed() {
        Start();
        const QString id = NoteDueAt(At(10, 30));
        M.reset();
        Start(); // the reminder is armed as at any start
        Clock::SetNow(At(10, 30));
        SecondTicker.Tick();
        QCOMPARE(AlertTexts().keys(), QStringList{id});
        M.reset(); // no close sequence

        Clock::SetNow(At(12));
        Start();
        QVERIFY(AlertTexts().isEmpty());
    }

    // The first start that keeps the record knows of no earlier run: old
    // reminders stay quiet.
    void firstStartShowsNone() {
        QDir().mkpath(DataFolder());
        {
            TNoteStore store;
            QVERIFY(store.Open(DataFolder() + "orvalet.mdb"));
            store.InsertNewNote("old", 10, 10, At(1));
            store.SetAlert("old", 1, "2024-05-06 08:00:00", "", "");
        }
        Start();
        QVERIFY(AlertTexts().isEmpty());
        QDateTime handled;
        QVERIFY(NoteStore->ReadRemindersHandledUntil(handled));
        QCOMPARE(handled, At(10));
    }
};

PIMO_TEST_MAIN(TestMissedAlerts)
#include "test_missedalerts.moc"
