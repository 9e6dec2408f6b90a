// The sync workers and their coordination against the real reference
// service: two installations of one account, each with its own store and
// installation id, take turns (the program-wide store and settings are
// switched between them while no worker runs).

#include "common/testmain.h"

#include "cloud/attachments.h"
#include "cloud/notesync.h"
#include "cloud/servicerequests.h"
#include "common/serverprocess.h"
#include "common/storeread.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/noteoptions.h"
#include "core/notestore.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace {

// The main form as far as the workers see it: it counts refused accounts.
class TMainFormProbe : public QObject {
public:
    int LoginFailed = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == TNoteMessage::EventType() &&
            static_cast<TNoteMessage*>(e)->Msg == WM_LOGINFAILED) {
            ++LoginFailed;
            return true;
        }
        return QObject::event(e);
    }
};

QString Md5(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// One installation: its data folder, store and settings.
struct TInstallation {
    QTemporaryDir Dir;
    TNoteStore Store;
    TNoteOptions Options;
    QString Path() const { return Dir.path() + "/"; }

    void Configure(const QString& siteUrl, const QString& userId, const QString& name,
                   const QString& digest, const QString& pcId) {
        QFile ini(Dir.filePath("config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[config]\nUserID=%1\nUserName=%2\nUserPass=%3\nPcID=%4\n"
                          "[Service]\nNoteSiteUrl=%5\n")
                      .arg(userId, name, digest, pcId, siteUrl)
                      .toUtf8());
        ini.close();
        Options.LoadFromFile(Dir.filePath("config.ini"));
        if (!Store.IsOpen()) QVERIFY(Store.Open(Dir.filePath("orvalet.mdb")));
    }
    void MakeCurrent() {
        NoteStore = &Store;
        NoteOptions = &Options;
        DataPath = Path();
    }
};

} // namespace

class TestNoteSync : public QObject {
    Q_OBJECT
    std::unique_ptr<TServerProcess> FServer;
    std::unique_ptr<TInstallation> A, B;
    TMainFormProbe FMainForm;
    std::unique_ptr<TNoteSync> FSync;
    int FAccounts = 0;

    // A fresh account on the service, signed in on both installations.
    void SignInBoth() {
        const QString email = QString("user%1@example.org").arg(++FAccounts);
        const QString id =
            FServer->RunCommand({"add-account", "--email", email, "--password", "secret"})
                .trimmed();
        QVERIFY2(FServer->LastExitCode() == 0, qPrintable(id));
        A->Configure(FServer->NoteSiteUrl(), id, email, Md5("secret"),
                     "AAAAAAAA-0000-0000-0000-000000000001");
        B->Configure(FServer->NoteSiteUrl(), id, email, Md5("secret"),
                     "BBBBBBBB-0000-0000-0000-000000000002");
    }
    void Use(TInstallation* inst) {
        QVERIFY(FSync->RunningWorkers() == 0);
        inst->MakeCurrent();
    }
    // Until no worker runs and none is about to start (an upload's end
    // handler starts a download).
    void WaitForWorkers() {
        for (int settled = 0; settled < 3;) {
            QTRY_COMPARE_WITH_TIMEOUT(FSync->RunningWorkers(), 0, 30000);
            QTest::qWait(20);
            settled = FSync->RunningWorkers() == 0 && !IsGettingNotes ? settled + 1 : 0;
        }
    }
    void Download(TInstallation* inst) {
        Use(inst);
        FSync->GetNotesFromSrv();
        WaitForWorkers();
    }
    void UploadAll(TInstallation* inst) {
        Use(inst);
        FSync->UploadNoteChanges(QString(), TUploadFields(), true);
        WaitForWorkers();
    }
    // A note with text, waiting for upload.
    static void Write(TInstallation* inst, const QString& id, const QString& text) {
        std::optional<TNoteRow> row;
        QVERIFY(inst->Store.ReadNote(id, row));
        if (!row) QVERIFY(inst->Store.InsertNewNote(id, 10, 10, QDateTime::currentDateTime()));
        TWindowState st{10, 10, 220, 100, true, 160, 0, "Tahoma", 9, false};
        QVERIFY(inst->Store.SaveNote(id, text, st, 0, true));
    }
    static QString Text(TInstallation* inst, const QString& id) {
        const auto row = PimoTest::ReadRow(inst->Store, id);
        return row ? row->mynote : QString("<none>");
    }
    static int Commited(TInstallation* inst, const QString& id) {
        const auto row = PimoTest::ReadRow(inst->Store, id);
        return row ? row->commited : -1;
    }

private slots:
    void initTestCase() {
        FServer = std::make_unique<TServerProcess>();
        QVERIFY2(FServer->IsRunning(), qPrintable(FServer->ErrorText()));
    }
    void init() {
        ResetGlobals();
        if (!FServer->IsRunning()) QVERIFY(FServer->Start());
        A = std::make_unique<TInstallation>();
        B = std::make_unique<TInstallation>();
        SignInBoth();
        A->MakeCurrent();
        FSync = std::make_unique<TNoteSync>(&FMainForm);
        FSync->SetUploadRetryDelay(10);
        FMainForm.LoginFailed = 0;
    }
    void cleanup() {
        FSync.reset();
        ResetGlobals();
        A.reset();
        B.reset();
    }

    // A change on one installation reaches the other; a deletion too.
    void changesAndDeletionsTravel() {
        Write(A.get(), "N1", "hello from A");
        UploadAll(A.get());
        QCOMPARE(Commited(A.get(), "N1"), 1);

        QSignalSpy arrived(FSync.get(), &TNoteSync::NewNote);
        Download(B.get());
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.first().first().value<TNoteItem>().NoteID, QString("N1"));
        QCOMPARE(Text(B.get(), "N1"), QString("hello from A"));
        QCOMPARE(Commited(B.get(), "N1"), 1); // not uploaded back

        // Changed on B: A follows, the text is replaced.
        Write(B.get(), "N1", "changed on B");
        UploadAll(B.get());
        Download(A.get());
        QCOMPARE(Text(A.get(), "N1"), QString("changed on B"));

        // Deleted on A: gone on B.
        Use(A.get());
        QVERIFY(A->Store.DeleteNote("N1"));
        FSync->DeleteOnService("N1");
        WaitForWorkers();
        Download(B.get());
        QCOMPARE(Text(B.get(), "N1"), QString("<none>"));
    }

    // A download never overwrites a row whose change is not uploaded yet;
    // the local change goes up and wins.
    void offlineEditWins() {
        Write(A.get(), "N2", "first");
        UploadAll(A.get());
        Download(B.get());
        Write(B.get(), "N2", "typed on B, not sent yet");
        Write(A.get(), "N2", "typed on A");
        UploadAll(A.get());
        Download(B.get());
        QCOMPARE(Text(B.get(), "N2"), QString("typed on B, not sent yet"));
        QCOMPARE(Commited(B.get(), "N2"), 0);
        UploadAll(B.get());
        Download(A.get());
        QCOMPARE(Text(A.get(), "N2"), QString("typed on B, not sent yet"));
    }

    // A note deleted while the service was out of reach does not come back.
    void deletedWhileOfflineStaysDeleted() {
        Write(A.get(), "N3", "short-lived");
        UploadAll(A.get());
        QVERIFY(FServer->Stop());
        Use(A.get());
        QVERIFY(A->Store.DeleteNote("N3"));
        FSync->DeleteOnService("N3"); // fails: nobody answers
        WaitForWorkers();
        QVERIFY(FServer->Start());
        Download(A.get());
        QCOMPARE(Text(A.get(), "N3"), QString("<none>"));
        QStringList pending;
        QVERIFY(A->Store.PendingDeletions(pending));
        QVERIFY(pending.isEmpty()); // the service lists it gone now
        Download(B.get());
        QCOMPARE(Text(B.get(), "N3"), QString("<none>"));
    }

    // Attachments arrive checked; a present file whose stored digest matches
    // is left alone by the full download, and the refresh before editing
    // checks the file itself.
    void attachments() {
        QTemporaryDir files;
        QFile audio(files.filePath("memo.amr"));
        QVERIFY(audio.open(QIODevice::WriteOnly));
        const QByteArray sound = QByteArray("#!AMR\n") + QByteArray(3000, '\x3c');
        audio.write(sound);
        audio.close();
        const QString email = A->Options.configUserName();
        const QString id = FServer
                               ->RunCommand({"add-note", "--email", email, "--type", "1", "--file",
                                             audio.fileName(), "--text", "Call Ann"})
                               .trimmed();
        QCOMPARE(FServer->LastExitCode(), 0);
        Download(A.get());
        const QString path = AttachmentPath(A->Path(), id, 1);
        QCOMPARE(AttachmentDigest(path), Md5(sound));
        QCOMPARE(Text(A.get(), id), QString("Call Ann"));
        QVERIFY(QFileInfo(A->Path() + "handnote").isDir());

        // Damaged here, but the row's digest matches the service's: kept.
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("broken");
        damaged.close();
        Download(A.get());
        QCOMPARE(AttachmentDigest(path), Md5("broken"));
        // The refresh compares the file itself and fetches it again.
        Use(A.get());
        bool done = false;
        FSync->RefreshNote(id, this, [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QCOMPARE(AttachmentDigest(path), Md5(sound));
    }

    // A refused account makes the main form show the sign-in dialog, once
    // per upload attempt; nothing is marked committed.
    void refusedAccount() {
        A->Configure(FServer->NoteSiteUrl(), A->Options.configUserID(), A->Options.configUserName(),
                     Md5("wrong"), "AAAAAAAA-0000-0000-0000-000000000001");
        Write(A.get(), "N4", "not accepted");
        UploadAll(A.get());
        QCOMPARE(FMainForm.LoginFailed, 6 + 1); // six attempts, then the download
        QCOMPARE(Commited(A.get(), "N4"), 0);
    }

    // Nobody signed in: nothing goes up, the download makes the folders.
    void nobodySignedIn() {
        A->Configure(FServer->NoteSiteUrl(), "", "", "", "AAAAAAAA-0000-0000-0000-000000000001");
        Write(A.get(), "N5", "local only");
        UploadAll(A.get());
        QCOMPARE(Commited(A.get(), "N5"), 0);
        QVERIFY(QFileInfo(A->Path() + "audio").isDir());
        QCOMPARE(FMainForm.LoginFailed, 0);
    }

    // More waiting than one request to the service may carry: it goes up in
    // parts, every note of it.
    void largeUploadGoesInParts() {
        const QString big(150 * 1024, QLatin1Char('x')); // each note's XML is ~450 KB on the wire
        for (int i = 0; i < 24; ++i)
            Write(A.get(), QString("BIG%1").arg(i), big + QString::number(i));
        UploadAll(A.get());
        for (int i = 0; i < 24; ++i)
            QCOMPARE(Commited(A.get(), QString("BIG%1").arg(i)), 1);
        Download(B.get());
        QCOMPARE(Text(B.get(), "BIG23"), big + "23");
    }

    void oneDownloadAtATime() {
        Use(A.get());
        FSync->GetNotesFromSrv();
        FSync->GetNotesFromSrv();
        QCOMPARE(FSync->RunningWorkers(), 1);
        WaitForWorkers();
        QVERIFY(!IsGettingNotes);
    }

    // The close never hangs on a service that never answers.
    void uploadOnCloseIsBounded() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> held;
        connect(&silent, &QTcpServer::newConnection, this,
                [&] { held << silent.nextPendingConnection(); });
        A->Configure(QString("http://127.0.0.1:%1").arg(silent.serverPort()),
                     A->Options.configUserID(), A->Options.configUserName(), Md5("secret"),
                     "AAAAAAAA-0000-0000-0000-000000000001");
        Write(A.get(), "N6", "waiting");
        Use(A.get());
        QVERIFY(!FSync->UploadOnClose(300));
        QCOMPARE(Commited(A.get(), "N6"), 0);
        QVERIFY(!held.isEmpty()); // it was really sent
    }

    void uploadOnCloseSends() {
        Write(A.get(), "N7", "sent at the end");
        Use(A.get());
        QVERIFY(FSync->UploadOnClose(10000));
        QCOMPARE(Commited(A.get(), "N7"), 1);
        Download(B.get());
        QCOMPARE(Text(B.get(), "N7"), QString("sent at the end"));
    }
};

PIMO_TEST_MAIN(TestNoteSync)
#include "test_notesync.moc"
