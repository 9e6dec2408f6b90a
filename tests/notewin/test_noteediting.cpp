/*
 * Qt Test suite that drives a note window through a fixture: it opens notes with a given rectangle
 * and text, simulates double-clicks, typing and focus loss, and then checks the editor state, the
 * stored row and the refreshes and uploads the fixture's controller records. init builds a fresh
 * fixture for each test function and each data row, and cleanup drops the helper window before the
 * fixture. CharPoint turns a character index into note coordinates so that clicks land on a known
 * character. Deactivate moves the focus to a second top-level window, which is how every test
 * leaves the note.
 */
#include "common/testmain.h"

#include "common/storeread.h"
#include "notefixture.h"

#include "core/broadcast.h"
#include "core/messages.h"
#include "notewin/transrichedit.h"

#include <QDesktopServices>
#include <QTextBlock>
#include <QUrl>

// Receives what a note asks the desktop to open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // URLs in the order the desktop handler delivered them; linkOpens expects exactly one.
    QList<QUrl> Opened;
public slots:
    // Called by name, because setUrlHandler is given the string "open", so this must stay a slot
    // with this signature.
    void open(const QUrl& url) { Opened << url; }
};

class TestNoteEditing : public QObject {
    Q_OBJECT
    std::unique_ptr<TNoteFixture> F;
    // Created on first use by Deactivate and reused for the rest of the test.
    std::unique_ptr<QWidget> Other;

    // Where character `pos` of the note's text lies, in the note's coordinates.
    static QPoint CharPoint(TFmNote* n, int pos) {
        QTextCursor c(n->mmoNote->document());
        c.setPosition(pos);
        // cursorRect is in viewport coordinates, which is why the point is mapped from the
        // viewport to the note below.
        const QRect r = n->mmoNote->cursorRect(c);
        // Going 2 pixels right of the caret's left edge puts the point on the character itself, so
        // the click places the caret at index pos rather than at the boundary before it.
        return n->mmoNote->viewport()->mapTo(n, QPoint(r.left() + 2, r.center().y()));
    }
    static void DoubleClick(TFmNote* n, QPoint at) {
        // Sent to the note, not to the editor, so the note's own handler decides whether editing
        // starts.
        QTest::mouseDClick(n, Qt::LeftButton, {}, at);
    }
    // The note loses the focus to another window.
    void Deactivate(TFmNote* n) {
        if (!Other) {
            Other = std::make_unique<QWidget>();
            // This rectangle lies outside every note rectangle the tests open, so showing it does
            // not cover a note.
            Other->setGeometry(1500, 800, 100, 100);
        }
        Other->show();
        Other->activateWindow();
        // Activation is asynchronous, so both the gain and the note's loss are waited for.
        QTRY_VERIFY(Other->isActiveWindow());
        QTRY_VERIFY(!n->isActiveWindow());
    }
    void SignIn() {
        F->Options.Set_configUserID("7");
        F->Options.Set_configUserName("ann");
    }
    // Returns an empty optional when the row is gone; callers dereference it, so it is used only
    // while the row exists.
    std::optional<TNoteRow> Row(const QString& id) { return PimoTest::ReadRow(F->Store, id); }
    // A stored row marked as the service has it.
    void Committed(const QString& id) { F->Store.MarkCommitted({id}); }

private slots:
    void init() { F = std::make_unique<TNoteFixture>(); }
    void cleanup() {
        Other.reset();
        F.reset();
    }

    // Docked notes and note types 1 and 2 ignore the double-click; otherwise a signed-in user gets
    // a refresh with a spinner instead of editing at once.
    void doubleClickRules_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("docked");
        QTest::addColumn<int>("noteType");
        QTest::addColumn<bool>("editsAtOnce");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("not signed in: at once") << false << false << 0 << true << false;
        QTest::newRow("signed in: refresh first") << true << false << 0 << false << true;
        QTest::newRow("docked: nothing") << true << true << 0 << false << false;
        QTest::newRow("docked, not signed in: nothing") << false << true << 0 << false << false;
        QTest::newRow("audio note: never edited") << false << false << 1 << false << false;
        QTest::newRow("handwriting: never edited") << false << false << 2 << false << false;
    }
    void doubleClickRules() {
        QFETCH(bool, signedIn);
        QFETCH(bool, docked);
        QFETCH(int, noteType);
        QFETCH(bool, editsAtOnce);
        QFETCH(bool, refreshes);
        if (signedIn) SignIn();
        TFmNote* n = F->Open("N1", QRect(300, 200, 250, 150), "hello", docked, 0, {0, 300});
        n->SetNoteType(noteType);
        // A docked note is clicked at a different point from a floating one.
        DoubleClick(n, docked ? QPoint(8, 30) : QPoint(60, 40));
        QCOMPARE(n->IsEditing(), editsAtOnce);
        QCOMPARE(n->mmoNote->isEnabled(), editsAtOnce);
        // IsEditingNote is a global flag that must follow the note's own editing state.
        QCOMPARE(IsEditingNote, editsAtOnce);
        QCOMPARE(F->Controller.Refreshed, refreshes ? QStringList{"N1"} : QStringList{});
        QCOMPARE(n->SpinnerWidget()->isVisible(), refreshes);
        QCOMPARE(n->IsUpdatingNote(), refreshes);
    }

    // Signed in: spinner, a second double-click only says to wait, then the
    // refreshed row is shown and edited with the caret at the clicked character.
    void refreshThenEdit() {
        SignIn();
        TFmNote* n = F->Open("N1", QRect(300, 200, 300, 150), "hello world");
        // Index 6 is the 'w' of "hello world"; after the refresh the text is "hello earth" and the
        // caret is still at 6, on the 'e' of "earth", so the caret follows the index, not the
        // word.
        const QPoint at = CharPoint(n, 6);
        DoubleClick(n, at);
        QVERIFY(n->SpinnerWidget()->isVisible());
        QVERIFY(!n->BusyPanel()->isVisible());
        // A double-click during the pending refresh shows the busy panel and must not start a
        // second refresh.
        DoubleClick(n, at);
        QVERIFY(n->BusyPanel()->isVisible());
        QCOMPARE(F->Controller.Refreshed.size(), 1);
        QVERIFY(!n->IsEditing());

        // The refresh wrote the service's text into the row.
        TWindowState s{300, 200, 300, 150, true, 200, 0, "DejaVu Sans", 9, false};
        F->Store.SaveNote("N1", "hello earth", s, 3, false);
        // Completes the refresh the controller recorded, which reloads the row saved just above.
        F->Controller.PendingRefresh();
        QVERIFY(!n->SpinnerWidget()->isVisible());
        QVERIFY(!n->BusyPanel()->isVisible());
        QVERIFY(!n->IsUpdatingNote());
        QVERIFY(n->IsEditing());
        QCOMPARE(n->NoteText(), QString("hello earth"));
        QCOMPARE(n->BgColorIndex(), 3);
        QCOMPARE(n->mmoNote->textCursor().position(), 6);
        QTRY_VERIFY(n->isActiveWindow());
        QVERIFY(n->mmoNote->hasFocus());
    }

    void caretAtClickedCharacter_data() {
        QTest::addColumn<int>("pos");
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 4;
        // "abcdefgh\n" takes indexes 0 to 8, so 14 is the 'n' on the second line.
        QTest::newRow("second line") << 14;
    }
    void caretAtClickedCharacter() {
        QFETCH(int, pos);
        TFmNote* n = F->Open("N1", QRect(300, 200, 300, 150), "abcdefgh\nijklmnopqr");
        DoubleClick(n, CharPoint(n, pos));
        QVERIFY(n->IsEditing());
        QCOMPARE(n->mmoNote->textCursor().position(), pos);
    }

    // Leaving the note: a changed text is stored and uploaded, an unchanged
    // one writes nothing, an emptied one is stored empty and shows the hint,
    // and the hint itself is never stored.
    void leavingTheNote() {
        const QString hint = F->Language.FmNoteblankNoteHint();
        TFmNote* n = F->Open("N1", QRect(300, 200, 300, 150), "first");
        // Marks the row as committed so that the following checks can tell whether a leave reset
        // the mark to 0.
        Committed("N1");

        DoubleClick(n, QPoint(60, 40));
        QTRY_VERIFY(n->isActiveWindow());
        Deactivate(n);
        QVERIFY(!n->IsEditing());
        QVERIFY(!IsEditingNote);
        QVERIFY(!n->mmoNote->isEnabled());
        // Leaving with unchanged text keeps the mark at 1 and records no upload.
        QCOMPARE(Row("N1")->commited, 1);
        QVERIFY(F->Controller.Uploads.isEmpty());

        DoubleClick(n, QPoint(60, 40));
        QTRY_VERIFY(n->isActiveWindow());
        n->mmoNote->selectAll();
        QTest::keyClicks(n->mmoNote, "second");
        // The move is stored on leave (form_x 320), yet the upload below names only the text
        // field.
        n->move(320, 210);
        Deactivate(n);
        QCOMPARE(Row("N1")->mynote, QString("second"));
        QCOMPARE(Row("N1")->commited, 0);
        QCOMPARE(Row("N1")->form_x, 320);
        QCOMPARE(n->StoredNote(), QString("second"));
        QCOMPARE(F->Controller.Uploads.size(), 1);
        QCOMPARE(F->Controller.Uploads[0].Id, QString("N1"));
        QVERIFY(F->Controller.Uploads[0].Fields.Contains(utNote));
        // Comparing all the bits proves that utNote is the only field in the upload, not just one
        // of several.
        QCOMPARE(F->Controller.Uploads[0].Fields.Bits(), TUploadFields{utNote}.Bits());
        QVERIFY(F->Controller.Uploads[0].Announce);
        // The caret goes back to the start once editing ends.
        QCOMPARE(n->mmoNote->textCursor().position(), 0);

        DoubleClick(n, QPoint(60, 40));
        QTRY_VERIFY(n->isActiveWindow());
        n->mmoNote->selectAll();
        QTest::keyClick(n->mmoNote, Qt::Key_Delete);
        Deactivate(n);
        QCOMPARE(Row("N1")->mynote, QString(""));
        // The row holds an empty string while the note displays the blank-note hint.
        QCOMPARE(n->NoteText(), hint);
        QCOMPARE(F->Controller.Uploads.size(), 2);

        // The hint is cleared for editing and never written back.
        Committed("N1");
        DoubleClick(n, QPoint(60, 40));
        // Entering edit mode clears the hint, so it can never be typed into or saved.
        QCOMPARE(n->NoteText(), QString());
        QTRY_VERIFY(n->isActiveWindow());
        Deactivate(n);
        QCOMPARE(n->NoteText(), hint);
        QCOMPARE(Row("N1")->mynote, QString(""));
        // The mark stays 1 and no upload is added, because the hint shown again is not treated as
        // a change.
        QCOMPARE(Row("N1")->commited, 1);
        QCOMPARE(F->Controller.Uploads.size(), 2);
    }

    // While the user types, the text reaches the row within about a second,
    // marked for upload but not uploaded; typed back to what it was, the row
    // is put back when the note is left.
    void typedTextIsKept() {
        TFmNote* n = F->Open("N1", QRect(300, 200, 300, 150), "draft");
        Committed("N1");
        DoubleClick(n, QPoint(60, 40));
        QTRY_VERIFY(n->isActiveWindow());
        n->mmoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(n->mmoNote, " two");
        // Right after typing, the row is unchanged, so the save is deferred; the next line waits
        // up to 3000 ms for it.
        QCOMPARE(Row("N1")->mynote, QString("draft"));
        QTRY_COMPARE_WITH_TIMEOUT(Row("N1")->mynote, QString("draft two"), 3000);
        QCOMPARE(Row("N1")->commited, 0);
        QVERIFY(F->Controller.Uploads.isEmpty());
        QVERIFY(n->IsEditing());

        // Four backspaces remove " two", bringing the text back to the "draft" it had when editing
        // began.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(n->mmoNote, Qt::Key_Backspace);
        Deactivate(n);
        // Leaving stores the original text again and uploads nothing.
        QCOMPARE(Row("N1")->mynote, QString("draft"));
        QVERIFY(F->Controller.Uploads.isEmpty());
    }

    // A reload shows the row's values; it never replaces what is being typed
    // and a row that is gone changes nothing.
    void reload() {
        TFmNote* n = F->Open("N1", QRect(300, 200, 300, 150), "old");
        // The asserts below read 120 back as the alpha blend, 0xFF as the font colour and 14 as
        // the font size.
        TWindowState s{300, 200, 300, 150, true, 120, 0xFF, "DejaVu Serif", 14, false};
        F->Store.SaveNote("N1", "new", s, 5, false);
        // A stored alert is enough to make the reminder armed after the reload.
        F->Store.SetAlert("N1", 3, "08:00:00", "", "");
        SendNoteMessage(n, WM_NOTE_RELOAD);
        QCOMPARE(n->NoteText(), QString("new"));
        QCOMPARE(n->StoredNote(), QString("new"));
        QCOMPARE(n->BgColorIndex(), 5);
        QCOMPARE(n->AlphaBlendValue(), 120);
        QCOMPARE(n->EditorFontSize(), 14);
        QCOMPARE(n->EditorFontColor(), 0xFF);
        QVERIFY(n->ReminderArmed());

        DoubleClick(n, QPoint(60, 40));
        QTRY_VERIFY(n->isActiveWindow());
        n->mmoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(n->mmoNote, " typed");
        // A reload during editing takes the new colour 2 from the row but keeps the typed text.
        F->Store.SaveNote("N1", "from elsewhere", s, 2, false);
        SendNoteMessage(n, WM_NOTE_RELOAD);
        QCOMPARE(n->NoteText(), QString("new typed"));
        QCOMPARE(n->BgColorIndex(), 2);
        Deactivate(n);
        QCOMPARE(Row("N1")->mynote, QString("new typed"));

        F->Store.DeleteNote("N1");
        // The row was deleted, so the reload finds nothing and the note keeps its text.
        SendNoteMessage(n, WM_NOTE_RELOAD);
        QCOMPARE(n->NoteText(), QString("new typed"));
    }

    void linkAddress_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened");
        const QString site = "https://notes.example";
        QTest::newRow("no query") << "http://a.example/x"
                                  << "http://a.example/x?PimoClient=" + site;
        QTest::newRow("with query") << "https://a.example/?q=1"
                                    << "https://a.example/?q=1&PimoClient=" + site;
        QTest::newRow("www") << "www.a.example"
                             << "http://www.a.example?PimoClient=" + site;
        QTest::newRow("mail") << "mailto:ann@a.example"
                              << "mailto:ann@a.example?PimoClient=" + site;
        QTest::newRow("file: never") << "file:///usr/bin/xterm"
                                     << "";
        QTest::newRow("no scheme") << "javascript:alert(1)"
                                   << "";
    }
    void linkAddress() {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        QCOMPARE(TFmNote::LinkAddress(link, "https://notes.example"), opened);
    }

    // A left press on a link while editing opens it with the note site.
    void linkOpens() {
        TUrlCatcher catcher;
        // The file handler is installed as well, so a file link that did open would also show up
        // in catcher.Opened.
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        TFmNote* n = F->Open("N1", QRect(300, 200, 400, 150),
                             "see http://a.example/p?x=1 and file:///usr/bin/xterm");
        DoubleClick(n, QPoint(60, 40));
        QVERIFY(n->IsEditing());
        auto press = [&](int pos) {
            QTextCursor c(n->mmoNote->document());
            c.setPosition(pos);
            const QRect r = n->mmoNote->cursorRect(c);
            QTest::mouseClick(n->mmoNote->viewport(), Qt::LeftButton, {},
                              QPoint(r.left() + 3, r.center().y()));
        };
        // "see " takes indexes 0 to 3, so 8 lies inside the http link (4 to 25) and 40 inside the
        // file link (from 31).
        press(8);
        press(40);
        // The handlers are removed before the checks, so a failed compare cannot leave them
        // installed for later tests.
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("file");
        const QString site = F->Options.Service().NoteSiteUrl();
        // Only the http link is opened, with the site from the options appended; the file link is
        // not opened.
        QCOMPARE(catcher.Opened, QList<QUrl>{QUrl("http://a.example/p?x=1&PimoClient=" + site)});
    }

    // The session ends (or the program exits) while a note is edited: the
    // typed text is stored and still marked for upload; untouched notes keep
    // their mark.
    void endOfSession() {
        TFmNote* edited = F->Open("N1", QRect(300, 200, 300, 150), "one");
        TFmNote* idle = F->Open("N2", QRect(700, 200, 300, 150), "two");
        Committed("N1");
        Committed("N2");
        // Showing two windows may move the focus between them a moment later.
        QTest::qWait(50);
        DoubleClick(edited, QPoint(60, 40));
        QTRY_VERIFY(edited->isActiveWindow());
        edited->mmoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(edited->mmoNote, "!");
        // The end of the session stores the typed text and leaves the row marked for upload
        // (commited 0).
        SendNoteMessage(edited, WM_ENDSESSION);
        // The note that was not edited keeps its text and its committed mark.
        SendNoteMessage(idle, WM_ENDSESSION);
        QCOMPARE(Row("N1")->mynote, QString("one!"));
        QCOMPARE(Row("N1")->commited, 0);
        QCOMPARE(Row("N2")->mynote, QString("two"));
        QCOMPARE(Row("N2")->commited, 1);

        QTest::keyClicks(edited->mmoNote, "?");
        // Hiding the note and then saving its state also stores the text typed since the last
        // save.
        SendNoteMessage(edited, WM_NOTE_HIDE);
        SendNoteMessage(edited, WM_NOTE_SAVESTATE);
        QCOMPARE(Row("N1")->mynote, QString("one!?"));
        QCOMPARE(Row("N1")->commited, 0);
    }
};

PIMO_TEST_MAIN(TestNoteEditing)
#include "test_noteediting.moc"
