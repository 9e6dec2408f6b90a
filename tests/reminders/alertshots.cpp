// Draws the reminder dialogs and the alert window the way a user sees them
// and saves each as a picture (scripts/alert-screenshots.sh runs it once per
// language on a virtual screen). The names of the sounds follow the system's
// language, as in the program; the texts follow the language file named.
//
// Usage: pimo_alertshots <English|Chinese> <output folder> <suffix>

#include "core/clock.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/noteoptions.h"
#include "core/notestore.h"
#include "core/screen.h"
#include "i18n/languageobject.h"
#include "notewin/audiocontrol.h"
#include "notewin/fmnote.h"
#include "reminders/fmalertsetup.h"
#include "reminders/fmalertwindow.h"
#include "reminders/fmselectweekday.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

// Processing events first lets pending layout and paint work finish before grab renders the
// widget. The printed "saved" or "FAILED" line reports each file; the result is false when the PNG
// cannot be written.
bool Save(QWidget* w, const QString& file) {
    QApplication::processEvents();
    const bool ok = w->grab().save(file, "PNG");
    fprintf(stdout, "%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The check comes after QApplication is built, because QApplication removes the Qt options it
    // recognises from argc and argv; only the program's own arguments are counted. Exit code 2
    // marks a usage error, while 1 marks a failure during setup or capture.
    if (argc != 4) {
        fprintf(stderr, "usage: pimo_alertshots <English|Chinese> <output folder> <suffix>\n");
        return 2;
    }
    const QString language = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString suffix = QString::fromLocal8Bit(argv[3]);
    // Any name other than "Chinese" selects the English sample texts, but LoadLanguage is still
    // given the name exactly as typed.
    const bool chinese = language == QLatin1String("Chinese");

    // A fresh temporary folder means the store file starts empty on every run; the folder is
    // removed when data goes out of scope at the end of main.
    QTemporaryDir data;
    AppPath = QStringLiteral(PIMO_SOURCE_DIR "/");
    DataPath = data.path() + QLatin1Char('/');
    FillNoteColorTables();
    TNoteStore store;
    // Exits with 1 when the store cannot be opened or its notes table cannot be upgraded. The
    // globals below are all set before any window is created.
    if (!store.Open(DataPath + QStringLiteral("orvalet.mdb")) || !store.UpgradeNotesTable())
        return 1;
    NoteStore = &store;
    TNoteOptions options;
    options.Set_configLanguage(language);
    NoteOptions = &options;
    TLanguageObject texts;
    LoadLanguage(&texts, AppPath, language);
    LanguageObject = &texts;
    // Monday 6 May 2024 at 08:30. With index 0 as Monday, as the weekday tests show, the mask
    // 1111100 covers Monday to Friday, so the clock sits exactly on a due moment of the stored
    // 08:30:00 reminder.
    Clock::SetNow(QDateTime(QDate(2024, 5, 6), QTime(8, 30, 0)));
    AdItems = {{chinese ? QString::fromUtf8("手机版Pimo便签：随时随地查看您的便签")
                        : QStringLiteral("Pimo Note on your phone: your notes everywhere"),
                QStringLiteral("https://example.org/")}};

    const QString id = QStringLiteral("6f1f5a8e-2b7d-4c1e-9a34-5d0c8e7b9a21");
    const QString text = chinese ? QString::fromUtf8("8:45 部门周会，带上季度报告。\n"
                                                     "会后给王经理回电话。")
                                 : QStringLiteral("8:45 team meeting: bring the quarterly "
                                                  "report.\nCall Mr. Wang back afterwards.");
    // The stored row and the in-memory item carry the same reminder, so the dialogs that read the
    // store and the note loaded from the item agree.
    store.InsertNewNote(id, 200, 200, Clock::Now());
    store.SetAlert(id, stEveryWeekByDay, QStringLiteral("1111100"), QStringLiteral("08:30:00"),
                   QStringLiteral("School bell rings"));
    TNoteItem item = NewNoteItem(id, 200, 200);
    item.NNote = text;
    item.NoteType = 1;
    item.AlertType = stEveryWeekByDay;
    item.AlertValue1 = QStringLiteral("1111100");
    item.AlertValue2 = QStringLiteral("08:30:00");
    item.AlertValue3 = QStringLiteral("School bell rings");
    // The note has no parent and is deleted explicitly at the end. The alert windows are looked up
    // later as its children.
    auto* note = new TFmNote;
    note->LoadItem(item);

    bool ok = true;
    // An audio note, its recording half played, beside a handwritten note.
    note->resize(260, 120);
    note->show();
    // The progress is set by hand to 45 of 100, so the picture shows a half-played recording
    // without any sound being played.
    note->AudioControl()->ShowPlaying(true);
    note->AudioControl()->ProgressBar1->setMaximum(100);
    note->AudioControl()->ProgressBar1->setValue(45);
    ok &= Save(note, out + QStringLiteral("/audio-note-") + suffix + QStringLiteral(".png"));
    TNoteItem hand = NewNoteItem(QStringLiteral("hand"), 500, 200);
    hand.NNote =
        chinese ? QString::fromUtf8("手写便签") : QStringLiteral("Handwritten on the phone");
    hand.NoteType = 2;
    hand.BGColorIdx = 2;
    auto* handNote = new TFmNote;
    handNote->LoadItem(hand);
    handNote->resize(260, 120);
    handNote->show();
    ok &= Save(handNote, out + QStringLiteral("/hand-note-") + suffix + QStringLiteral(".png"));
    // Deleted right after its picture is taken, so it stays off the screen for the later shots.
    delete handNote;
    {
        TFmAlertSetup setup;
        setup.NoteId = id;
        // The setup dialog shares the note's schedule object.
        setup.schObject = note->SchObj;
        setup.show();
        ok &= Save(&setup, out + QStringLiteral("/alert-setup-") + suffix + QStringLiteral(".png"));

        TFmSelectWeekday weekdays(&setup);
        // Copies the loaded mask, so the weekday dialog shows the days the note has.
        weekdays.selectedWeekday = setup.strEveryWeekByDay;
        weekdays.show();
        ok &= Save(&weekdays,
                   out + QStringLiteral("/alert-weekdays-") + suffix + QStringLiteral(".png"));
    }

    note->OpenAlertWindow();
    // Exits with 1 when OpenAlertWindow has created no alert window under the note.
    auto* alert = note->findChild<TFmAlertWindow*>();
    if (!alert) return 1;
    // Stops the alert's sound before the picture is taken.
    alert->MediaPlayer1->stop();
    ok &= Save(alert, out + QStringLiteral("/alert-window-") + suffix + QStringLiteral(".png"));

    alert->close();
    // Runs any pending deferred deletions, so if closing the first alert window scheduled its
    // deletion, it is gone before the next search. The loop below also skips any window that is
    // not visible.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A one-time reminder that came due while the program was not running.
    note->OpenAlertWindow(QDateTime(QDate(2024, 5, 6), QTime(6, 30, 0)));
    for (TFmAlertWindow* a : note->findChildren<TFmAlertWindow*>())
        if (a->isVisible()) {
            a->MediaPlayer1->stop();
            ok &= Save(a, out + QStringLiteral("/alert-missed-") + suffix + QStringLiteral(".png"));
        }
    delete note;
    // The global pointers are cleared before the stack objects they point at are destroyed on
    // return.
    NoteStore = nullptr;
    LanguageObject = nullptr;
    NoteOptions = nullptr;
    // Returns 0 only when every Save succeeded.
    return ok ? 0 : 1;
}
