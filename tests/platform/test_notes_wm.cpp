// Note windows under a real window manager (openbox, started by the test
// command): the states they keep, clicks and drags, close requests, "show
// desktop" and virtual desktops. Pointer input comes from xdotool, window
// manager requests from wmctrl, as a user's desktop would send them.

#include "common/testmain.h"
#include "notewin/notefixture.h"

#include "core/broadcast.h"
#include "core/messages.h"
#include "platform/platform.h"

#include "platform/x11desktop.h"

#include <QProcess>

namespace {

constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;

int Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QPoint ScreenPos(QWidget* w) {
    int x = 0, y = 0;
    return Platform::WindowScreenPos(w->winId(), &x, &y) ? QPoint(x, y) : QPoint(-99999, -99999);
}

// Counts the events of one type a window receives.
class TCounter : public QObject {
public:
    TCounter(QObject* target, QEvent::Type type) : FType(type) { target->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == FType) ++Count;
        return false;
    }

private:
    QEvent::Type FType;
};

} // namespace

// A helper's failed check ends the test too.
#define STEP(call)                                                                                 \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed()) return;                                                    \
    } while (0)

class TestNotesWm : public QObject {
    Q_OBJECT
    std::unique_ptr<TNoteFixture> F;
    std::unique_ptr<TX11Desktop> Desk;

    // The window manager has handled every request and pointer event sent
    // before now (the application's too, once it has handled its events).
    void Barrier() {
        QCoreApplication::processEvents();
        QVERIFY(Desk->WindowManagerCaughtUp());
        QCoreApplication::processEvents();
    }

    // Shown and managed by the window manager, which has finished with it.
    void WaitManaged(QWidget* w) {
        QTRY_VERIFY(Desk->IsShown(w->winId()));
        QTRY_COMPARE(Desk->Cardinal(w->winId(), "WM_STATE", 0), 1ul); // NormalState
        STEP(Barrier());
    }

    void VerifyKeptStates(QWidget* w) {
        STEP(WaitManaged(w));
        QTRY_VERIFY(Desk->States(w->winId()).contains("_NET_WM_STATE_SKIP_TASKBAR"));
        QTRY_VERIFY(Desk->States(w->winId()).contains("_NET_WM_STATE_SKIP_PAGER"));
        QTRY_COMPARE(Desk->Cardinal(w->winId(), "_NET_WM_DESKTOP", 0), kAllDesktops);
        if (Desk->Supports("_NET_WM_STATE_STICKY"))
            QTRY_VERIFY(Desk->States(w->winId()).contains("_NET_WM_STATE_STICKY"));
    }

    void Xdo(const QStringList& args) { QCOMPARE(Run("xdotool", args), 0); }

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X11 platform with a window manager (run by the test command)");
        QVERIFY(Platform::CanKeepOutOfTaskbar());
    }
    void init() {
        F = std::make_unique<TNoteFixture>();
        Desk = std::make_unique<TX11Desktop>();
        QVERIFY(Desk->IsOpen());
    }
    void cleanup() {
        F.reset();
        Desk.reset();
        Run("wmctrl", {"-k", "off"});
    }

    // Out of the taskbar and pager, and on every desktop, after every hide
    // and show, topmost change, docking, and in the hover preview.
    void statesHoldAcrossHideShowAndChanges() {
        F->Options.Set_configAutoHideNote(true);
        TFmNote* n = F->Open("N", QRect(600, 400, 220, 100));
        STEP(VerifyKeptStates(n));
        for (int i = 0; i < 3; ++i) {
            BroadcastToNotes(WM_NOTE_HIDE);
            QTRY_VERIFY(!Desk->IsShown(n->winId()));
            BroadcastToNotes(WM_NOTE_SHOW);
            STEP(VerifyKeptStates(n));
        }
        n->SetIsTopMost(1);
        STEP(VerifyKeptStates(n));
        QTRY_VERIFY(Desk->States(n->winId()).contains("_NET_WM_STATE_ABOVE"));
        n->SetIsTopMost(0);
        STEP(VerifyKeptStates(n));
        n->move(0, 400);
        QVERIFY(n->IfHideNoteWindow());
        STEP(VerifyKeptStates(n));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 405));
        QApplication::sendEvent(n, &enter);
        QVERIFY(n->Preview());
        STEP(VerifyKeptStates(n->Preview()));
    }

    // The tab comes back where it was docked or dragged to after the tray's
    // hide and show.
    void tabPlaceAfterHideAndShow() {
        F->Options.Set_configAutoHideNote(true);
        TFmNote* right = F->Open("R", QRect(1700, 300, 220, 100));
        STEP(WaitManaged(right));
        QVERIFY(right->IfHideNoteWindow());
        TFmNote* left = F->Open("L", QRect(500, 500, 220, 100), "t", true, 0, QPoint(0, 200));
        STEP(WaitManaged(left));
        STEP(Xdo({"mousemove", "8", "230", "mousedown", "1"}));
        STEP(Xdo({"mousemove", "8", "240"}));
        QTRY_VERIFY(left->IsDragging());
        STEP(Barrier()); // the window manager runs the move now
        STEP(Xdo({"mousemove", "8", "540"}));
        STEP(Xdo({"mouseup", "1"}));
        QTRY_VERIFY(!left->IsDragging());
        QCOMPARE(ScreenPos(left), QPoint(0, 500));
        BroadcastToNotes(WM_NOTE_HIDE);
        BroadcastToNotes(WM_NOTE_SHOW);
        STEP(WaitManaged(right));
        STEP(WaitManaged(left));
        QTRY_COMPARE(ScreenPos(right), QPoint(1904, 300));
        QTRY_COMPARE(ScreenPos(left), QPoint(0, 500));
    }

    // A press and release at one instant is a click: nothing is left stuck
    // to the pointer. Moving the pointer and clicking elsewhere afterwards
    // would carry a stuck note along.
    void clickStartsNoMove_data() {
        QTest::addColumn<bool>("tab");
        QTest::newRow("note") << false;
        QTest::newRow("tab") << true;
    }
    void clickStartsNoMove() {
        QFETCH(bool, tab);
        F->Options.Set_configAutoHideNote(true);
        const QRect place(600, 400, 250, 120);
        TFmNote* n =
            tab ? F->Open("T", place, "t", true, 2, QPoint(1904, 500)) : F->Open("N", place);
        STEP(WaitManaged(n));
        TCounter releases(n, QEvent::MouseButtonRelease);
        const QPoint at = n->geometry().center();
        STEP(Xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
        QTRY_COMPARE(releases.Count, 1);
        STEP(Barrier());
        STEP(Xdo({"mousemove", "100", "100"}));
        STEP(Xdo({"click", "1"}));
        STEP(Barrier());
        QVERIFY(!n->IsDragging());
        QVERIFY(!n->IsHiddenMode()); // a click on a tab restores the note
        QTRY_COMPARE(ScreenPos(n), place.topLeft());
        QCOMPARE(n->size(), place.size());
    }

    // A drag of a few pixels moves the note: the window manager moves it with
    // the pointer from the moment the pointer has travelled the drag distance.
    void dragMovesTheNote() {
        TFmNote* n = F->Open("N", QRect(600, 400, 220, 100));
        STEP(WaitManaged(n));
        STEP(Xdo({"mousemove", "700", "450", "mousedown", "1"}));
        STEP(Xdo({"mousemove", "715", "450"}));
        QTRY_VERIFY(n->IsDragging());
        STEP(Barrier()); // the window manager runs the move now
        STEP(Xdo({"mousemove", "740", "480"}));
        STEP(Xdo({"mouseup", "1"}));
        QTRY_VERIFY(!n->IsDragging());
        STEP(Barrier());
        QTRY_COMPARE(ScreenPos(n), QPoint(600 + 25, 400 + 30));
    }

    // Alt+F4 or a taskbar's close leaves the note open; the program's own
    // close still closes it.
    void closeRequestOfTheWindowManagerIsIgnored() {
        TFmNote* n = F->Open("N", QRect(600, 400, 220, 100));
        STEP(WaitManaged(n));
        QPointer<TFmNote> guard(n);
        TCounter closes(n, QEvent::Close);
        QCOMPARE(Run("wmctrl", {"-i", "-c", QString::number(n->winId())}), 0);
        QTRY_COMPARE(closes.Count, 1);
        TNoteFixture::Flush();
        QVERIFY(guard);
        QVERIFY(n->isVisible());
        QVERIFY(Desk->IsShown(n->winId()));
        SendNoteMessage(n, WM_NOTE_CLOSE);
        TNoteFixture::Flush();
        QVERIFY(!guard);
    }

    // "Show desktop": openbox hides every ordinary window until it ends (it
    // offers no way to keep one). Afterwards notes are back where they were,
    // still out of the taskbar and on every desktop, and no longer on top.
    void notesBackAfterTheShownDesktop() {
        TFmNote* plain = F->Open("P", QRect(300, 300, 220, 100));
        TFmNote* top = F->Open("T", QRect(700, 300, 220, 100));
        top->SetIsTopMost(1);
        STEP(WaitManaged(plain));
        STEP(WaitManaged(top));
        QCOMPARE(Run("wmctrl", {"-k", "on"}), 0);
        QTRY_COMPARE(Desk->Cardinal(0, "_NET_SHOWING_DESKTOP", 0), 1ul);
        QTRY_VERIFY(plain->IsShowDesktop());
        QCOMPARE(Run("wmctrl", {"-k", "off"}), 0);
        QTRY_VERIFY(!plain->IsShowDesktop());
        for (TFmNote* n : {plain, top}) {
            STEP(VerifyKeptStates(n));
            QCOMPARE(ScreenPos(n), n->pos());
        }
        QVERIFY(!Desk->States(plain->winId()).contains("_NET_WM_STATE_ABOVE"));
        QVERIFY(Desk->States(top->winId()).contains("_NET_WM_STATE_ABOVE"));
    }

    // A note is on every virtual desktop: switching desktops keeps it shown.
    void notesAreOnEveryDesktop() {
        TFmNote* n = F->Open("N", QRect(600, 400, 220, 100));
        STEP(VerifyKeptStates(n));
        QCOMPARE(Run("xdotool", {"set_desktop", "2"}), 0);
        QTRY_COMPARE(Desk->Cardinal(0, "_NET_CURRENT_DESKTOP", 99), 2ul);
        QTRY_VERIFY(Desk->IsShown(n->winId()));
        QCOMPARE(Run("xdotool", {"set_desktop", "0"}), 0);
        QTRY_COMPARE(Desk->Cardinal(0, "_NET_CURRENT_DESKTOP", 99), 0ul);
    }
};

PIMO_TEST_MAIN(TestNotesWm)
#include "test_notes_wm.moc"
