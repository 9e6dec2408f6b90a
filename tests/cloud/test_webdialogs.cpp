// The page windows: the real page window program opens what the note program
// asks, a recording server sees the requests, and every process of the
// window is gone once it closes.

#include "accountfixture.h"
#include "common/serverprocess.h"
#include "common/testmain.h"
#include "testhttpserver.h"

#include "cloud/fmqrcodedl.h"
#include "cloud/fmupdatehistory.h"
#include "cloud/servicerequests.h"

#include <QDir>
#include <QSignalSpy>
#include <csignal>

using namespace AccountTest;

namespace {

// The process and all processes it started, from /proc.
QList<qint64> ProcessTree(qint64 root) {
    // /proc is rescanned until a pass adds nothing. A grandchild listed before its parent joins
    // the tree is then caught on the next pass. For example, root 100 finds 101 on the first pass
    // and 101's child on the second.
    QList<qint64> tree{root};
    bool grew = true;
    while (grew) {
        grew = false;
        const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& e : entries) {
            bool ok = false;
            const qint64 pid = e.toLongLong(&ok);
            if (!ok || tree.contains(pid)) continue;
            QFile stat("/proc/" + e + "/stat");
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray s = stat.readAll();
            // The command name in parentheses may itself contain spaces or ')', so parsing starts
            // after the last ')'. The +2 skips ") ", leaving the state first and the parent pid
            // second.
            const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && tree.contains(fields[1].toLongLong())) {
                tree << pid;
                grew = true;
            }
        }
    }
    return tree;
}

bool Alive(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray s = stat.readAll();
    // A zombie (state Z) has already exited and only waits to be reaped, so it counts as gone. So
    // does a pid whose /proc entry no longer exists.
    return s.mid(s.lastIndexOf(')') + 2, 1) != "Z";
}

bool AllGone(const QList<qint64>& pids) {
    for (qint64 p : pids)
        if (Alive(p)) return false;
    return true;
}

} // namespace

// FOdd is started once for the whole test object, so its requests pile up across tests. Each test
// therefore compares counts or looks only at the last request.
class TestWebDialogs : public QObject {
    Q_OBJECT
    TTestHttpServer FOdd;
    std::unique_ptr<TNoteFixture> F;

    // Only the note site is set; the other addresses keep their defaults.
    void UseSite(const QString& site) {
        TAddresses a;
        a.NoteSite = site;
        F->Options.SetService(Settings(a));
    }

    // What the windows asked for, without the browser's own icon requests,
    // which come whenever it pleases.
    QList<TReceivedRequest> PageRequests() const {
        QList<TReceivedRequest> pages;
        for (const TReceivedRequest& r : FOdd.Requests())
            if (!r.Target.startsWith("/favicon.ico")) pages << r;
        return pages;
    }

    // Waits for the window's next page; false when it did not load.
    static bool WaitLoaded(TWebDialog* dlg) {
        QSignalSpy loaded(dlg, &TWebDialog::Loaded);
        // wait returns false after 60 seconds without a signal. Otherwise the first argument of
        // the most recent Loaded tells whether the page loaded.
        return loaded.wait(60000) && loaded.last().at(0).toBool();
    }

private slots:
    void initTestCase() {
        QVERIFY(FOdd.StartPlain());
        FOdd.Route("/update_his.php",
                   TServerBehaviour::Reply("<html><body><p>history</p></body></html>"));
        FOdd.Route("/qrcode_dl.php",
                   TServerBehaviour::Reply("<html><body><p>phone</p></body></html>"));
    }
    void init() {
        F = std::make_unique<TNoteFixture>();
        // AppPath must end in '/' and point at the built binaries so the page window program is
        // found. missingProgramIsReported points it elsewhere.
        AppPath = QStringLiteral(PIMO_BIN_DIR) + "/";
    }
    void cleanup() {
        F.reset();
        AppPath.clear();
    }

    void historyGetsTheNoteIdAndTheDigest() {
        UseSite(FOdd.BaseUrl());
        const QString password = "my secret password";
        F->Options.SetAccount({"42", "alice@example.org", PasswordDigest(password)});
        auto* note = new QWidget;
        note->show();
        QPointer<TFmUpdateHistory> dlg = new TFmUpdateHistory(note);
        dlg->NoteID = "N-42";
        // Counting the requests beforehand ensures exactly one new request came from this window.
        const int before = PageRequests().size();
        dlg->show();
        QVERIFY(dlg->IsOpen());
        QVERIFY(WaitLoaded(dlg));

        QCOMPARE(PageRequests().size(), before + 1);
        const TReceivedRequest r = PageRequests().last();
        QCOMPARE(r.Method, QByteArray("POST"));
        QCOMPARE(r.Target, QByteArray("/update_his.php"));
        QCOMPARE(r.Header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(r.Body,
                 "userid=42&userpass=" + PasswordDigest(password).toLatin1() + "&noteid=N-42");
        QVERIFY(!r.Body.contains("secret"));

        // The window belongs to its note: with the note, it and all its
        // processes go.
        const QList<qint64> tree = ProcessTree(dlg->HelperProcessId());
        // The tree must hold more than the helper process alone.
        QVERIFY2(tree.size() > 1, "the browser runs in processes of its own");
        delete note;
        // Deleting the parent note deletes the dialog immediately, as its Qt child.
        QVERIFY(dlg.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(AllGone(tree), 20000);
    }

    void phonePageWhenSignedOut() {
        UseSite(FOdd.BaseUrl());
        QPointer<TFmQrcodeDl> dlg = new TFmQrcodeDl(&F->Controller);
        QSignalSpy closed(dlg.data(), &TWebDialog::Closed);
        dlg->show();
        QVERIFY(WaitLoaded(dlg));
        QCOMPARE(PageRequests().last().Method, QByteArray("GET"));
        // When signed out, the userid parameter is still sent, with an empty value.
        QCOMPARE(PageRequests().last().Target, QByteArray("/qrcode_dl.php?userid="));

        // Shown again, it opens the page again, with the account of now.
        F->Options.SetAccount({"12345", "bob@example.org", PasswordDigest("x")});
        dlg->show();
        QVERIFY(WaitLoaded(dlg));
        QCOMPARE(PageRequests().last().Target, QByteArray("/qrcode_dl.php?userid=12345"));

        const QList<qint64> tree = ProcessTree(dlg->HelperProcessId());
        dlg->close();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 20000);
        TNoteFixture::Flush();
        QVERIFY(dlg.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(AllGone(tree), 20000);
    }

    void referenceServicePages() {
        TServerProcess service;
        QVERIFY2(service.IsRunning(), qPrintable(service.ErrorText()));
        const QString id = service.RunCommand(
            {"add-account", "--email", "carol@example.org", "--password", "carolpass"});
        UseSite(service.NoteSiteUrl());
        // The id printed by add-account is trimmed of surrounding whitespace before use.
        F->Options.SetAccount({id.trimmed(), "carol@example.org", PasswordDigest("carolpass")});
        auto* note = new QWidget;
        auto* history = new TFmUpdateHistory(note);
        // A note that does not exist in the service must still give a page that loads.
        history->NoteID = "no-such-note";
        history->show();
        QVERIFY(WaitLoaded(history));
        auto* phone = new TFmQrcodeDl(note);
        phone->show();
        QVERIFY(WaitLoaded(phone));
        // Deleting the note takes both windows with it.
        delete note;
    }

    void windowGoneObjectGone() {
        UseSite(FOdd.BaseUrl());
        QPointer<TFmQrcodeDl> dlg = new TFmQrcodeDl(&F->Controller);
        QSignalSpy closed(dlg.data(), &TWebDialog::Closed);
        dlg->show();
        QVERIFY(WaitLoaded(dlg));
        // The window's program ends (as when the user closes the window).
        ::kill(pid_t(dlg->HelperProcessId()), SIGTERM);
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 20000);
        TNoteFixture::Flush();
        QVERIFY(dlg.isNull());
        QCOMPARE(MsgBox::LastText(), QString()); // nothing to report
    }

    void missingProgramIsReported() {
        QTemporaryDir empty;
        // The program directory is empty, so the page window program cannot be found. The error
        // text must begin with that path.
        AppPath = empty.path() + "/";
        UseSite(FOdd.BaseUrl());
        QPointer<TFmQrcodeDl> dlg = new TFmQrcodeDl(&F->Controller);
        // The queued OK answers the error box; PendingAnswers reaching 0 shows that the box was
        // shown and answered.
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        dlg->show();
        QTRY_VERIFY(MsgBox::PendingAnswers() == 0);
        QCOMPARE(MsgBox::LastTitle(), QString("Error"));
        QVERIFY2(MsgBox::LastText().startsWith(
                     "Pimo Note could not open the page window. Reason: " + empty.path()),
                 qPrintable(MsgBox::LastText()));
        TNoteFixture::Flush();
        QVERIFY(dlg.isNull());
    }

    void requestLine_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        TWebPageRequest r;
        r.Kind = TWebPageRequest::TKind::UpdateHistory;
        r.Caption = QString::fromUtf8("便签更新历史");
        r.ClientSize = QSize(418, 520);
        r.Url = "http://127.0.0.1:1/update_his.php";
        r.Method = "POST";
        // The explicit length of 30 keeps the \x01 and \xff bytes and the literal's terminating
        // zero, so bytes that are not UTF-8 text must survive the line.
        r.Body = QByteArray("userid=1&userpass=d&noteid=\x01\xff", 30);
        r.ContentType = "application/x-www-form-urlencoded";
        // This value is checked below to come back unchanged after parsing.
        r.TransientFor = quintptr(0xFFFFFFFFFFFFull);
        QTest::newRow("round trip") << r.ToLine() << true;
        QTest::newRow("not JSON") << QByteArray("loaded 1\n") << false;
        QTest::newRow("unknown kind") << QByteArray("{\"kind\":\"x\",\"method\":\"GET\","
                                                    "\"width\":1,\"height\":1}")
                                      << false;
        QTest::newRow("unknown method") << QByteArray("{\"kind\":\"qrcode\",\"method\":\"PUT\","
                                                      "\"width\":1,\"height\":1}")
                                        << false;
        // A line without a width and a height is rejected.
        QTest::newRow("no size") << QByteArray("{\"kind\":\"qrcode\",\"method\":\"GET\"}") << false;
        TWebPageRequest file = r;
        // A file URL is rejected even when every other field is valid.
        file.Url = "file:///etc/passwd";
        QTest::newRow("not a web page") << file.ToLine() << false;
    }
    void requestLine() {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        TWebPageRequest read;
        QCOMPARE(TWebPageRequest::FromLine(line, &read), valid);
        if (!valid) return;
        // A valid line must parse and serialise back to exactly the same bytes, ending in a single
        // newline.
        QCOMPARE(read.ToLine(), line);
        QVERIFY(line.endsWith('\n') && line.count('\n') == 1);
        QCOMPARE(read.TransientFor, quintptr(0xFFFFFFFFFFFFull));
        QCOMPARE(read.Body.size(), 30);
    }
};

PIMO_TEST_MAIN(TestWebDialogs)
#include "test_webdialogs.moc"
