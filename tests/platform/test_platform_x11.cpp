// The desktop services of the platform layer against a real X server (the
// test command starts one). Root-window properties stand in for a window
// manager: we set them as one would.

#include "common/testmain.h"

#include "core/globals.h"
#include "notewin/notefixture.h"

#include "platform/platform.h"

#include "platform/x11desktop.h"

class TestPlatformX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X11 platform (run by the test command under Xvfb)");
    }

    void desktopStateIsHeardWithoutPolling() {
        TX11Desktop desk;
        QVERIFY(desk.IsOpen());
        int changes = 0;
        QVERIFY(Platform::WatchDesktopState([&] { ++changes; }));
        QTRY_VERIFY(changes >= 1); // the first look at the active window
        const int before = changes;
        QVERIFY(!Platform::IsDesktopInFront());
        desk.SetShowingDesktop(true);
        QTRY_VERIFY(changes > before);
        QVERIFY(Platform::IsDesktopInFront());
        desk.SetShowingDesktop(false);
        QTRY_VERIFY(!Platform::IsDesktopInFront());

        // Full screen is read from the active window, which is watched too.
        QWidget app;
        app.resize(200, 100);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const unsigned long w = app.winId();
        desk.SetActiveWindow(w);
        QTRY_VERIFY(!Platform::IsFullScreenAppActive());
        const int beforeFull = changes;
        desk.SetFullScreen(w, true);
        QTRY_VERIFY(changes > beforeFull);
        QVERIFY(Platform::IsFullScreenAppActive());
        desk.SetFullScreen(w, false);
        QTRY_VERIFY(!Platform::IsFullScreenAppActive());
        desk.SetActiveWindow(0);
        Platform::WatchDesktopState([] {});
    }

    void notesFollowTheDesktop() {
        TNoteFixture f;
        TX11Desktop desk;
        TFmNote* plain = f.Open("P", QRect(100, 100, 220, 100));
        TFmNote* top = f.Open("T", QRect(400, 100, 220, 100));
        top->SetIsTopMost(1);
        QVERIFY(QTest::qWaitForWindowExposed(plain));
        // Kept out of the taskbar by the hint, not by being a tool window.
        QVERIFY(!plain->windowFlags().testFlag(Qt::Tool));
        QVERIFY(desk.States(plain->winId()).contains("_NET_WM_STATE_SKIP_TASKBAR"));
        // Show desktop: the plain note goes on top; leaving it puts it back.
        desk.SetShowingDesktop(true);
        QTRY_VERIFY(plain->IsShowDesktop());
        QVERIFY(plain->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!top->IsShowDesktop());
        desk.SetShowingDesktop(false);
        QTRY_VERIFY(!plain->IsShowDesktop());
        QVERIFY(!plain->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // A full-screen application hides the topmost note until it ends.
        QWidget app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        desk.SetActiveWindow(app.winId());
        desk.SetFullScreen(app.winId(), true);
        QTRY_VERIFY(!top->isVisible());
        QVERIFY(plain->isVisible());
        desk.SetFullScreen(app.winId(), false);
        QTRY_VERIFY(top->isVisible());
        desk.SetActiveWindow(0);
        QVERIFY(!SecondTicker.Active()); // none of this needed a timer
    }

    void windowPlaceAndButtons() {
        QWidget w;
        w.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        w.setGeometry(300, 200, 120, 80);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        int x = 0, y = 0;
        QVERIFY(Platform::WindowScreenPos(w.winId(), &x, &y));
        QCOMPARE(QPoint(x, y), QPoint(300, 200));
        QVERIFY(!Platform::MouseButtonDown(true));
        QVERIFY(Platform::TickCount() > 0);
    }
};

PIMO_TEST_MAIN(TestPlatformX11)
#include "test_platform_x11.moc"
