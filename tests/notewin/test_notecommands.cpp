/*
 * Qt Test suite for the commands of a note window. It covers the context menu's layout and state,
 * what each appearance command stores and uploads, adding and deleting notes, and the countdown
 * shown when a note's row has vanished from the store. It also covers date stamps on Enter, wheel
 * scrolling, the clipboard, auto-hide and the account commands. Each test builds a TNoteFixture
 * that owns a store, options, language and a controller whose Uploads, Deleted, Downloads, Actions
 * and HistoryShown lists the checks read. init() pins the clock to kNow so stamps and creation
 * times are fixed, and cleanup() unpins it. Menu actions are found by object name after
 * PopupMenu() has built the menu.
 */
#include "common/testmain.h"

#include "common/storeread.h"
#include "notefixture.h"

#include "core/broadcast.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "notewin/datestamp.h"
#include "notewin/fmhint.h"
#include "notewin/transrichedit.h"
#include "pimoresources.h"

#include <QActionGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace {

// 14 December 2024, 09:30: the stamp in "mm.dd hh:mm" is "12.14 09:30".
const QDateTime kNow(QDate(2024, 12, 14), QTime(9, 30, 5));
// The format set in init() gives this text for kNow; the 5 seconds are not part of it.
const QString kStamp = "12.14 09:30";

// The columns of a row that a command may change, by name.
QVariantMap Columns(const TNoteRow& r) {
    // The keys match the store's column names. A row can then be compared as a map before and
    // after a command, and the expected changes patched in by key.
    return {
        {"mynote", r.mynote},         {"form_x", r.form_x},        {"form_y", r.form_y},
        {"form_w", r.form_w},         {"form_h", r.form_h},        {"form_trans", r.form_trans},
        {"fontcolor", r.fontcolor},   {"fontsize", r.fontsize},    {"fontname", r.fontname},
        {"fontbold", r.fontbold},     {"alerttype", r.alerttype},  {"shownote", r.shownote},
        {"commited", r.commited},     {"istopmost", r.istopmost},  {"bgcolorindex", r.bgcolorindex},
        {"showaslist", r.showaslist}, {"autoheight", r.autoheight}};
}

// The action of the note's menu with this name.
QAction* Action(TFmNote* n, const char* name) {
    // PopupMenu() is called first so the actions exist as children before findChild looks for
    // them. A missing name aborts the whole run through qFatal.
    n->PopupMenu();
    auto* a = n->findChild<QAction*>(QLatin1String(name));
    if (!a) qFatal("no action %s", name);
    return a;
}

// A separator becomes "-". A submenu entry reports its menu's object name, and any other entry its
// own, which matches the expected list.
QString Name(QAction* a) {
    if (a->isSeparator()) return "-";
    return a->menu() ? a->menu()->objectName() : a->objectName();
}

QList<TFmNote*> NoteWindows() {
    QList<TFmNote*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* n = qobject_cast<TFmNote*>(w)) out << n;
    return out;
}

// Runs the close animation to its end; false when it never ends.
bool RunHideAnimation(QPointer<TFmNote> n) {
    // Each tick advances the animation timer by hand and flushes deferred deletes so the closing
    // window can be destroyed. The function returns false if the animation stops while the window
    // still exists, and succeeds once the QPointer is null. It gives up after 1000 ticks.
    for (int tick = 0; tick < 1000 && n; ++tick) {
        if (!n->HideAnimationRunning()) return false;
        n->tmrHideAnimationTimer();
        TNoteFixture::Flush();
    }
    return n.isNull();
}

} // namespace

class TestNoteCommands : public QObject {
    Q_OBJECT
    std::unique_ptr<TNoteFixture> F;

    // Marking the row committed makes a later commited value of 0 show that the command queued it
    // for upload.
    TFmNote* OpenCommitted(const QString& id, const QRect& g, const QString& text = "text") {
        TFmNote* n = F->Open(id, g, text);
        F->Store.MarkCommitted({id});
        return n;
    }

    void SignIn(bool withPass = true) {
        // The first field is the user and the third the password. An empty third field gives an
        // account that updateNotes treats as not signed in.
        F->Options.SetAccount({"12", "me@example.org", withPass ? "digest" : ""});
    }

private slots:
    void initTestCase() { InitPimoResources(); }
    void init() {
        F = std::make_unique<TNoteFixture>();
        Clock::SetNow(kNow);
        F->Options.Set_configInsertDateFormat("mm.dd hh:mm");
        // The clipboard is cleared so paste visibility and copy results do not depend on an
        // earlier test.
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() {
        F.reset();
        Clock::SetNow(QDateTime());
    }

    // As the rows show, mm after hh: means minutes, but with a literal in between ("hh x mm") it
    // means the month. n is a minute letter, capitals act like lower case, quoted text is copied
    // as it is, and an empty format gives empty text.
    void dateFormats_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("short date") << "mm.dd"
                                    << "12.14";
        QTest::newRow("long date") << "yyyy.mm.dd"
                                   << "2024.12.14";
        QTest::newRow("short date and time") << "mm.dd hh:mm"
                                             << "12.14 09:30";
        QTest::newRow("long date and time") << "yyyy.mm.dd hh:mm"
                                            << "2024.12.14 09:30";
        QTest::newRow("capitals") << "YYYY-MM-DD HH:MM"
                                  << "2024-12-14 09:30";
        QTest::newRow("minute letter n") << "d/m h.nn:ss"
                                         << "14/12 9.30:05";
        QTest::newRow("quoted letters stay") << "'day' dd 'of' mm"
                                             << "day 14 of 12";
        QTest::newRow("month after a literal") << "hh x mm"
                                               << "09 x 12";
        QTest::newRow("two-digit year") << "yy"
                                        << "24";
        QTest::newRow("empty") << ""
                               << "";
    }
    void dateFormats() {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(FormatNoteDate(format, kNow), text);
    }

    // Checks the menu's entries and separators in order, which entries carry a 16-pixel icon, that
    // no caption is empty, and some captions from the language defaults.
    void menuItemsOrderCaptionsAndIcons() {
        TFmNote* n = F->Open("N1", QRect(100, 100, 220, 100));
        QStringList names;
        for (QAction* a : n->PopupMenu()->actions())
            names << Name(a);
        QCOMPARE(names, QStringList({"actAddNewNote",
                                     "actDelNote",
                                     "actUpdateNotes",
                                     "-",
                                     "actSetTransValue",
                                     "actSetFont",
                                     "actSetColor",
                                     "menuBGColor",
                                     "actSetupAlert",
                                     "actTopmost",
                                     "actAutoHide",
                                     "actAutoHeight",
                                     "menuListStyle",
                                     "-",
                                     "actCopy",
                                     "actPaste",
                                     "actHideOnThisComputer",
                                     "actNoteManager",
                                     "actUpdateHistory",
                                     "-",
                                     "actLogin",
                                     "actRegister",
                                     "actMyAccount",
                                     "-",
                                     "actFeedBack",
                                     "actClose"}));
        const QStringList withIcon = {"actAddNewNote", "actDelNote",  "actSetTransValue",
                                      "actSetFont",    "actSetColor", "menuBGColor",
                                      "actSetupAlert", "actFeedBack", "actClose"};
        for (QAction* a : n->PopupMenu()->actions()) {
            if (a->isSeparator()) continue;
            QVERIFY2(a->icon().pixmap(16).isNull() != withIcon.contains(Name(a)),
                     qPrintable(Name(a)));
            QVERIFY2(!a->text().isEmpty(), qPrintable(Name(a)));
        }
        QCOMPARE(Action(n, "actDelNote")->text(), QString("Delete Note"));
        QCOMPARE(Action(n, "actTopmost")->text(), QString("Topmost"));
        QCOMPARE(n->BgColorMenu()->title(), QString("Background Color"));
        QCOMPARE(Action(n, "actMyAccount")->text(), QString("My Account"));
        // Entry 6 of the list styles is the uppercase Roman numeral style.
        QCOMPARE(n->ListStyleActions()[6]->text(),
                 QString("Uppercase Roman Letters(I, II, III...)"));
        QVERIFY(Action(n, "actSetupAlert")->isEnabled());
        // Radio groups: one list style and one colour at a time.
        for (QMenu* sub : {n->BgColorMenu(), n->findChild<QMenu*>("menuListStyle")}) {
            QCOMPARE(sub->actions().size(), 7);
            QVERIFY(sub->actions()[0]->actionGroup()->isExclusive());
            // Triggering entry 3 of an exclusive group unchecks whichever entry was checked, so
            // exactly one stays checked.
            sub->actions()[3]->trigger();
            int checked = 0;
            for (QAction* a : sub->actions())
                checked += a->isChecked();
            QCOMPARE(checked, 1);
            QVERIFY(sub->actions()[3]->isChecked());
        }
    }

    // A single note with only blanks cannot be deleted, but with two notes even a blank one can.
    // Paste shows only while editing with text on the clipboard. Signing in swaps the sign-in
    // entries for the account entries.
    void menuState_data() {
        QTest::addColumn<QStringList>("texts"); // one note per text
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("autoHide");
        QTest::addColumn<bool>("canDelete");
        QTest::addColumn<bool>("paste");
        QTest::newRow("one blank note")
            << QStringList{" \t\n "} << false << false << "" << false << false << false;
        QTest::newRow("one note with text")
            << QStringList{"x"} << false << false << "" << false << true << false;
        QTest::newRow("two blank notes")
            << QStringList{"", " "} << false << false << "" << false << true << false;
        QTest::newRow("signed in")
            << QStringList{"x"} << true << false << "" << true << true << false;
        QTest::newRow("editing, clipboard text")
            << QStringList{"x"} << false << true << "clip" << false << true << true;
        QTest::newRow("editing, clipboard empty")
            << QStringList{"x"} << false << true << "" << false << true << false;
        QTest::newRow("viewing, clipboard text")
            << QStringList{"x"} << false << false << "clip" << false << true << false;
    }
    void menuState() {
        QFETCH(QStringList, texts);
        QFETCH(bool, signedIn);
        QFETCH(bool, editing);
        QFETCH(QString, clipboard);
        QFETCH(bool, autoHide);
        QFETCH(bool, canDelete);
        QFETCH(bool, paste);
        TFmNote* n = nullptr;
        // n ends as the last note opened; the notes are placed 300 pixels apart so they do not
        // overlap.
        for (int i = 0; i < texts.size(); ++i)
            n = F->Open(QString("N%1").arg(i), QRect(100 + 300 * i, 100, 220, 100), texts[i]);
        if (signedIn) SignIn();
        // An enabled editor stands for editing mode.
        n->mmoNote->setEnabled(editing);
        if (!clipboard.isEmpty()) QGuiApplication::clipboard()->setText(clipboard);
        F->Options.Set_configAutoHideNote(autoHide);
        // PopupMenu1Popup refreshes the entries' state, as it would before the menu appears.
        n->PopupMenu1Popup();
        QCOMPARE(Action(n, "actDelNote")->isEnabled(), canDelete);
        QCOMPARE(Action(n, "actPaste")->isVisible(), paste);
        QCOMPARE(Action(n, "actAutoHide")->isChecked(), autoHide);
        for (const char* name : {"actLogin", "actRegister"})
            QVERIFY2(Action(n, name)->isVisible() != signedIn, name);
        for (const char* name : {"actMyAccount", "actHideOnThisComputer", "actUpdateHistory"})
            QVERIFY2(Action(n, name)->isVisible() == signedIn, name);
        QCOMPARE(n->PopupMenu()->actions()[13]->isVisible(), signedIn); // the separator N8
    }

    // A context menu event sent to the editor's viewport still opens the note's own menu, even
    // while editing.
    void rightClickOpensTheMenuAlsoOnTheText() {
        TFmNote* n = F->Open("N1", QRect(100, 100, 220, 100));
        n->mmoNote->setEnabled(true);
        QContextMenuEvent onText(QContextMenuEvent::Mouse, QPoint(20, 10), QPoint(130, 125));
        QApplication::sendEvent(n->mmoNote->viewport(), &onText);
        QVERIFY(n->PopupMenu()->isVisible());
        n->PopupMenu()->hide();
    }

    // What each command writes, whether it marks the row for upload and what
    // it uploads.
    void commandsStoreAndUpload_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariantMap>("changed");
        // In the fields column, -1 means no upload is expected.
        QTest::addColumn<int>("fields"); // -1: no upload
        QTest::addColumn<bool>("announce");
        // Topmost and auto height are stored but not uploaded. A background colour or list style
        // uploads and announces. Committed transparency, text colour and font upload without
        // announcing.
        QTest::newRow("topmost") << "topmost" << QVariantMap{{"istopmost", 1}} << -1 << false;
        QTest::newRow("auto height")
            << "autoheight" << QVariantMap{{"autoheight", 1}} << -1 << false;
        QTest::newRow("background colour 4") << "bgcolor" << QVariantMap{{"bgcolorindex", 4}}
                                             << int(TUploadFields{utBgcolor}.Bits()) << true;
        QTest::newRow("list style 3") << "list" << QVariantMap{{"showaslist", 3}}
                                      << int(TUploadFields{utShowAsList}.Bits()) << true;
        QTest::newRow("transparency committed")
            << "trans" << QVariantMap{{"form_trans", 76}}
            << int(TUploadFields{utTransparency}.Bits()) << false;
        QTest::newRow("text colour committed") << "color" << QVariantMap{{"fontcolor", 0x3366CC}}
                                               << int(TUploadFields{utFontColor}.Bits()) << false;
        QTest::newRow("font committed")
            << "font"
            << QVariantMap{{"fontname", "DejaVu Serif"}, {"fontsize", 14}, {"fontbold", 1}}
            << int(TUploadFields{utFontName, utFontSize, utFontBold}.Bits()) << false;
    }
    void commandsStoreAndUpload() {
        QFETCH(QString, command);
        QFETCH(QVariantMap, changed);
        QFETCH(int, fields);
        QFETCH(bool, announce);
        // Each command runs twice: on a normal note N, and on a preview P whose row must stay
        // unchanged and which must send nothing.
        for (bool preview : {false, true}) {
            F->Controller.Uploads.clear();
            TFmNote* n = OpenCommitted(preview ? "P" : "N", QRect(100, 100, 220, 100));
            n->SetIsPreviewMode(preview);
            const QVariantMap before = Columns(*PimoTest::ReadRow(F->Store, n->NoteId));
            // Chosen from the menu: the item is checked before the command runs.
            if (command == "topmost") Action(n, "actTopmost")->trigger();
            if (command == "autoheight") Action(n, "actAutoHeight")->trigger();
            if (command == "bgcolor") n->BgColorMenu()->actions()[4]->trigger();
            if (command == "list") n->ListStyleActions()[3]->trigger();
            // Transparency, colour and font reach the note as note messages rather than menu
            // items.
            if (command == "trans") SendNoteMessage(n, WM_NOTE_TRANSPARENCY, APPEARANCE_COMMIT, 76);
            if (command == "color")
                SendNoteMessage(n, WM_NOTE_FONTCOLOR, APPEARANCE_COMMIT, 0x3366CC);
            if (command == "font")
                SendNoteMessage(n, WM_NOTE_FONT, 0, 0,
                                QVariant::fromValue(TFontInfo{"DejaVu Serif", 14, 0, true}));
            // Only a non-preview note expects its changed columns patched in and commited set to
            // 0.
            QVariantMap expected = before;
            if (!preview) {
                for (auto it = changed.cbegin(); it != changed.cend(); ++it)
                    expected[it.key()] = it.value();
                expected["commited"] = 0;
            }
            // A hover preview changes nothing and sends nothing, and its menu
            // shows that.
            QCOMPARE(Columns(*PimoTest::ReadRow(F->Store, n->NoteId)), expected);
            // In both modes the menu's check marks must match the window's current state.
            QCOMPARE(Action(n, "actTopmost")->isChecked(), n->IsTopMost() == 1);
            QCOMPARE(Action(n, "actAutoHeight")->isChecked(), n->IsAutoHeight() == 1);
            QVERIFY(n->BgColorMenu()->actions()[n->BgColorIndex()]->isChecked());
            QVERIFY(n->ListStyleActions()[n->ShowAsList()]->isChecked());
            if (!preview && command == "topmost") QCOMPARE(n->IsTopMost(), 1);
            if (!preview && command == "list") QCOMPARE(n->ShowAsList(), 3);
            // A preview, or a command without upload, must leave the upload list empty; its
            // remaining checks are skipped.
            if (preview || fields < 0) {
                QVERIFY(F->Controller.Uploads.isEmpty());
                continue;
            }
            // Exactly one upload is expected, for note N, with the field bits and announce flag
            // from the data row.
            QCOMPARE(F->Controller.Uploads.size(), 1);
            QCOMPARE(F->Controller.Uploads[0].Id, QString("N"));
            QCOMPARE(int(F->Controller.Uploads[0].Fields.Bits()), fields);
            QCOMPARE(F->Controller.Uploads[0].Announce, announce);
        }
    }

    // Each toggle takes effect on the window at once. Topmost is set and then cleared again, and
    // the second toggle stores 0.
    void togglesShowAtOnceAndToggleBack() {
        TFmNote* n = OpenCommitted("N1", QRect(100, 100, 220, 100), "one");
        n->actTopmostExecute();
        QVERIFY(n->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(Action(n, "actTopmost")->isChecked());
        n->actTopmostExecute();
        QVERIFY(!n->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(PimoTest::ReadRow(F->Store, "N1")->istopmost, 0);
        n->actAutoHeightExecute();
        // With auto height, the window height is the text height plus one line space plus 25.
        QCOMPARE(n->height(), n->mmoNote->TextHeight() + n->mmoNote->LineSpace() + 25);
        QVERIFY(Action(n, "actAutoHeight")->isChecked());
        n->BgColorItemClick(2);
        // The pixel at (100, 30) of the drawn surface must show body colour 2 after choosing
        // background colour 2.
        QCOMPARE(n->Surface().pixelColor(100, 30), ToQColor(NoteBodyColors[2]));
        QVERIFY(n->BgColorMenu()->actions()[2]->isChecked());
        // actListNoneExecute takes the list style index.
        n->actListNoneExecute(5);
        QCOMPARE(n->mmoNote->ListStyle(), 5);
        QVERIFY(n->ListStyleActions()[5]->isChecked());
    }

    // With the option on, choosing a list style for an empty or blank note writes the date stamp.
    // With the option off or style 0 nothing is written. Existing text, including the blank-note
    // hint text, stays. The caret ends at position 0.
    void listStyleStartsAnEmptyNoteWithTheDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("option");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty, bullet") << "" << true << 1 << kStamp;
        QTest::newRow("blanks, numbers") << "  " << true << 2 << kStamp;
        QTest::newRow("option off") << "" << false << 1 << "";
        QTest::newRow("none") << "" << true << 0 << "";
        QTest::newRow("text stays") << "milk" << true << 2 << "milk";
        const QString hint = "Double Click To Edit Note. Right Click To Add New Note.";
        QTest::newRow("blank-note hint is no empty text") << hint << true << 2 << hint;
    }
    void listStyleStartsAnEmptyNoteWithTheDate() {
        QFETCH(QString, text);
        QFETCH(bool, option);
        QFETCH(int, style);
        QFETCH(QString, after);
        F->Options.Set_configInsertDateAuto(option);
        TFmNote* n = F->Open("N1", QRect(100, 100, 220, 100), text);
        n->actListNoneExecute(style);
        QCOMPARE(n->NoteText(), after);
        QCOMPARE(n->mmoNote->textCursor().position(), 0);
    }

    // The new note copies the source's look. It starts with a stamp only when its copied list
    // style is not 0 and the date option is on.
    void addNoteCopiesTheLook_data() {
        QTest::addColumn<int>("listStyle");
        QTest::addColumn<bool>("dateOption");
        QTest::addColumn<int>("autoHeight");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain, date option on") << 0 << true << 0 << "";
        QTest::newRow("numbered, date option on") << 2 << true << 0 << kStamp;
        QTest::newRow("bulleted, date option off") << 1 << false << 0 << "";
        QTest::newRow("auto height") << 0 << false << 1 << "";
    }
    void addNoteCopiesTheLook() {
        QFETCH(int, listStyle);
        QFETCH(bool, dateOption);
        QFETCH(int, autoHeight);
        QFETCH(QString, text);
        F->Options.Set_configInsertDateAuto(dateOption);
        TFmNote* src = F->Open("SRC", QRect(500, 400, 300, 200), "source text");
        src->SetAlphaBlend(true, 180);
        src->SetEditorFont("DejaVu Serif", 14, 0x336699, true);
        src->SetBgColorIndex(5);
        src->SetShowAsList(listStyle);
        src->SetIsAutoHeight(autoHeight);
        src->setGeometry(500, 400, 300, 200);
        src->SetIsTopMost(1);
        src->actAddNewNoteExecute();

        TFmNote* added = nullptr;
        for (TFmNote* n : NoteWindows())
            if (n != src) added = n;
        QVERIFY(added);
        QVERIFY(added->isVisible());
        // 36 characters without braces is the standard text form of a UUID.
        QCOMPARE(added->NoteId.size(), 36);
        QVERIFY(!added->NoteId.contains('{'));
        const TNoteRow row = *PimoTest::ReadRow(F->Store, added->NoteId);
        // The place is the main form's choice (the fake gives 10, 10).
        QCOMPARE(QRect(row.form_x, row.form_y, row.form_w, row.form_h), QRect(10, 10, 300, 200));
        QCOMPARE(row.form_trans, 180);
        QCOMPARE(row.fontname, QString("DejaVu Serif"));
        QCOMPARE(row.fontsize, 14);
        QCOMPARE(row.fontbold, 1);
        QCOMPARE(row.fontcolor, 0x336699);
        QCOMPARE(row.bgcolorindex, 5);
        QCOMPARE(row.showaslist, listStyle);
        QCOMPARE(row.autoheight, autoHeight);
        QCOMPARE(row.istopmost, 1);
        QCOMPARE(row.shownote, 1);
        QCOMPARE(row.alerttype, 0);
        QCOMPARE(row.commited, 0);
        QCOMPARE(row.mynote, text);
        // The creation time is the pinned clock, seconds included.
        QCOMPARE(row.ctime, QDateTime(kNow.date(), QTime(9, 30, 5)));

        QCOMPARE(added->NoteText(), text);
        QCOMPARE(added->AlphaBlendValue(), 180);
        QCOMPARE(added->EditorFontName(), QString("DejaVu Serif"));
        QCOMPARE(added->EditorFontSize(), 14);
        QVERIFY(added->EditorFontBold());
        QCOMPARE(added->EditorFontColor(), 0x336699);
        QCOMPARE(added->BgColorIndex(), 5);
        QCOMPARE(added->ShowAsList(), listStyle);
        QCOMPARE(added->IsAutoHeight(), autoHeight);
        QCOMPARE(added->IsTopMost(), 1);
        // With auto height on, the height follows the text, so the geometry is compared only in
        // the plain case.
        if (autoHeight == 0) QCOMPARE(added->geometry(), QRect(10, 10, 300, 200));
        // Adding a note neither uploads nor reports a creation to the controller.
        QVERIFY(F->Controller.Uploads.isEmpty());
        QVERIFY(F->Controller.Created.isEmpty());
    }

    // A new note made from a docked tab takes the tab's normal size, 280x160, and not the tab's
    // own size.
    void addNoteFromADockedTabTakesItsNormalSize() {
        F->Options.Set_configAutoHideNote(true);
        TFmNote* tab = F->Open("T", QRect(300, 200, 280, 160), "t", true, 0, QPoint(0, 300));
        QVERIFY(tab->IsHiddenMode());
        tab->actAddNewNoteExecute();
        for (TFmNote* n : NoteWindows())
            if (n != tab) QCOMPARE(n->size(), QSize(280, 160));
        QCOMPARE(NoteWindows().size(), 2);
    }

    // Deletion is checked signed in, signed out, and from a docked tab.
    void deleteWithOtherNotes_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("docked");
        QTest::newRow("signed in") << true << false;
        QTest::newRow("signed out") << false << false;
        QTest::newRow("docked tab") << true << true;
    }
    void deleteWithOtherNotes() {
        QFETCH(bool, signedIn);
        QFETCH(bool, docked);
        if (signedIn) SignIn();
        F->Options.Set_configAutoHideNote(docked);
        QPointer<TFmNote> n =
            F->Open("DEL-1", QRect(400, 300, 300, 200), "bye", docked, 1, QPoint(500, 0));
        // The other note is hidden on this computer: it counts all the same.
        F->Store.InsertNewNote("HID", 0, 0, kNow);
        F->Store.SetShowNote("HID", 0);
        // A recording file named after the note's id in the audio folder must be removed together
        // with the note.
        QDir(F->Dir.path()).mkpath("audio");
        const QString recording = F->Dir.filePath("audio/DEL-1");
        QFile file(recording);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        MsgBox::SetNextAnswer(QMessageBox::Yes);
        n->actDelNoteExecute();
        QCOMPARE(MsgBox::LastText(), QString("Are you sure you want to delete this note?"));
        QCOMPARE(MsgBox::LastTitle(), QString("Question"));
        QVERIFY(!PimoTest::ReadRow(F->Store, "DEL-1"));
        QVERIFY(PimoTest::ReadRow(F->Store, "HID"));
        QVERIFY(!QFile::exists(recording));
        // Signed out too: the service hears of it at the next sign-in.
        QCOMPARE(F->Controller.Deleted, QStringList{"DEL-1"});
        QVERIFY(F->Controller.Uploads.isEmpty());
        // The close animation: down 50, right 5, 10 narrower each tick.
        QVERIFY(n->HideAnimationRunning());
        const QRect start = n->geometry();
        // One manual tick moves the window by (5, 50). The width shrinks by 10 unless the note is
        // docked.
        n->tmrHideAnimationTimer();
        QCOMPARE(n->geometry().topLeft(), start.topLeft() + QPoint(5, 50));
        if (!docked) QCOMPARE(n->width(), start.width() - 10);
        QVERIFY(RunHideAnimation(n));
    }

    // Answering No keeps the row and starts no animation. With an empty NoteId the action returns
    // before asking, so the queued Yes stays pending.
    void deleteAnswerNoOrWithoutIdDoesNothing() {
        TFmNote* n = F->Open("N1", QRect(100, 100, 220, 100));
        F->Open("N2", QRect(400, 100, 220, 100));
        MsgBox::SetNextAnswer(QMessageBox::No);
        n->actDelNoteExecute();
        QVERIFY(PimoTest::ReadRow(F->Store, "N1"));
        QVERIFY(!n->HideAnimationRunning());
        n->NoteId.clear();
        MsgBox::SetNextAnswer(QMessageBox::Yes);
        n->actDelNoteExecute();
        QCOMPARE(MsgBox::PendingAnswers(), 1); // not even asked
    }

    // Deleting the only note does not remove it. The row is kept with empty text and stays
    // committed, and the window shows the blank-note hint. No deletion is reported to the
    // controller.
    void deleteOfTheOnlyNoteEmptiesIt() {
        SignIn();
        TFmNote* n = OpenCommitted("ONLY", QRect(100, 100, 220, 100), "last words");
        MsgBox::SetNextAnswer(QMessageBox::Yes);
        n->actDelNoteExecute();
        const TNoteRow row = *PimoTest::ReadRow(F->Store, "ONLY");
        QCOMPARE(row.mynote, QString());
        QCOMPARE(row.commited, 1); // nothing to upload
        QCOMPARE(n->NoteText(), F->Language.FmNoteblankNoteHint());
        QVERIFY(n->isVisible());
        QVERIFY(!n->HideAnimationRunning());
        QVERIFY(F->Controller.Deleted.isEmpty());
        QVERIFY(F->Controller.Uploads.isEmpty());
        // Now blank, it cannot be deleted from the menu.
        n->PopupMenu1Popup();
        QVERIFY(!Action(n, "actDelNote")->isEnabled());
    }

    void countdownOfANoteDeletedOnTheService() {
        SignIn();
        QPointer<TFmNote> gone = F->Open("GONE", QRect(300, 300, 250, 60), "keep me\nsafe");
        TFmNote* kept = F->Open("KEPT", QRect(700, 300, 250, 160), "still here");
        // GONE's row is removed behind its window. The broadcast makes each note check its own
        // row, and only GONE shows the panel.
        F->Store.DeleteNote("GONE");
        BroadcastToNotes(WM_NOTE_CHECKDELETED);
        QVERIFY(!kept->DeleteAlertPanel());

        QWidget* panel = gone->DeleteAlertPanel();
        QVERIFY(panel && panel->isVisible());
        // A note lower than the panel grows to the panel's height + 20; the
        // panel sits in the middle.
        QCOMPARE(gone->height(), 129 + 20);
        // The panel is 131x129 at x = (250 - 131) / 2 = 59, y = 10. The 60-pixel-high note grows
        // to 129 + 20 = 149.
        QCOMPARE(panel->geometry(), QRect((250 - 131) / 2, 10, 131, 129));
        auto* counter = gone->findChild<QLabel*>("lblCounter");
        auto* message = gone->findChild<QLabel*>("lblDeleteAlert");
        QCOMPARE(counter->text(), QString("30"));
        QCOMPARE(message->text(),
                 QString("The note was deleted on server, local note will be deleted now."));
        QCOMPARE(gone->findChild<QPushButton*>("btnCopyNote")->text(), QString("Copy Note"));
        QCOMPARE(gone->findChild<QPushButton*>("btnCloseDelAlert")->text(), QString("OK"));
        // No menu while the note counts down.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), QPoint(320, 320));
        QApplication::sendEvent(gone, &click);
        QVERIFY(!gone->PopupMenu()->isVisible());
        // Resizing keeps the panel in the middle.
        gone->resize(300, 200);
        // Centred again: ((300 - 131) / 2, (200 - 129) / 2) = (84, 35).
        QCOMPARE(panel->pos(), QPoint((300 - 131) / 2, (200 - 129) / 2));

        // The flashing: black and green in turn, five times a second.
        const auto timers = gone->findChildren<QTimer*>();
        QStringList intervals;
        for (QTimer* t : timers)
            if (t->isActive()) intervals << QString::number(t->interval());
        intervals.sort();
        QCOMPARE(intervals, QStringList({"1000", "200"}));
        const QColor green = ToQColor(0x008000);
        QColor last = message->palette().color(QPalette::WindowText);
        // Each flash tick swaps the message colour between black and green.
        for (int i = 0; i < 4; ++i) {
            gone->tmrFlashDelAlertTimer();
            const QColor now = message->palette().color(QPalette::WindowText);
            QCOMPARE(now, last == QColor(Qt::black) ? green : QColor(Qt::black));
            last = now;
        }

        // Copy Note puts the whole text on the clipboard.
        gone->findChild<QPushButton*>("btnCopyNote")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("keep me\nsafe"));

        // Another check does not restart the count.
        gone->tmrDelAlertTimer();
        // One countdown tick goes from 30 to 29.
        QCOMPARE(counter->text(), QString("29"));
        BroadcastToNotes(WM_NOTE_CHECKDELETED);
        QCOMPARE(gone->DelCount(), 29);
        // Nothing is reported while the count is still above 0. The tick at 1 shows 0, reports the
        // deletion and starts the close animation, while the other note stays open.
        while (gone->DelCount() > 1) {
            gone->tmrDelAlertTimer();
            QVERIFY(F->Controller.Deleted.isEmpty());
        }
        gone->tmrDelAlertTimer();
        QCOMPARE(counter->text(), QString("0"));
        QCOMPARE(F->Controller.Deleted, QStringList{"GONE"});
        QVERIFY(RunHideAnimation(gone));
        QVERIFY(kept->isVisible());
    }

    // A docked tab leaves hidden mode when its row is gone, so the panel fits inside the window.
    void dockedNoteComesOutToCountDown() {
        F->Options.Set_configAutoHideNote(true);
        TFmNote* n = F->Open("TAB", QRect(300, 300, 250, 160), "t", true, 2, QPoint(1904, 500));
        QVERIFY(n->IsHiddenMode());
        F->Store.DeleteNote("TAB");
        SendNoteMessage(n, WM_NOTE_CHECKDELETED);
        QVERIFY(!n->IsHiddenMode());
        QVERIFY(n->DeleteAlertPanel()->isVisible());
        QVERIFY(n->rect().contains(n->DeleteAlertPanel()->geometry()));
    }

    // OK ends the countdown at once: the deletion is reported without waiting for the count.
    void countdownClosedAtOnceWithOK() {
        SignIn();
        QPointer<TFmNote> gone = F->Open("GONE", QRect(300, 300, 250, 160));
        F->Store.DeleteNote("GONE");
        SendNoteMessage(gone, WM_NOTE_CHECKDELETED);
        gone->findChild<QPushButton*>("btnCloseDelAlert")->click();
        QCOMPARE(F->Controller.Deleted, QStringList{"GONE"});
        QVERIFY(RunHideAnimation(gone));
    }

    void countdownNeedsTheRowSurelyGone() {
        TFmNote* n = F->Open("N1", QRect(300, 300, 250, 160));
        // A preview and a note whose store cannot be read do not count down.
        TFmNote* preview = F->Open("N2", QRect(600, 300, 250, 160));
        preview->SetIsPreviewMode(true);
        F->Store.DeleteNote("N2");
        SendNoteMessage(preview, WM_NOTE_CHECKDELETED);
        QVERIFY(!preview->DeleteAlertPanel());
        // Once the store is closed, the row cannot be read, so its absence is not taken as a
        // deletion.
        F->Store.Close();
        SendNoteMessage(n, WM_NOTE_CHECKDELETED);
        QVERIFY(!n->DeleteAlertPanel());
    }

    // A stamp follows Enter only when a list style is set and the date option is on. The text
    // column is the note before Enter, with the caret at its end.
    void dateStampOnEnter_data() {
        QTest::addColumn<int>("listStyle");
        QTest::addColumn<bool>("option");
        QTest::addColumn<QString>("text"); // the caret at its end
        QTest::addColumn<QString>("after");
        QTest::newRow("bullets") << 1 << true << "first"
                                 << "first\n" + kStamp + " ";
        QTest::newRow("numbers, empty note") << 2 << true << ""
                                             << "\n" + kStamp + " ";
        QTest::newRow("no list") << 0 << true << "first"
                                 << "first\n";
        QTest::newRow("empty note, no list") << 0 << true << ""
                                             << "\n";
        QTest::newRow("after an empty line") << 0 << false << "a\n"
                                             << "a\n\n";
        QTest::newRow("option off") << 1 << false << "first"
                                    << "first\n";
    }
    void dateStampOnEnter() {
        QFETCH(int, listStyle);
        QFETCH(bool, option);
        QFETCH(QString, text);
        QFETCH(QString, after);
        F->Options.Set_configInsertDateAuto(option);
        TFmNote* n = F->Open("N1", QRect(100, 100, 300, 200), text);
        n->SetShowAsList(listStyle);
        n->mmoNote->setEnabled(true);
        // The caret is placed at the end so Enter splits after the last character.
        n->mmoNote->moveCursor(QTextCursor::End);
        QTest::keyClick(n->mmoNote, Qt::Key_Return);
        QCOMPARE(n->mmoNote->toPlainText(), after);
        // Every line keeps the exact pitch, the new one too.
        const QTextBlockFormat last = n->mmoNote->document()->lastBlock().blockFormat();
        QCOMPARE(last.lineHeight(), qreal(n->mmoNote->TextHeight() + n->mmoNote->LineSpace()));
        // Released again without typing: nothing more.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(n->mmoNote, &release);
        QCOMPARE(n->mmoNote->toPlainText(), after);
    }

    // The caret sits at the start of a line that already begins with the stamp. Enter there
    // inserts only a newline.
    void enterOnAStampedLineAddsNothing() {
        F->Options.Set_configInsertDateAuto(true);
        const QString text = "a\n" + kStamp + " b";
        TFmNote* n = F->Open("N1", QRect(100, 100, 300, 200), text);
        n->SetShowAsList(1);
        n->mmoNote->setEnabled(true);
        QTextCursor c = n->mmoNote->textCursor();
        c.setPosition(2); // the start of the stamped line
        n->mmoNote->setTextCursor(c);
        QTest::keyClick(n->mmoNote, Qt::Key_Return);
        QCOMPARE(n->mmoNote->toPlainText(), "a\n\n" + kStamp + " b");
        // Held down, Enter repeats its press but stamps once, on release.
        n->mmoNote->moveCursor(QTextCursor::End);
        QTest::keyPress(n->mmoNote, Qt::Key_Return);
        // Auto-repeat events (last argument true) add their newline on the press but no stamp. The
        // real release stamps once, adding kStamp and a space.
        QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r", true);
        QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
        QApplication::sendEvent(n->mmoNote, &repeatUp);
        QApplication::sendEvent(n->mmoNote, &repeatDown);
        QCOMPARE(n->mmoNote->toPlainText(), "a\n\n" + kStamp + " b\n\n");
        QTest::keyRelease(n->mmoNote, Qt::Key_Return);
        QCOMPARE(n->mmoNote->toPlainText(), "a\n\n" + kStamp + " b\n\n" + kStamp + " ");
        const QTextBlockFormat last = n->mmoNote->document()->lastBlock().blockFormat();
        QCOMPARE(last.lineHeight(), qreal(n->mmoNote->TextHeight() + n->mmoNote->LineSpace()));
    }

    // Forty lines make the scroll range larger than three line pitches.
    void wheelScrollsOneLinePerNotch() {
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << QString("line %1").arg(i);
        TFmNote* n = F->Open("N1", QRect(100, 100, 220, 100), lines.join('\n'));
        n->mmoNote->setEnabled(true);
        const int pitch = n->mmoNote->TextHeight() + n->mmoNote->LineSpace();
        QScrollBar* bar = n->mmoNote->verticalScrollBar();
        QVERIFY(bar->maximum() > 3 * pitch);
        auto wheel = [&](int delta) {
            QWheelEvent e(QPointF(20, 20), QPointF(120, 120), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(n->mmoNote->viewport(), &e);
            return e.isAccepted();
        };
        // A delta of 120 is one notch and scrolls exactly one pitch. -240 scrolls two more, to 3
        // pitches. Two steps of +60 add up to one notch up, back to 2 pitches.
        QVERIFY(wheel(-120)); // one notch down
        QCOMPARE(bar->value(), pitch);
        wheel(-240);
        QCOMPARE(bar->value(), 3 * pitch);
        wheel(60); // half a notch up: not yet
        QCOMPARE(bar->value(), 3 * pitch);
        wheel(60);
        QCOMPARE(bar->value(), 2 * pitch);
    }

    // Copy with no selection copies the whole text. The selection from 6 to 13 copies "beta\nga".
    void copyAndPastePlainText() {
        TFmNote* n = F->Open("N1", QRect(100, 100, 300, 200), "alpha beta\ngamma");
        n->actCopyExecute();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("alpha beta\ngamma"));
        QTextCursor c = n->mmoNote->textCursor();
        c.setPosition(6);
        c.setPosition(13, QTextCursor::KeepAnchor);
        n->mmoNote->setTextCursor(c);
        n->actCopyExecute();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("beta\nga"));
        // Pasting rich clipboard data inserts only its plain text, so the pasted word is not bold.
        auto* rich = new QMimeData;
        rich->setHtml("<b>bold</b>");
        rich->setText("bold");
        QGuiApplication::clipboard()->setMimeData(rich);
        n->mmoNote->setEnabled(true);
        n->mmoNote->moveCursor(QTextCursor::End);
        n->actPasteExecute();
        QCOMPARE(n->mmoNote->toPlainText(), QString("alpha beta\ngammabold"));
        QTextCursor last = n->mmoNote->textCursor();
        last.movePosition(QTextCursor::Left);
        QVERIFY(!last.charFormat().font().bold());
    }

    // Turning the option on shows hint 1 only when the hint option is on. Turning it off pulls the
    // note back onto the screen. A note at x 1800 with width 220 would end at 2020, so it moves to
    // 1920 - 220 = 1700. At y -30 it moves to 0, while the "off the left" row keeps y -20.
    void hideAutomatically_data() {
        QTest::addColumn<bool>("wasOn");
        QTest::addColumn<bool>("hint");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QPoint>("after");
        QTest::addColumn<bool>("hintShown");
        QTest::newRow("on, with the hint")
            << false << true << QRect(300, 300, 220, 100) << QPoint(300, 300) << true;
        QTest::newRow("on, hint declined")
            << false << false << QRect(300, 300, 220, 100) << QPoint(300, 300) << false;
        QTest::newRow("off, off the left")
            << true << true << QRect(-50, -20, 220, 100) << QPoint(0, -20) << false;
        QTest::newRow("off, off the right")
            << true << true << QRect(1800, 300, 220, 100) << QPoint(1700, 300) << false;
        QTest::newRow("off, off the top")
            << true << true << QRect(300, -30, 220, 100) << QPoint(300, 0) << false;
    }
    void hideAutomatically() {
        QFETCH(bool, wasOn);
        QFETCH(bool, hint);
        QFETCH(QRect, place);
        QFETCH(QPoint, after);
        QFETCH(bool, hintShown);
        F->Options.Set_configAutoHideNote(wasOn);
        F->Options.Set_GeneralShowHideNoteHint(hint);
        TFmNote* n = F->Open("N1", QRect(300, 300, 220, 100));
        TFmNote* other = F->Open("N2", QRect(-60, 500, 220, 100));
        // The other note, also off the left edge, must not move: only the note whose command ran
        // is pulled back.
        const QPoint otherAt = other->pos();
        n->move(place.topLeft());
        int hintId = 0;
        MsgBox::SetNextDialogHandler([&](QDialog* d) {
            if (auto* h = qobject_cast<TFmHint*>(d)) hintId = h->HintID;
            return int(QDialog::Accepted);
        });
        n->actAutoHideExecute();
        // The option flips, the menu check follows it, and config.ini holds the new value at once.
        QCOMPARE(F->Options.configAutoHideNote(), !wasOn);
        QVERIFY(Action(n, "actAutoHide")->isChecked() == !wasOn);
        QCOMPARE(hintId, hintShown ? 1 : 0);
        QCOMPARE(n->pos(), after);
        QCOMPARE(other->pos(), otherAt);
        // Saved at once.
        TNoteOptions saved;
        saved.LoadFromFile(F->Dir.filePath("config.ini"));
        QCOMPARE(saved.configAutoHideNote(), !wasOn);
    }

    // Notes are downloaded only when both a user and a password are stored; otherwise the
    // not-signed-in message is shown.
    void updateNotes_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<bool>("downloads");
        QTest::newRow("signed in") << "12"
                                   << "digest" << true;
        QTest::newRow("no password") << "12"
                                     << "" << false;
        QTest::newRow("signed out") << ""
                                    << "" << false;
    }
    void updateNotes() {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(bool, downloads);
        F->Options.SetAccount({user, "me", pass});
        TFmNote* n = F->Open("N1", QRect(100, 100, 220, 100));
        // The queued Ok is used only by the message box, so after a download it stays pending.
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        n->actUpdateNotesExecute();
        QCOMPARE(F->Controller.Downloads, downloads ? 1 : 0);
        QCOMPARE(MsgBox::PendingAnswers(), downloads ? 1 : 0);
        if (!downloads) {
            QCOMPARE(MsgBox::LastText(), QString("You have not signed in, please sign in first!"));
            QCOMPARE(MsgBox::LastTitle(), QString("Information"));
        }
    }

    // The account and feedback entries are forwarded to the controller as main-form actions, in
    // the order they were triggered.
    void accountAndFeedbackAreTheMainFormsCommands() {
        TFmNote* n = F->Open("N1", QRect(100, 100, 220, 100));
        for (const char* name : {"actLogin", "actRegister", "actMyAccount", "actFeedBack"})
            Action(n, name)->trigger();
        QCOMPARE(F->Controller.Actions,
                 QList<TMainAction>({TMainAction::Login, TMainAction::Register,
                                     TMainAction::UserInfo, TMainAction::Feedback}));
        // The update history is this note's.
        Action(n, "actUpdateHistory")->trigger();
        QCOMPARE(F->Controller.HistoryShown, QStringList{"N1"});
    }
};

PIMO_TEST_MAIN(TestNoteCommands)
#include "test_notecommands.moc"
