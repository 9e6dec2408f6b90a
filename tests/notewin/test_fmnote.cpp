/*
 * Tests the note window TFmNote itself: frame hit areas and sizing, the painted surface and focus
 * ring, auto height, placement on the work area, the colour menu, broadcast messages, saved state,
 * docking into edge tabs with previews, sanity of stored geometry, huge text and the shared second
 * ticker. Each slot gets a new TNoteFixture in init and opens notes through F->Open or from a
 * stored row with CreateNoteFromRow. It drives them with synthetic mouse, enter and leave events
 * or BroadcastToNotes, then checks both the window and the row read back with PimoTest::ReadRow.
 * The expected numbers assume a 1920 x 1080 desktop with a 1920 x 1040 work area.
 */
#include "common/testmain.h"

#include "common/storeread.h"
#include "notefixture.h"
#include <limits>

#include "core/broadcast.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "notewin/transrichedit.h"
#include "reminders/scheduleobject.h"

class TestFmNote : public QObject {
    Q_OBJECT
    std::unique_ptr<TNoteFixture> F;

    // Press, optionally move by moveBy, and release where the pointer ended; a null moveBy is a
    // click in place with no move event at all.
    static void Click(TFmNote* n, QPoint at, QPoint moveBy = {}) {
        QTest::mousePress(n, Qt::LeftButton, {}, at);
        if (!moveBy.isNull()) QTest::mouseMove(n, at + moveBy);
        QTest::mouseRelease(n, Qt::LeftButton, {}, at + moveBy);
    }

private slots:
    void init() { F = std::make_unique<TNoteFixture>(); }
    void cleanup() { F.reset(); }

    // The editor is inset 10 px at left, 15 at top and 10 at right and bottom: 250 - 20 = 230 wide
    // and 150 - 25 = 125 high. It starts disabled, and opacity is expected as 200/255.
    void windowBasics() {
        TFmNote* n = F->Open("N1", QRect(300, 200, 250, 150), "hello");
        QCOMPARE(n->windowTitle(), QString("Pimo Note"));
        QVERIFY(n->windowFlags().testFlag(Qt::Tool));
        QVERIFY(n->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(n->geometry(), QRect(300, 200, 250, 150));
        QCOMPARE(n->NoteText(), QString("hello"));
        QCOMPARE(n->StoredNote(), QString("hello"));
        QCOMPARE(n->windowOpacity(), 200 / 255.0);
        QCOMPARE(n->mmoNote->geometry(), QRect(10, 15, 230, 125));
        QVERIFY(!n->mmoNote->isEnabled());
    }

    // Rows sit one pixel either side of each band's boundary, so an off-by-one in either direction
    // fails a row.
    void resizeFrame_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("area");
        // Window 250 x 150: 8 px at left/top, 7 px at right/bottom.
        QTest::newRow("x=7 left") << QPoint(7, 70) << int(TFmNote::htLeft);
        QTest::newRow("x=8 inside") << QPoint(8, 70) << int(TFmNote::htClient);
        QTest::newRow("x=w-7 right") << QPoint(243, 70) << int(TFmNote::htRight);
        QTest::newRow("x=w-8 inside") << QPoint(242, 70) << int(TFmNote::htClient);
        QTest::newRow("y=7 top") << QPoint(100, 7) << int(TFmNote::htTop);
        QTest::newRow("y=h-7 bottom") << QPoint(100, 143) << int(TFmNote::htBottom);
        QTest::newRow("y=h-8 inside") << QPoint(100, 142) << int(TFmNote::htClient);
        QTest::newRow("top-left") << QPoint(2, 2) << int(TFmNote::htTopLeft);
        QTest::newRow("top-right") << QPoint(247, 2) << int(TFmNote::htTopRight);
        QTest::newRow("bottom-left") << QPoint(2, 147) << int(TFmNote::htBottomLeft);
        QTest::newRow("bottom-right") << QPoint(247, 147) << int(TFmNote::htBottomRight);
    }
    // HitTest takes window coordinates; where two bands meet, as at (2, 2), a corner code is
    // expected rather than an edge.
    void resizeFrame() {
        QFETCH(QPoint, at);
        QFETCH(int, area);
        TFmNote* n = F->Open("N1", QRect(300, 200, 250, 150));
        QCOMPARE(int(n->HitTest(at)), area);
    }

    // The minimum size is 120 x 40, so resizing to 50 x 10 clamps both sides. Dragging the right
    // edge from x 246 to -400 stops at 120 wide while x stays 300, so the left side never follows.
    void minimumSizeAndDragResize() {
        TFmNote* n = F->Open("N1", QRect(300, 200, 250, 150));
        n->resize(50, 10);
        QCOMPARE(n->size(), QSize(120, 40));
        n->resize(250, 150);
        // Dragging the right edge far to the left stops at the minimum width.
        QTest::mousePress(n, Qt::LeftButton, {}, QPoint(246, 70));
        QTest::mouseMove(n, QPoint(-400, 70));
        QTest::mouseRelease(n, Qt::LeftButton, {}, QPoint(-400, 70));
        QCOMPARE(n->width(), 120);
        QCOMPARE(n->x(), 300);
        // The top-left corner moves the top-left and keeps the other sides.
        n->setGeometry(300, 200, 250, 150);
        // The corner moves from (2, 2) to (-18, -28), that is 20 left and 30 up, so left/top
        // become 280/170 and the size grows to 270 x 180, keeping the right at 550 and the bottom
        // at 350.
        QTest::mousePress(n, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseMove(n, QPoint(-18, -28));
        QTest::mouseRelease(n, Qt::LeftButton, {}, QPoint(-18, -28));
        QCOMPARE(n->geometry(), QRect(280, 170, 270, 180));
    }

    void focusRingStep_data() {
        // The step falls as alpha rises: 8 up to 100 (0 included), 7 for 101 to 150, 6 for 151 to
        // 200, 5 above; with blending off it is 5 whatever the alpha.
        QTest::addColumn<bool>("blend");
        QTest::addColumn<int>("alpha");
        QTest::addColumn<int>("step");
        QTest::newRow("100") << true << 100 << 8;
        QTest::newRow("101") << true << 101 << 7;
        QTest::newRow("150") << true << 150 << 7;
        QTest::newRow("151") << true << 151 << 6;
        QTest::newRow("200") << true << 200 << 6;
        QTest::newRow("201") << true << 201 << 5;
        QTest::newRow("255") << true << 255 << 5;
        QTest::newRow("0") << true << 0 << 8;
        QTest::newRow("off") << false << 100 << 5;
    }
    void focusRingStep() {
        QFETCH(bool, blend);
        QFETCH(int, alpha);
        QFETCH(int, step);
        QCOMPARE(TFmNote::FocusRingStepFor(blend, alpha), step);
    }

    void surfaceColoursAndRing() {
        TFmNote* n = F->Open("N1", QRect(300, 200, 250, 150));
        n->SetBgColorIndex(3);
        // Alpha 120 is in the 101 to 150 band, hence step 7.
        n->SetAlphaBlend(true, 120); // ring step 7
        const QColor strip = ToQColor(NoteStripColors[3]);
        const TColor body = NoteBodyColors[3];
        QImage s = n->Surface();
        QCOMPARE(s.size(), QSize(250, 150));
        // y 5 is in the top strip, y 80 in the body.
        QCOMPARE(s.pixelColor(125, 5), strip);
        QCOMPARE(s.pixelColor(125, 80), ToQColor(body));
        QCOMPARE(s.pixelColor(1, 80), ToQColor(body)); // no ring while not hovered
        QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(350, 250));
        QApplication::sendEvent(n, &enter);
        QVERIFY(n->NoteState() & nsFocused);
        s = n->Surface();
        // Nine outlines from inset 1 (lightest) to inset 9 (the body colour).
        QCOMPARE(s.pixelColor(1, 80), ToQColor(LightenColor(body, 8 * 7)));
        QCOMPARE(s.pixelColor(3, 80), ToQColor(LightenColor(body, 6 * 7)));
        QCOMPARE(s.pixelColor(248, 80), ToQColor(LightenColor(body, 8 * 7)));
        QCOMPARE(s.pixelColor(125, 9), ToQColor(body));
        QCOMPARE(s.pixelColor(0, 80), ToQColor(body)); // outside the ring
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(n, &leave);
        QVERIFY(!(n->NoteState() & nsFocused));
        QCOMPARE(n->Surface().pixelColor(1, 80), ToQColor(body));
        // Rounded corners: the mask leaves out the corner pixel.
        QVERIFY(!n->mask().contains(QPoint(0, 0)));
        QVERIFY(n->mask().contains(QPoint(125, 75)));
    }

    void autoHeightFollowsTextWithinTheWorkArea() {
        TFmNote* n = F->Open("N1", QRect(300, 200, 250, 150), "one");
        n->SetIsAutoHeight(1);
        const int pitch = n->mmoNote->TextHeight() + n->mmoNote->LineSpace();
        QCOMPARE(n->height(), pitch + 25);
        n->SetNoteText("a\nb\nc");
        QCOMPARE(n->height(), 3 * pitch + 25);
        QStringList many;
        for (int i = 0; i < 300; ++i)
            many << QString::number(i);
        n->SetNoteText(many.join('\n'));
        // Three hundred lines exceed the 1040 px work area: the window is capped at 1040, moved to
        // y 0, and the editor gets 1040 - 25.
        QCOMPARE(n->height(), 1040);
        QCOMPARE(n->y(), 0);
        QCOMPARE(n->mmoNote->height(), 1040 - 25);
        // Auto height off: the text no longer moves the window.
        n->SetIsAutoHeight(0);
        n->resize(250, 150);
        n->SetNoteText("x");
        QCOMPARE(n->height(), 150);
    }

    // A note is kept 10 px inside the work area: -50 and -5 become 10; 1800 + 220 passes 1920,
    // giving 1920 - 220 - 10 = 1690; 1000 + 100 passes 1040, giving 1040 - 100 - 10 = 930.
    void pulledOntoTheWorkArea_data() {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QPoint>("shown");
        QTest::newRow("left -50") << QRect(-50, 100, 220, 100) << QPoint(10, 100);
        QTest::newRow("top -5") << QRect(100, -5, 220, 100) << QPoint(100, 10);
        QTest::newRow("sticks out right") << QRect(1800, 100, 220, 100) << QPoint(1690, 100);
        QTest::newRow("sticks out below") << QRect(100, 1000, 220, 100) << QPoint(100, 930);
        QTest::newRow("inside") << QRect(100, 100, 220, 100) << QPoint(100, 100);
    }
    void pulledOntoTheWorkArea() {
        QFETCH(QRect, stored);
        QFETCH(QPoint, shown);
        TFmNote* n = F->Open("N1", stored);
        QCOMPARE(n->pos(), shown);
    }

    void colourMenuNamesAndOnce() {
        TFmNote* en = F->Open("N1", QRect(100, 100, 220, 100));
        // Seven entries, the seventh Gray; hide and show again must not add a second set.
        QCOMPARE(en->BgColorMenu()->actions().size(), 7);
        QCOMPARE(en->BgColorMenu()->actions()[6]->text(), QString("Gray"));
        en->hide();
        en->show(); // filled the first time only
        QCOMPARE(en->BgColorMenu()->actions().size(), 7);
        F->Options.Set_configLanguage("Chinese");
        // A note opened after the language option changes shows its colour names in that language.
        TFmNote* cn = F->Open("N2", QRect(400, 100, 220, 100));
        QCOMPARE(cn->BgColorMenu()->actions()[0]->text(), QString::fromUtf8("黄色"));
        F->Options.Set_configLanguage("chinese"); // exactly "Chinese" only
        TFmNote* lower = F->Open("N3", QRect(700, 100, 220, 100));
        QCOMPARE(lower->BgColorMenu()->actions()[0]->text(), QString("Yellow"));
        // The checked list style follows the note.
        F->Store.SetAppearance("N4", TAppearanceColumn::ShowAsList, 0);
        TFmNote* listed = F->Open("N4", QRect(100, 400, 220, 100));
        listed->SetShowAsList(3);
        listed->hide();
        listed->show();
        QVERIFY(listed->ListStyleActions()[3]->isChecked());
    }

    void messages() {
        TFmNote* n = F->Open("N1", QRect(100, 100, 220, 100));
        BroadcastToNotes(WM_NOTE_HIDE);
        QVERIFY(!n->isVisible());
        BroadcastToNotes(WM_NOTE_SHOW);
        QVERIFY(n->isVisible());
        // Sync begin shows a 16 x 16 spinner 8 px from the top and 6 from the right: x = 220 - 16
        // - 6 = 198.
        BroadcastToNotes(WM_NOTE_SYNCBEGIN);
        QVERIFY(n->IsUpdatingNote());
        QVERIFY(n->SpinnerWidget()->isVisible());
        QCOMPARE(n->SpinnerWidget()->geometry(), QRect(220 - 16 - 6, 8, 16, 16));
        BroadcastToNotes(WM_NOTE_SYNCEND);
        QVERIFY(!n->IsUpdatingNote());
        QVERIFY(!n->SpinnerWidget()->isVisible());
        // Full-screen applications hide topmost notes only; closing one shows them.
        TFmNote* top = F->Open("N2", QRect(400, 100, 220, 100));
        top->SetIsTopMost(1);
        // The last argument 1 reports a full-screen application and hides only the topmost note; 0
        // shows it again even after WM_NOTE_HIDE, while the ordinary note stays hidden.
        BroadcastToNotes(WM_NOTE_APPBAR, ABN_FULLSCREENAPP, 1);
        QVERIFY(!top->isVisible());
        QVERIFY(n->isVisible());
        BroadcastToNotes(WM_NOTE_HIDE);
        BroadcastToNotes(WM_NOTE_APPBAR, ABN_FULLSCREENAPP, 0);
        QVERIFY(top->isVisible()); // shown even though hidden for another reason
        QVERIFY(!n->isVisible());
        // The note's Exit closes the main form, which ends the program.
        n->actCloseExecute();
        QCOMPARE(F->Controller.Closes, 1);
        // A QPointer follows n so its deletion after WM_NOTE_CLOSE and Flush can be checked
        // without touching a dangling pointer.
        QPointer<TFmNote> guard(n);
        BroadcastToNotes(WM_NOTE_CLOSE);
        TNoteFixture::Flush();
        QVERIFY(!guard);
    }

    void saveStateWritesPlaceLookAndFont() {
        TFmNote* n = F->Open("N1", QRect(100, 100, 220, 100));
        // Marked committed first, so the check that commited is still 1 after the save means
        // something.
        F->Store.MarkCommitted({"N1"});
        n->setGeometry(150, 160, 300, 200);
        n->SetAlphaBlend(true, 90);
        n->SetEditorFont("DejaVu Serif", 14, 0x0000FF, true);
        SendNoteMessage(n, WM_NOTE_SAVESTATE);
        TNoteRow row = *PimoTest::ReadRow(F->Store, "N1");
        QCOMPARE(QRect(row.form_x, row.form_y, row.form_w, row.form_h), QRect(150, 160, 300, 200));
        QCOMPARE(row.form_trans, 90);
        QCOMPARE(row.fontname, QString("DejaVu Serif"));
        QCOMPARE(row.fontsize, 14);
        QCOMPARE(row.fontcolor, 0x0000FF);
        QCOMPARE(row.fontbold, 1);
        QCOMPARE(row.commited, 1); // the state alone is not an upload
    }

    void docking_data() {
        // Edges are numbered 0 left, 1 top, 2 right, with -1 for no docking. A note touching x 0
        // or y 0 or the right side docks; the tab is 16 x 60 on a side edge and 60 x 16 on top, at
        // 1920 - 16 = 1904 on the right. A note wider than the screen touches both sides and docks
        // right; at (1, 1) it touches nothing and stays.
        QTest::addColumn<QRect>("dropped");
        QTest::addColumn<int>("edge");
        QTest::addColumn<QRect>("tab");
        QTest::newRow("left 0") << QRect(0, 300, 220, 100) << 0 << QRect(0, 300, 16, 60);
        QTest::newRow("top 0") << QRect(1, 0, 220, 100) << 1 << QRect(1, 0, 60, 16);
        QTest::newRow("right edge") << QRect(1700, 300, 220, 100) << 2 << QRect(1904, 300, 16, 60);
        QTest::newRow("wider than screen: right wins")
            << QRect(-10, 300, 2000, 100) << 2 << QRect(1904, 300, 16, 60);
        QTest::newRow("left 1 top 1: stays")
            << QRect(1, 1, 220, 100) << -1 << QRect(1, 1, 220, 100);
    }
    void docking() {
        QFETCH(QRect, dropped);
        QFETCH(int, edge);
        QFETCH(QRect, tab);
        F->Options.Set_configAutoHideNote(true);
        TFmNote* n = F->Open("N1", QRect(500, 500, 220, 100));
        // Dragged there with the mouse (the note follows the mouse headless).
        n->setGeometry(dropped.translated(-30, -20));
        Click(n, QPoint(50, 50), QPoint(30, 20));
        QCOMPARE(n->IsHiddenMode(), edge >= 0);
        QCOMPARE(n->geometry(), tab);
        TNoteRow row = *PimoTest::ReadRow(F->Store, "N1");
        if (edge >= 0) {
            QCOMPARE(n->HiddenPos(), edge);
            QCOMPARE(row.ishiddenmode, 1);
            QCOMPARE(row.hiddenpos, edge);
            QCOMPARE(QPoint(row.hiddenposx, row.hiddenposy), tab.topLeft());
            QCOMPARE(QRect(row.form_x, row.form_y, row.form_w, row.form_h),
                     QRect(500, 500, 220, 100)); // the normal place stays
            // Square against its edge, rounded on its free sides.
            const QRect shape(QPoint(1, 1), QPoint(tab.width() - 1, tab.height() - 1));
            const QPoint corners[] = {shape.topLeft(), shape.topRight(), shape.bottomLeft(),
                                      shape.bottomRight()};
            // Rows follow the edge numbers, columns the corner order top-left, top-right,
            // bottom-left, bottom-right; true means the corner pixel is inside the mask, squared
            // against the edge.
            const bool againstEdge[3][4] = {{true, false, true, false},  // left
                                            {true, true, false, false},  // top
                                            {false, true, false, true}}; // right
            for (int c = 0; c < 4; ++c)
                QVERIFY2(n->mask().contains(corners[c]) == againstEdge[edge][c],
                         qPrintable(QString("corner %1").arg(c)));
        } else {
            QCOMPARE(QRect(row.form_x, row.form_y, row.form_w, row.form_h), tab); // saved
        }
    }

    // A press and release without the pointer travelling the drag distance is
    // a click: nothing moves, docks or is saved; on a tab it restores the note.
    void clickIsNoDrag() {
        F->Options.Set_configAutoHideNote(true);
        TFmNote* n = F->Open("N1", QRect(0, 300, 220, 100)); // touching the left edge
        // One pixel below startDragDistance: a move of slack is a click, so the note at x 0
        // neither moves nor docks.
        const int slack = QApplication::startDragDistance() - 1;
        Click(n, QPoint(50, 50), QPoint(slack, 0));
        QCOMPARE(n->geometry(), QRect(0, 300, 220, 100));
        QVERIFY(!n->IsHiddenMode());
        // The drag distance reached: the note follows from the first pixel.
        Click(n, QPoint(50, 50), QPoint(-slack - 1, 0));
        QVERIFY(n->IsHiddenMode());
        // Opened as a right-edge tab at (1904, 500); a move short of the drag distance is a click
        // and restores its 250 x 120 rect.
        TFmNote* tab = F->Open("N2", QRect(400, 300, 250, 120), "t", true, 2, QPoint(1904, 500));
        Click(tab, QPoint(5, 5), QPoint(0, slack));
        QVERIFY(!tab->IsHiddenMode());
        QCOMPARE(tab->geometry(), QRect(400, 300, 250, 120));
    }

    // Hiding and showing (the tray's Show Desktop Notes) puts a tab back where
    // it was docked or last dragged to.
    void tabPlaceKeptAcrossHideAndShow() {
        F->Options.Set_configAutoHideNote(true);
        TFmNote* right = F->Open("R", QRect(1650, 300, 220, 100));
        // 1650 + 220 + 60 = 1930 passes 1920, so the note docks right and its tab sits at x 1904.
        Click(right, QPoint(50, 50), QPoint(60, 0)); // docked at the right edge
        QCOMPARE(right->pos(), QPoint(1904, 300));
        TFmNote* left = F->Open("L", QRect(500, 500, 220, 100), "t", true, 0, QPoint(0, 200));
        Click(left, QPoint(5, 5), QPoint(0, 300)); // the tab slides down its edge
        QCOMPARE(left->pos(), QPoint(0, 500));
        BroadcastToNotes(WM_NOTE_HIDE);
        BroadcastToNotes(WM_NOTE_SHOW);
        QCOMPARE(right->geometry(), QRect(1904, 300, 16, 60));
        QCOMPARE(left->geometry(), QRect(0, 500, 16, 60));
    }

    // Without the auto-hide option, a 500 px drag to the left brings the note to x 0 without
    // docking, and the stored form_x stays 500.
    void optionOffNeitherDocksNorSaves() {
        TFmNote* n = F->Open("N1", QRect(500, 500, 220, 100));
        QTest::mousePress(n, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseMove(n, QPoint(-450, 50));
        QTest::mouseRelease(n, Qt::LeftButton, {}, QPoint(-450, 50));
        QCOMPARE(n->x(), 0);
        QVERIFY(!n->IsHiddenMode());
        QCOMPARE(PimoTest::ReadRow(F->Store, "N1")->form_x, 500);
    }

    void tabSnapsBackToItsEdge_data() {
        // A dragged tab keeps only the coordinate along its edge: left and right tabs keep x at 0
        // or 1904 and take the new y; a top tab keeps y 0 and takes the new x.
        QTest::addColumn<int>("edge");
        QTest::addColumn<QPoint>("tab");
        QTest::addColumn<QPoint>("dragTo");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("left") << 0 << QPoint(0, 300) << QPoint(200, 400) << QPoint(0, 400);
        QTest::newRow("right") << 2 << QPoint(1904, 300) << QPoint(1500, 250) << QPoint(1904, 250);
        QTest::newRow("top") << 1 << QPoint(300, 0) << QPoint(500, 200) << QPoint(500, 0);
    }
    void tabSnapsBackToItsEdge() {
        QFETCH(int, edge);
        QFETCH(QPoint, tab);
        QFETCH(QPoint, dragTo);
        QFETCH(QPoint, expected);
        F->Options.Set_configAutoHideNote(true);
        TFmNote* n = F->Open("N1", QRect(500, 500, 220, 100), "t", true, edge, tab);
        QVERIFY(n->IsHiddenMode());
        QCOMPARE(n->pos(), tab);
        const QSize tabSize = edge == 1 ? QSize(60, 16) : QSize(16, 60);
        QCOMPARE(n->size(), tabSize);
        // The move is dragTo - tab because the press is at (5, 5) inside the tab; the snapped
        // place is also stored as hiddenposx and hiddenposy.
        Click(n, QPoint(5, 5), dragTo - tab);
        QCOMPARE(n->pos(), expected);
        QVERIFY(n->IsHiddenMode());
        TNoteRow row = *PimoTest::ReadRow(F->Store, "N1");
        QCOMPARE(QPoint(row.hiddenposx, row.hiddenposy), expected);
    }

    void clickRestoresAtTheSavedPlace_data() {
        // A restored note is at least 220 wide, one at (0, 0) comes back at (1, 1), and one
        // sticking out right is pulled back so its right edge is 1919: 1920 - 400 - 1 = 1519.
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("restored");
        QTest::newRow("narrow comes back 220")
            << QRect(300, 200, 150, 100) << QRect(300, 200, 220, 100);
        QTest::newRow("left 0 comes back 1") << QRect(0, 0, 250, 120) << QRect(1, 1, 250, 120);
        QTest::newRow("pulled in from the right")
            << QRect(1700, 300, 400, 120) << QRect(1519, 300, 400, 120);
    }
    void clickRestoresAtTheSavedPlace() {
        QFETCH(QRect, saved);
        QFETCH(QRect, restored);
        F->Options.Set_configAutoHideNote(true);
        TFmNote* n = F->Open("N1", saved, "t", true, 0, QPoint(0, 300));
        // The stored rect is set to saved as well, as the place the click restores to.
        F->Store.SetRect("N1", saved.x(), saved.y(), saved.width(), saved.height());
        Click(n, QPoint(5, 5));
        QVERIFY(!n->IsHiddenMode());
        QCOMPARE(n->geometry(), restored);
        TNoteRow row = *PimoTest::ReadRow(F->Store, "N1");
        QCOMPARE(row.ishiddenmode, 0);
        QCOMPARE(row.hiddenpos, 0);
        // The mask must cover the restored window's centre, so the tab's small mask is not left in
        // place.
        QVERIFY(n->mask().contains(QPoint(restored.width() / 2, restored.height() / 2)));
    }

    void restoreWithoutRowDoesNotCrash() {
        F->Options.Set_configAutoHideNote(true);
        TFmNote* n = F->Open("N1", QRect(300, 200, 250, 120), "t", true, 2, QPoint(1904, 500));
        // With the row deleted, FormClick must still leave hidden mode, keeping the tab's place
        // with a 220 x 100 size.
        F->Store.DeleteNote("N1");
        n->FormClick();
        QVERIFY(!n->IsHiddenMode());
        QCOMPARE(n->geometry(), QRect(1904, 500, 220, 100));
    }

    void previewBesideTheTab() {
        F->Options.Set_configAutoHideNote(true);
        QStringList lines;
        for (int i = 0; i < 10; ++i)
            lines << "line " + QString::number(i);
        TFmNote* n =
            F->Open("N1", QRect(300, 200, 150, 100), lines.join('\n'), true, 0, QPoint(0, 1000));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 1005));
        QApplication::sendEvent(n, &enter);
        TFmNote* p = n->Preview();
        QVERIFY(p);
        QVERIFY(p->IsPreviewMode());
        QVERIFY(p->isVisible());
        QVERIFY(!p->ScheduleTimerEnabled());
        QCOMPARE(p->width(), 220); // saved 150, at least 220
        // The preview stands at x 18 beside the left tab, and since its height exceeds 100,
        // starting at y 1000 would end below the work area.
        QCOMPARE(p->x(), 18);
        // Near the bottom it walked up until its bottom is above the work area's.
        QCOMPARE(p->y() + p->height(), 1040 - 1);
        QCOMPARE(p->NoteText(), n->NoteText());
        QVERIFY(p->height() > 100); // its height follows its text
        // Leave closes the preview; after Flush the guard sees its deletion and the tab's Preview
        // pointer is cleared.
        QPointer<TFmNote> guard(p);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(n, &leave);
        TNoteFixture::Flush();
        QVERIFY(!guard);
        QVERIFY(!n->Preview());
    }

    void previewAtTheOtherEdges() {
        F->Options.Set_configAutoHideNote(true);
        TFmNote* right = F->Open("R", QRect(300, 200, 300, 100), "r", true, 2, QPoint(1904, 100));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(1909, 105));
        QApplication::sendEvent(right, &enter);
        // Beside a right tab the preview stands 18 px from the edge: 1920 - 300 - 18 = 1602, at
        // the tab's y. Under a top tab it is 18 px down and, as 1800 + 300 passes 1920, pulled
        // left to 1920 - 300 - 1 = 1619.
        QCOMPARE(right->Preview()->pos(), QPoint(1920 - 300 - 18, 100));
        TFmNote* top = F->Open("T", QRect(300, 200, 300, 100), "t", true, 1, QPoint(1800, 0));
        QApplication::sendEvent(top, &enter);
        QCOMPARE(top->Preview()->pos(), QPoint(1920 - 300 - 1, 18));
    }

    void showDesktopWatcher() {
        TFmNote* n = F->Open("N1", QRect(300, 200, 220, 100));
        TFmNote* top = F->Open("N2", QRect(600, 200, 220, 100));
        top->SetIsTopMost(1);
        // Show-desktop mode makes an ordinary note stay on top, and leaving the mode takes the
        // flag off again; a note already hidden is not shown by it.
        n->DesktopStateChanged(true);
        QVERIFY(n->IsShowDesktop());
        QVERIFY(n->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(n->isVisible());
        top->DesktopStateChanged(true);
        QVERIFY(!top->IsShowDesktop()); // topmost notes are left alone
        n->DesktopStateChanged(false);
        QVERIFY(!n->IsShowDesktop());
        QVERIFY(!n->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(n->isVisible());
        // A note hidden from the tray stays hidden.
        n->hide();
        n->DesktopStateChanged(true);
        QVERIFY(!n->isVisible());
    }

    // Sizes and places out of all range, from a damaged or hostile store: the
    // window is made sane before anything is drawn, and the row is stored
    // back sane.
    void insaneGeometryIsMadeSane_data() {
        QTest::addColumn<QList<int>>("stored"); // x, y, w, h as the row holds them
        QTest::addColumn<QRect>("shown");
        // The extremes of int are used so that any x + w or y + h on the raw values would
        // overflow.
        const int big = std::numeric_limits<int>::max();
        const int small = std::numeric_limits<int>::min();
        // At most the desktop's size; shown, as any note, pulled onto the
        // work area (1920 x 1040 here) from its right and bottom.
        QTest::newRow("8000 square")
            << QList<int>{100, 100, 8000, 8000} << QRect(-10, -50, 1920, 1080);
        QTest::newRow("int max size")
            << QList<int>{100, 100, big, big} << QRect(-10, -50, 1920, 1080);
        QTest::newRow("int max place")
            << QList<int>{big, big, 220, 100} << QRect(1700, 930, 220, 100);
        // int min is brought to (0, 0), whereas -50 is stored as is and only pulled to 10 when
        // shown.
        QTest::newRow("int min place")
            << QList<int>{small, small, 220, 100} << QRect(0, 0, 220, 100);
        // Non-positive sizes fall back to the 120 x 40 minimum.
        QTest::newRow("negative size")
            << QList<int>{300, 300, -5, small} << QRect(300, 300, 120, 40);
        QTest::newRow("far off to the right")
            << QList<int>{5000, 300, 220, 100} << QRect(1700, 300, 220, 100);
        QTest::newRow("partly off stays")
            << QList<int>{-50, 300, 220, 100} << QRect(10, 300, 220, 100); // pulled on when shown
    }
    // The window must be sane and drawable with a surface no larger than the desktop, and the row
    // written back must equal what Screen::SaneNoteRect returns for the raw values.
    void insaneGeometryIsMadeSane() {
        QFETCH(QList<int>, stored);
        QFETCH(QRect, shown);
        F->Store.InsertNewNote("N1", 0, 0, QDateTime::currentDateTime());
        // A QRect would overflow computing its corners: plain values.
        QVERIFY(F->Store.SetRect("N1", stored[0], stored[1], stored[2], stored[3]));
        TFmNote* n = CreateNoteFromRow(*PimoTest::ReadRow(F->Store, "N1"), true, true);
        QCOMPARE(n->geometry(), shown);
        QVERIFY(!n->Surface().isNull());
        QVERIFY(n->Surface().width() <= 1920 && n->Surface().height() <= 1080);
        const TNoteRow row = *PimoTest::ReadRow(F->Store, "N1");
        const QRect sane = Screen::SaneNoteRect(stored[0], stored[1], stored[2], stored[3]);
        QCOMPARE(QRect(row.form_x, row.form_y, row.form_w, row.form_h), sane);
    }

    void insaneTabPlaceIsMadeSane() {
        F->Options.Set_configAutoHideNote(true);
        F->Store.InsertNewNote("T", 0, 0, QDateTime::currentDateTime());
        // A right tab stored at (int max, int min): the window lands at (1904, 0) with tab size,
        // and the stored tab place becomes (1919, 0), the last pixel column rather than the tab's
        // left.
        QVERIFY(F->Store.SetEdgeTab("T", true, 2, std::numeric_limits<int>::max(),
                                    std::numeric_limits<int>::min()));
        TFmNote* n = CreateNoteFromRow(*PimoTest::ReadRow(F->Store, "T"), true, true);
        QVERIFY(n->IsHiddenMode());
        QCOMPARE(n->geometry(), QRect(1904, 0, 16, 60));
        const TNoteRow row = *PimoTest::ReadRow(F->Store, "T");
        QCOMPARE(QPoint(row.hiddenposx, row.hiddenposy), QPoint(1919, 0));
    }

    // A note of a megabyte shows what fits and keeps the whole text.
    void hugeTextIsShownCut() {
        // One mebibyte of w: the editor shows ShownTextLimit characters plus a trailing ellipsis,
        // while NoteText and StoredNote keep all of it; setting short text clears the cut flag.
        const QString word(1024 * 1024, QLatin1Char('w'));
        TFmNote* n = F->Open("BIG", QRect(100, 100, 220, 100), word);
        QVERIFY(n->IsTextCut());
        QCOMPARE(n->NoteText(), word);
        QCOMPARE(n->StoredNote(), word);
        const QString shown = n->mmoNote->toPlainText();
        QCOMPARE(shown.size(), TFmNote::ShownTextLimit() + 1);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        n->SetNoteText("short");
        QVERIFY(!n->IsTextCut());
        QCOMPARE(n->NoteText(), QString("short"));
    }

    void tickerChecksNotesWithReminders() {
        TFmNote* a = F->Open("A", QRect(100, 100, 220, 100));
        TFmNote* b = F->Open("B", QRect(400, 100, 220, 100));
        TFmNote* idle = F->Open("C", QRect(700, 100, 220, 100));
        // Notes without a reminder are not visited, and nothing wakes up each second.
        QCOMPARE(SecondTicker.Count(), 0);
        QVERIFY(!SecondTicker.Active());
        QStringList fired;
        // Both notes get an hourly reminder at minute 0 with the clock at 09:59:59; OnTimeToGo is
        // replaced to record each firing, and idle's handler fails the test if ever called.
        Clock::SetNow(QDateTime(QDate(2026, 3, 1), QTime(9, 59, 59)));
        for (TFmNote* n : {a, b}) {
            n->SetReminder(stEveryHour, "00:00", "", "");
            n->SchObj->OnTimeToGo = [&fired, n](QObject*) { fired << n->NoteId; };
        }
        idle->SchObj->OnTimeToGo = [](QObject*) { QFAIL("a note without reminder was checked"); };
        QVERIFY(a->ReminderArmed() && b->ReminderArmed() && !idle->ReminderArmed());
        QVERIFY(SecondTicker.Active());
        // One tick: each note's check and each reminder's own timer, once.
        Clock::SetNow(QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0)));
        SecondTicker.Tick();
        // Both fire once, A before B.
        QCOMPARE(fired, (QStringList{"A", "B"}));
        // A note closed by another's reminder during the same tick is skipped safely.
        a->SchObj->OnTimeToGo = [&](QObject*) { delete b; };
        Clock::SetNow(QDateTime(QDate(2026, 3, 1), QTime(11, 0, 0)));
        SecondTicker.Tick();
        QVERIFY(a->ReminderArmed());
        // stNone disarms A; with B deleted and A cleared, the ticker has no subscribers left.
        a->SetReminder(stNone, "", "", "");
        QVERIFY(!a->ReminderArmed());
        // The reminders' own timers ended when they fired: nothing is left to tick.
        QCOMPARE(SecondTicker.Count(), 0);
        QVERIFY(!SecondTicker.Active());
        // Reset here as well because cleanup in this class does not clear the fixed clock.
        Clock::SetNow(QDateTime());
    }
};

// Runs the slots of TestFmNote; the .moc include supplies the Q_OBJECT code for the class defined
// in this file.
PIMO_TEST_MAIN(TestFmNote)
#include "test_fmnote.moc"
