/*
 * Tests BroadcastToNotes, SendNoteMessage and TWorkerThread::WaitFor. TFmNote records each
 * TNoteMessage it receives and can run a per-test hook. TWorker runs a lambda on another thread so
 * that tests can broadcast from it. The checks cover which windows are reached, whether the
 * caption or the class decides, skipping the sender, payloads and deleted windows. They also check
 * that sends from a worker are handled on the UI thread before the send returns, while WaitFor
 * keeps serving them.
 */
#include "common/testmain.h"

#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/workerthread.h"

#include <QWidget>
#include <functional>

// Stands in for the note window class: only its class name and caption matter here.
class TFmNote : public QWidget {
    Q_OBJECT
public:
    TFmNote() {
        setWindowTitle(NoteWindowCaption);
        // Stops close() on WM_NOTE_CLOSE from deleting windows the tests keep on the stack; close
        // only hides them.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
    QVector<int> Received;
    std::function<void(TNoteMessage*)> OnMessage;

protected:
    // Returns true for note messages so that QWidget never sees them; all other events go to the
    // base class.
    bool event(QEvent* e) override {
        if (e->type() == TNoteMessage::EventType()) {
            auto* m = static_cast<TNoteMessage*>(e);
            Received << m->Msg;
            if (OnMessage) OnMessage(m);
            if (m->Msg == WM_NOTE_CLOSE) close();
            return true;
        }
        return QWidget::event(e);
    }
};

class TWorker : public TWorkerThread {
public:
    std::function<void()> Body;
    // Body must be set before start(), since an empty std::function throws when called.
    void run() override { Body(); }
};

class TestBroadcast : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init before each test function.
    void init() { ResetGlobals(); }

    void reachesHiddenAndVisibleNotesOnly() {
        TFmNote shown, hidden;
        shown.show();
        QWidget other;
        other.setWindowTitle("Something else");
        // hidden was never shown but still gets the message.
        BroadcastToNotes(WM_NOTE_RELOAD);
        QCOMPARE(shown.Received, QVector<int>{WM_NOTE_RELOAD});
        QCOMPARE(hidden.Received, QVector<int>{WM_NOTE_RELOAD});
    }

    void closeGoesByClassName() {
        TFmNote renamed, normal;
        renamed.setWindowTitle("renamed");
        QWidget sameCaption; // right caption, wrong class
        sameCaption.setWindowTitle(NoteWindowCaption);
        sameCaption.show();
        BroadcastToNotes(WM_NOTE_HIDE);
        QVERIFY(renamed.Received.isEmpty()); // caption decides for other messages
        BroadcastToNotes(WM_NOTE_CLOSE);
        QCOMPARE(renamed.Received, QVector<int>{WM_NOTE_CLOSE});
        // normal has the caption, so it gets both messages; renamed matched only by class for the
        // close.
        QCOMPARE(normal.Received, (QVector<int>{WM_NOTE_HIDE, WM_NOTE_CLOSE}));
        // sameCaption is not a TFmNote, so the close did not reach it.
        QVERIFY(sameCaption.isVisible());
    }

    void audioStoppedSkipsTheSender() {
        TFmNote sender, other;
        // The third argument names the sender to skip; a 0 handle skips no one.
        BroadcastToNotes(WM_NOTE_AUDIOSTOPPED, 0, WindowHandle(&sender));
        QVERIFY(sender.Received.isEmpty());
        QCOMPARE(other.Received, QVector<int>{WM_NOTE_AUDIOSTOPPED});
        BroadcastToNotes(WM_NOTE_AUDIOSTOPPED, 0, 0); // the alert window resets every note
        QCOMPARE(sender.Received, QVector<int>{WM_NOTE_AUDIOSTOPPED});
    }

    void payloadTravelsByValue() {
        TFmNote a, b;
        QVector<TFontInfo> seen;
        // The payload is checked after f's block has ended.
        a.OnMessage = b.OnMessage = [&](TNoteMessage* m) { seen << m->Payload.value<TFontInfo>(); };
        {
            TFontInfo f{"Tahoma", 12, 0, true};
            BroadcastToNotes(WM_NOTE_FONT, 0, 0, QVariant::fromValue(f));
        }
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[1].FontName, QString("Tahoma"));
        QCOMPARE(seen[1].FontSize, 12);
        QVERIFY(seen[1].FontBold);
    }

    void windowClosedMeanwhileIsSkipped() {
        // Whichever window is served first destroys the other before its turn.
        auto* a = new TFmNote;
        auto* b = new TFmNote;
        QPointer<TFmNote> pa(a), pb(b);
        a->OnMessage = [&](TNoteMessage*) { delete pb.data(); };
        b->OnMessage = [&](TNoteMessage*) { delete pa.data(); };
        BroadcastToNotes(WM_NOTE_RELOAD);
        // Exactly one window survives; which one depends on the broadcast order.
        QCOMPARE(int(!pa.isNull()) + int(!pb.isNull()), 1);
        TFmNote* survivor = pa ? pa.data() : pb.data();
        QCOMPARE(survivor->Received, QVector<int>{WM_NOTE_RELOAD});
        delete survivor;
        QPointer<QObject> gone = new QObject;
        delete gone.data();
        // A null QPointer makes SendNoteMessage return 0.
        QCOMPARE(SendNoteMessage(gone, WM_NOTE_RELOAD), qintptr(0));
    }

    void workerBroadcastReturnsAfterEveryWindow() {
        TFmNote a, b;
        std::atomic<int> handled{0};
        a.OnMessage = b.OnMessage = [&](TNoteMessage*) {
            // Handlers run on the UI thread; with the 50 ms sleep, a broadcast that returned
            // before both handlers ran would leave seenAfterSend below 2.
            QVERIFY(QThread::currentThread() == qApp->thread());
            QThread::msleep(50);
            ++handled;
        };
        TWorker w;
        int seenAfterSend = -1;
        w.Body = [&] {
            BroadcastToNotes(WM_NOTE_RELOAD);
            seenAfterSend = handled.load();
        };
        w.start();
        // The UI thread waits with WaitFor, which serves the worker's sends meanwhile.
        QVERIFY(w.WaitFor(10000));
        QCOMPARE(seenAfterSend, 2);
    }

    // Without a time-out the wait lasts until the worker is done.
    void waitWithoutTimeOut() {
        TWorker w;
        std::atomic<bool> done{false};
        w.Body = [&] {
            QThread::msleep(100);
            done = true;
        };
        w.start();
        QVERIFY(w.WaitFor());
        QVERIFY(done.load());
        QVERIFY(w.isFinished());
    }

    void handlerWaitingForItsSenderCannotDeadlock() {
        TFmNote a;
        TWorker w;
        bool waitResult = true;
        QElapsedTimer waited;
        a.OnMessage = [&](TNoteMessage*) {
            waited.start();
            // The handler runs inside the worker's send, so the worker cannot finish first; the
            // test expects a false result within 4 s, well before the 5000 ms time-out.
            waitResult = w.WaitFor(5000); // would wait forever if it blocked
        };
        w.Body = [&] { BroadcastToNotes(WM_NOTE_CHECKDELETED); };
        w.start();
        QVERIFY(w.WaitFor(10000));
        QVERIFY(!waitResult);
        QVERIFY(waited.elapsed() < 4000);
        QCOMPARE(a.Received, QVector<int>{WM_NOTE_CHECKDELETED});
    }

    void uiWaitServesTheWorkersSends() {
        // Waiting for a worker from the UI thread (as the close sequence does)
        // keeps handling the messages the worker sends meanwhile.
        TFmNote a;
        TWorker w;
        w.Body = [&] {
            for (int i = 0; i < 5; ++i)
                BroadcastToNotes(WM_NOTE_RELOAD);
        };
        w.start();
        QVERIFY(w.WaitFor(10000));
        // All five sends were handled before WaitFor returned.
        QCOMPARE(a.Received.size(), 5);
    }
};

// Expands to a main that sets up the temporary folders before QApplication is created.
PIMO_TEST_MAIN(TestBroadcast)
#include "test_broadcast.moc"
