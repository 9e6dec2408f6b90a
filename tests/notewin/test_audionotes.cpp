/*
 * Exercises the audio and handwritten parts of a note window under Qt Test. Each slot builds a
 * fresh TNoteFixture in init and opens notes of type 0, 1 or 2 through OpenNote. It then drives
 * their play control, the player's shared playback object, the reminder alert's Play button and
 * the picture viewer. A single QMediaPlayer is made per test and handed to the fixture's
 * controller, so every note and the alert play through it, and TAudioPlayback::For(Player) is
 * where the tests read back which control currently follows playback. Dialogs and message boxes
 * are answered through MsgBox hooks set before the action that opens them.
 */
#include "common/testmain.h"
#include "notefixture.h"

#include "core/clock.h"
#include "notewin/audiocontrol.h"
#include "notewin/fmhandnote.h"
#include "reminders/audioplayback.h"
#include "reminders/fmalertwindow.h"
#include "reminders/scheduleobject.h"

#include <QAudioOutput>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QMediaPlayer>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

namespace {

// A recording of about one and a half seconds, as the download stores it:
// the note's id, no extension.
const char kRecording[] = "/sound/Meow.mp3";

// Compares pixels rather than pixmap objects: both sides are converted to ARGB32 first, so equal
// pixels held in different stored formats still compare equal.
bool SamePicture(const QPixmap& a, const QPixmap& b) {
    return a.toImage().convertToFormat(QImage::Format_ARGB32) ==
           b.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestAudioNotes : public QObject {
    Q_OBJECT
    std::unique_ptr<TNoteFixture> F;
    // Parented to the fixture's controller, so the Qt parent deletes it when F.reset() destroys
    // the fixture in cleanup; tests read its source, playback state and media status directly.
    QMediaPlayer* Player = nullptr;

    // A stored note of the given kind and its window.
    TFmNote* OpenNote(const QString& id, int noteType, bool withFile = true) {
        // Insert, save state, then read back: only the in-memory copy passed to CreateNoteFromRow
        // gets noteType, and the stored row is not rewritten with it here.
        F->Store.InsertNewNote(id, 100, 100, QDateTime::currentDateTime());
        // The 220 x 100 size set here is what the expected control positions in controlsOfEachKind
        // are computed from.
        TWindowState s{100, 100, 220, 100, true, 200, 0, "DejaVu Sans", 9, false};
        F->Store.SaveNote(id, "from the phone", s, 0, false);
        TNoteRow row = *PimoTest::ReadRow(F->Store, id);
        row.notetype = noteType;
        // Only audio notes get a recording, copied under DataPath/audio with the bare id as file
        // name; withFile false leaves it absent for missingRecordingComesBack.
        if (withFile && noteType == 1) {
            QDir().mkpath(DataPath + "audio");
            QFile::copy(PimoTest::SourceDir() + kRecording, DataPath + "audio/" + id);
        }
        return CreateNoteFromRow(row, true, true);
    }

    // Clicks the label inside the play control as a widget, not through the window; iconClickPlays
    // covers delivery through the window.
    static void Click(TFmNote* note) {
        QTest::mouseClick(note->AudioControl()->lblAudioCtrl, Qt::LeftButton);
    }
    static QString Caption(TFmNote* note) { return note->AudioControl()->lblAudioCtrl->text(); }
    static QProgressBar* Progress(TFmNote* note) { return note->AudioControl()->ProgressBar1; }

    // The user saves the viewer's picture under `typed`; returns the file written.
    void SaveViewerPictureAs(TFmHandnote& viewer, const QString& typed) {
        // The handler answers the next dialog only: anything that is not a file dialog is
        // rejected, while a file dialog is checked to be a save dialog limited to PNG, then given
        // the typed name and accepted. The checks sit in an inner void lambda because QCOMPARE
        // returns on failure, which the int-returning handler could not do.
        MsgBox::SetNextDialogHandler([typed](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            if (!files) return int(QDialog::Rejected);
            [&] {
                QCOMPARE(files->acceptMode(), QFileDialog::AcceptSave);
                QCOMPARE(files->nameFilters(), QStringList{"PNG Images (*.png)"});
            }();
            files->selectFile(typed);
            return int(QDialog::Accepted);
        });
        viewer.menuSave->trigger();
    }

private slots:
    // Each test gets a new fixture and a new player; AppPath ends with a slash so file names can
    // be appended to it directly.
    void init() {
        F = std::make_unique<TNoteFixture>();
        Player = new QMediaPlayer(&F->Controller);
        Player->setAudioOutput(new QAudioOutput(Player));
        F->Controller.Player = Player;
        AppPath = PimoTest::SourceDir() + "/";
    }
    // Clock::SetNow with a null QDateTime gives time back after alertWindowPlayButton fixed it.
    void cleanup() {
        F.reset();
        Clock::SetNow(QDateTime());
    }

    // Only the type 1 note gets a play control and only the type 2 note a View button. The control
    // is 66 x 28, 10 px in from the bottom-right corner: in 220 x 100 it sits at (144, 62), after
    // the resize to 300 x 200 at (224, 162), and the 75 x 25 View button lands at (135, 65).
    void controlsOfEachKind() {
        TFmNote* text = OpenNote("text", 0);
        TFmNote* audio = OpenNote("audio", 1);
        TFmNote* hand = OpenNote("hand", 2);
        QVERIFY(!text->AudioControl() && !text->ViewHandnoteButton());
        QVERIFY(!hand->AudioControl());
        QVERIFY(!audio->ViewHandnoteButton());

        TAudioControl* play = audio->AudioControl();
        QVERIFY(play->isVisible());
        QCOMPARE(play->size(), QSize(66, 28));
        QCOMPARE(play->pos(), QPoint(220 - 66 - 10, 100 - 28 - 10));
        QCOMPARE(Caption(audio), QString("Play"));
        QVERIFY(SamePicture(play->imgAudioCtrl->pixmap(), TAudioPlayback::PlayPicture()));
        QCOMPARE(Progress(audio)->height(), 2);
        audio->resize(300, 200);
        QCOMPARE(play->pos(), QPoint(300 - 66 - 10, 200 - 28 - 10));

        QPushButton* view = hand->ViewHandnoteButton();
        QVERIFY(view->isVisible());
        QCOMPARE(view->text(), QString("View"));
        QCOMPARE(view->geometry(), QRect(220 - 75 - 10, 100 - 25 - 10, 75, 25));
    }

    // A click plays the recording with its progress; at its end the control
    // shows "Play" again and the bar stays full. A click while it plays stops it.
    void playControl() {
        TFmNote* note = OpenNote("a1", 1);
        Click(note);
        QCOMPARE(Caption(note), QString("Stop"));
        QVERIFY(SamePicture(note->AudioControl()->imgAudioCtrl->pixmap(),
                            TAudioPlayback::StopPicture()));
        // The player's source is the copied file named by the bare note id.
        QCOMPARE(Player->source(), QUrl::fromLocalFile(DataPath + "audio/a1"));
        // The playback object tied to this player must point at this note's label and bar; that is
        // how progress and the end of media reach the right control.
        TAudioPlayback* playback = TAudioPlayback::For(Player);
        QCOMPARE(playback->AudioLblCtrl(), note->AudioControl()->lblAudioCtrl);
        QCOMPARE(playback->AudioProgressBar(), Progress(note));
        // The bar's maximum must pass 1000 before any value is checked; the timeouts are long
        // because real decoding drives the bar.
        QTRY_VERIFY_WITH_TIMEOUT(Progress(note)->maximum() > 1000, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(Progress(note)->value() > 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Caption(note), QString("Play"), 15000);
        QCOMPARE(Player->mediaStatus(), QMediaPlayer::EndOfMedia);
        QVERIFY(SamePicture(note->AudioControl()->imgAudioCtrl->pixmap(),
                            TAudioPlayback::PlayPicture()));
        // At the end of media the bar is left at its maximum rather than cleared.
        QCOMPARE(Progress(note)->value(), Progress(note)->maximum());

        // Played a second time, the bar restarts below its maximum; a click while playing stops at
        // once and clears the bar to 0, checked with no wait.
        Click(note);
        QTRY_COMPARE_WITH_TIMEOUT(Player->playbackState(), QMediaPlayer::PlayingState, 10000);
        QCOMPARE(Progress(note)->value() < Progress(note)->maximum(), true);
        Click(note);
        QCOMPARE(Player->playbackState(), QMediaPlayer::StoppedState);
        QCOMPARE(Caption(note), QString("Play"));
        QCOMPARE(Progress(note)->value(), 0);
    }

    // The icon starts playback as well, and dragging the note from it moves
    // the note instead.
    void iconClickPlays() {
        TFmNote* note = OpenNote("a1", 1);
        // Through the window, as the window system delivers them: the note
        // takes the press on the icon and so hears the release.
        QWindow* window = note->windowHandle();
        // (7, 7) inside the icon, mapped into note coordinates because the events go to the window
        // handle, not to the icon widget.
        const QPoint at = note->AudioControl()->imgAudioCtrl->mapTo(note, QPoint(7, 7));
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QCOMPARE(Caption(note), QString("Stop"));
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QCOMPARE(Caption(note), QString("Play"));

        // Press, move by (-40, -30), release at the same note-relative point: the note moved with
        // the pointer, so the release lands on the icon again yet must not toggle playback, and
        // the note ends 40 px left and 30 px up.
        const QPoint start = note->pos();
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseMove(window, at - QPoint(40, 30));
        // The note followed the pointer: it is over the icon again.
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        QCOMPARE(Caption(note), QString("Play"));
        QCOMPARE(note->pos(), start - QPoint(40, 30));
    }

    // Starting B resets A before B plays; B is not reset by its own notice.
    void secondNoteResetsTheFirst() {
        TFmNote* a = OpenNote("a", 1);
        TFmNote* b = OpenNote("b", 1);
        TFmNote* text = OpenNote("t", 0);
        Click(a);
        // A must really be making progress, so that a 0 afterwards proves a reset rather than a
        // bar that never moved.
        QTRY_VERIFY_WITH_TIMEOUT(Progress(a)->value() > 0, 10000);
        // Starting B resets A synchronously: A's caption, picture and bar are checked with no
        // waiting.
        Click(b);
        QCOMPARE(Caption(a), QString("Play"));
        QVERIFY(
            SamePicture(a->AudioControl()->imgAudioCtrl->pixmap(), TAudioPlayback::PlayPicture()));
        QCOMPARE(Progress(a)->value(), 0);
        QCOMPARE(Caption(b), QString("Stop"));
        QCOMPARE(Player->source(), QUrl::fromLocalFile(DataPath + "audio/b"));
        QVERIFY(!text->AudioControl());
        QTRY_VERIFY_WITH_TIMEOUT(Progress(b)->value() > 0, 10000);
        QCOMPARE(Progress(a)->value(), 0); // A no longer follows the player
        QTRY_COMPARE_WITH_TIMEOUT(Caption(b), QString("Play"), 15000);
    }

    // A recording not downloaded yet: the control comes back to "Play".
    void missingRecordingComesBack() {
        // The caption turns to Stop at once even with no file; within ten seconds it must return
        // to Play without another click.
        TFmNote* note = OpenNote("gone", 1, false);
        Click(note);
        QCOMPARE(Caption(note), QString("Stop"));
        QTRY_COMPARE_WITH_TIMEOUT(Caption(note), QString("Play"), 10000);
    }

    // A note that goes away while its recording plays ends the recording.
    void closingNoteStopsItsRecording() {
        TFmNote* note = OpenNote("a1", 1);
        Click(note);
        QTRY_COMPARE_WITH_TIMEOUT(Player->playbackState(), QMediaPlayer::PlayingState, 10000);
        // The note is destroyed directly; the player must be stopped and the playback object must
        // have dropped the deleted note's label, checked with no event processing in between.
        delete note;
        QCOMPARE(Player->playbackState(), QMediaPlayer::StoppedState);
        QVERIFY(!TAudioPlayback::For(Player)->AudioLblCtrl());
    }

    // The alert of an audio note plays its recording from a button: every
    // note's control shows "Play", the button "Stop"; the end puts it back.
    void alertWindowPlayButton() {
        TFmNote* other = OpenNote("other", 1);
        TFmNote* note = OpenNote("a1", 1);
        // Another note is already playing before the alert appears, so the button's click must
        // also reset a control other than its own note's.
        Click(other);
        QCOMPARE(Caption(other), QString("Stop"));
        // The clock is fixed at 09:00:00 and the reminder set for 09:00:01; advancing one second
        // and ticking by hand fires it without real waiting.
        Clock::SetNow(QDateTime(QDate(2024, 5, 6), QTime(9, 0, 0)));
        note->SetReminder(stFixedTime, "2024-05-06 09:00:01", "", "");
        Clock::Advance(1);
        SecondTicker.Tick();
        // The alert window is looked up as a child of the note.
        TFmAlertWindow* alert = note->findChild<TFmAlertWindow*>();
        QVERIFY(alert);
        QVERIFY(alert->btnPlay->isVisible());
        QCOMPARE(alert->btnPlay->text(), QString("Play"));

        alert->btnPlay->click();
        QCOMPARE(Caption(other), QString("Play"));
        QCOMPARE(Caption(note), QString("Play"));
        QCOMPARE(alert->btnPlay->text(), QString("Stop"));
        QCOMPARE(Player->source(), QUrl::fromLocalFile(DataPath + "audio/a1"));
        QCOMPARE(TAudioPlayback::For(Player)->AudioBtnCtrl(), alert->btnPlay);
        QTRY_COMPARE_WITH_TIMEOUT(alert->btnPlay->text(), QString("Play"), 15000);

        // Start, wait until really playing, then a second click stops at once and the caption is
        // back to Play.
        alert->btnPlay->click();
        QTRY_COMPARE_WITH_TIMEOUT(Player->playbackState(), QMediaPlayer::PlayingState, 10000);
        alert->btnPlay->click();
        QCOMPARE(Player->playbackState(), QMediaPlayer::StoppedState);
        QCOMPARE(alert->btnPlay->text(), QString("Play"));

        // A note that starts playing takes the "Stop" away from the button, and
        // a closed alert window leaves no reference behind.
        alert->btnPlay->click();
        // The button starts playback, then the note's own control takes it over: the button loses
        // Stop at once.
        Click(note);
        QCOMPARE(alert->btnPlay->text(), QString("Play"));
        // Playing again, then closing the alert: after Flush the player must be stopped and the
        // playback object must no longer hold the button.
        alert->btnPlay->click();
        alert->btnClose->click();
        TNoteFixture::Flush();
        QCOMPARE(Player->playbackState(), QMediaPlayer::StoppedState);
        QVERIFY(!TAudioPlayback::For(Player)->AudioBtnCtrl());
    }

    void missingPictureWarns_data() {
        // Two ways the picture is unusable: no file at all, and a file of the expected name
        // holding text.
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("not a picture") << QByteArray("<html>still downloading</html>");
    }

    void missingPictureWarns() {
        QFETCH(QByteArray, content);
        TFmNote* note = OpenNote("h1", 2);
        // The handnote folder is created only when there is content to write.
        if (!content.isEmpty()) {
            QDir().mkpath(DataPath + "handnote");
            QFile f(DataPath + "handnote/h1.png");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // The dialog handler only records whether any dialog opened; Ok is queued for the warning,
        // and afterwards the warning text, no viewer and a consumed answer are all checked.
        bool viewerShown = false;
        MsgBox::SetNextDialogHandler([&](QDialog*) {
            viewerShown = true;
            return int(QDialog::Accepted);
        });
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        note->ViewHandnoteButton()->click();
        QCOMPARE(MsgBox::LastText(), QString("There is no image file for handnote, maybe is "
                                             "downloading, please try later!"));
        QVERIFY(!viewerShown);
        QCOMPARE(MsgBox::PendingAnswers(), 0);
        // Hooks are reset by hand because the dialog handler stays unused when the warning appears
        // instead of the viewer.
        MsgBox::ResetHooks();
    }

    void viewerShowsThePicture() {
        TFmNote* note = OpenNote("h1", 2);
        QDir().mkpath(DataPath + "handnote");
        // A 300 x 500 white PNG under the note's id in the handnote folder.
        QImage picture(300, 500, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QVERIFY(picture.save(DataPath + "handnote/h1.png", "PNG"));
        QSize shown;
        QString title, menu;
        // The handler shows the viewer and reads its picture size, title and menu while the dialog
        // is still open. The image widget is expected at 584 x 761 whatever the picture size.
        MsgBox::SetNextDialogHandler([&](QDialog* dialog) {
            auto* viewer = qobject_cast<TFmHandnote*>(dialog);
            if (!viewer) return int(QDialog::Rejected);
            viewer->show();
            shown = viewer->Picture().size();
            title = viewer->windowTitle();
            menu = viewer->menuFile->title() + "/" + viewer->menuSave->text();
            [&] { QCOMPARE(viewer->imgHandnote->size(), QSize(584, 761)); }();
            return int(QDialog::Accepted);
        });
        note->ViewHandnoteButton()->click();
        QCOMPARE(shown, QSize(300, 500));
        QCOMPARE(title, QString("Hand Note"));
        QCOMPARE(menu, QString("File/Save..."));
        TNoteFixture::Flush();
        QVERIFY(!note->findChild<TFmHandnote*>()); // every view has a viewer of its own
    }

    void saveAppendsPng_data() {
        // The rows pin the rule: .png is appended unless the typed name already ends in .png in
        // any letter case, so page.jpg becomes page.jpg.png while page.PNG and page.Png are kept.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "page"
                                      << "page.png";
        QTest::newRow("other extension") << "page.jpg"
                                         << "page.jpg.png";
        QTest::newRow("png") << "page.png"
                             << "page.png";
        QTest::newRow("PNG in capitals") << "page.PNG"
                                         << "page.PNG";
        QTest::newRow("Png mixed") << "page.Png"
                                   << "page.Png";
    }

    void saveAppendsPng() {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        const QString source = F->Dir.filePath("source.png");
        QImage picture(40, 60, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        QVERIFY(picture.save(source, "PNG"));
        TFmHandnote viewer;
        QVERIFY(viewer.LoadPicture(source));
        // A fresh folder per row, so entryList must show exactly one file; the reader then checks
        // the content is PNG whatever the name's case and that its pixels equal the 40 x 60
        // source.
        const QString folder = F->Dir.filePath("saved");
        QDir().mkpath(folder);
        SaveViewerPictureAs(viewer, folder + "/" + typed);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{written});
        QImageReader reader(folder + "/" + written);
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.read(), picture);
    }

    // The ".png" the program adds may name a file the dialog did not ask about.
    void appendedNameAsksBeforeReplacing() {
        TFmHandnote viewer;
        QImage picture(10, 10, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(F->Dir.filePath("in.png"), "PNG"));
        QVERIFY(viewer.LoadPicture(F->Dir.filePath("in.png")));
        // keep.png holds the 8 bytes of "precious"; typing keep makes the program write keep.png,
        // a name the dialog never saw, so a question naming keep.png is expected.
        QFile keep(F->Dir.filePath("keep.png"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("precious");
        keep.close();
        // No must leave the 8 bytes untouched.
        MsgBox::SetNextAnswer(QMessageBox::No);
        SaveViewerPictureAs(viewer, F->Dir.filePath("keep"));
        QVERIFY(MsgBox::LastText().contains("keep.png"));
        QCOMPARE(keep.size(), qint64(8));
        // Yes replaces them with the red picture.
        MsgBox::SetNextAnswer(QMessageBox::Yes);
        SaveViewerPictureAs(viewer, F->Dir.filePath("keep"));
        QCOMPARE(QImage(F->Dir.filePath("keep.png")), picture);
    }

    void unwritableFolderIsTold() {
        TFmHandnote viewer;
        QImage picture(10, 10, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(F->Dir.filePath("in.png"), "PNG"));
        QVERIFY(viewer.LoadPicture(F->Dir.filePath("in.png")));
        // A folder of that name is in the way.
        QVERIFY(QDir().mkpath(F->Dir.filePath("taken.png")));
        // Two answers are queued in order: Yes for the replace question, then Ok for the error
        // box; PendingAnswers 0 at the end shows both were asked.
        MsgBox::SetNextAnswer(QMessageBox::Yes); // replace it
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        // SavePictureAs is called directly, without the file dialog, and must report failure.
        QVERIFY(!viewer.SavePictureAs(F->Dir.filePath("taken")));
        QCOMPARE(MsgBox::LastTitle(), QString("Error"));
        QVERIFY(MsgBox::LastText().contains("taken.png"));
        QCOMPARE(MsgBox::PendingAnswers(), 0);
    }
};

// PIMO_TEST_MAIN runs the slots of TestAudioNotes; the .moc include supplies the Q_OBJECT code for
// a class defined in a .cpp file.
PIMO_TEST_MAIN(TestAudioNotes)
#include "test_audionotes.moc"
