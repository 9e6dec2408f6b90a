// pimo-server's push server, spoken to with frames built as the note program
// builds them.

#include "common/testmain.h"
#include "servertest.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtEndian>

namespace {

constexpr qint32 Pass = 1346981199;
constexpr int WaitMs = 15000;

// Writes value little-endian into the four bytes at offset; the caller has to have sized data to
// hold them, because it is written in place and never grows.
void Put(QByteArray& data, int offset, qint32 value) {
    qToLittleEndian<qint32>(value, data.data() + offset);
}

qint32 Get(const QByteArray& data, int offset) {
    return qFromLittleEndian<qint32>(data.constData() + offset);
}

// Builds a frame as a 132-byte header followed by payload. The header holds pass at 0, the value 1
// at 4, command at 8, 100 at 24, the device id's length at 28 and the id's bytes from 32, cut to
// 100. Bytes the header doesn't set stay zero.
QByteArray Frame(qint32 command, const QByteArray& payload, qint32 pass = Pass,
                 const QByteArray& deviceId = "6F9619FF-8B86-D011-B42D-00C04FC964FF") {
    QByteArray header(132, '\0');
    Put(header, 0, pass);
    Put(header, 4, 1);
    Put(header, 8, command);
    Put(header, 24, 100);
    Put(header, 28, qint32(deviceId.size()));
    // The length at 28 is the untruncated size, so a longer id would claim more bytes than its
    // 100-byte area holds.
    header.replace(32, qMin<qsizetype>(deviceId.size(), 100), deviceId.left(100));
    return header + payload;
}

// Login payload of 212 bytes: the account number at 0 (only its low 32 bits), the name and
// credential lengths at 4 and 8, the name from 12 cut to 100, then the credential from 112.
QByteArray Login(qint64 account, const QByteArray& name, const QByteArray& credential,
                 qint32 pass = Pass) {
    QByteArray data(212, '\0');
    Put(data, 0, qint32(account));
    Put(data, 4, qint32(name.size()));
    Put(data, 8, qint32(credential.size()));
    data.replace(12, qMin<qsizetype>(name.size(), 100), name.left(100));
    data.replace(112, credential.size(), credential);
    return Frame(1, data, pass);
}

// Command 10 payload of 58 bytes: the account at 0, the note id's length at 4 and its bytes from
// 8. An empty id sends a length of 0 and no bytes.
QByteArray NoteChanged(qint64 account, const QByteArray& noteId, qint32 pass = Pass) {
    QByteArray data(58, '\0');
    Put(data, 0, qint32(account));
    Put(data, 4, qint32(noteId.size()));
    data.replace(8, noteId.size(), noteId);
    return Frame(10, data, pass);
}

// Command 20 payload of 8 bytes, with the number at 4. A server answer carries the same number
// back at 132 + 4 = 136.
QByteArray KeepAlive(qint32 number, qint32 pass = Pass) {
    QByteArray data(8, '\0');
    Put(data, 4, number);
    return Frame(20, data, pass);
}

// Command 30 payload of 12 bytes, with the account at 0 and 1 at 8. It always uses the default
// pass.
QByteArray Logout(qint64 account) {
    QByteArray data(12, '\0');
    Put(data, 0, qint32(account));
    Put(data, 8, 1);
    return Frame(30, data);
}

// One connection of the note program to the push server.
class TPushClient {
public:
    // Blocks until the connection is made or WaitMs runs out. Callers check Connected() when they
    // need to know which.
    explicit TPushClient(quint16 port) {
        FSocket.connectToHost(QStringLiteral("127.0.0.1"), port);
        FSocket.waitForConnected(WaitMs);
    }
    bool Connected() const { return FSocket.state() == QAbstractSocket::ConnectedState; }
    void Send(const QByteArray& bytes) {
        FSocket.write(bytes);
        FSocket.flush();
    }
    // The next frame the server sends (header and the payload its command
    // has), or nothing when none comes.
    QByteArray NextFrame() {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < WaitMs) {
            FBuffer += FSocket.readAll();
            if (FBuffer.size() >= 12) {
                const qint32 command = Get(FBuffer, 8);
                // The server frame's length follows from its command: 132 + 58 = 190 for a note
                // change, 132 + 8 = 140 for a keep-alive answer, and any other command is taken as
                // a bare 132-byte header.
                const int size = 132 + (command == 10 ? 58 : command == 20 ? 8 : 0);
                if (FBuffer.size() >= size) {
                    const QByteArray frame = FBuffer.left(size);
                    FBuffer.remove(0, size);
                    return frame;
                }
            }
            // A closed socket with no complete frame buffered ends the wait at once, instead of
            // spinning until WaitMs.
            if (!Connected()) return QByteArray();
            FSocket.waitForReadyRead(100);
        }
        return QByteArray();
    }
    // True when the server ends the connection.
    bool Dropped() {
        // Connected() is false once the socket has left ConnectedState, so a drop that already
        // happened counts without waiting.
        if (!Connected()) return true;
        return FSocket.waitForDisconnected(WaitMs);
    }

private:
    QTcpSocket FSocket;
    // Holds received bytes that don't yet make a whole frame.
    QByteArray FBuffer;
};

// An account as the tests log in with it. Id and Name are sent as given, and Digest is the login
// credential.
struct TAccount {
    qint64 Id = 0;
    QByteArray Name;
    QByteArray Digest;
};

} // namespace

class TestServerPush : public QObject {
    Q_OBJECT

    std::unique_ptr<TServerProcess> FServer;
    // Numbers the e-mail addresses, so each account made on the shared server is new.
    int FCount = 0;

    // Creates the account through the server's add-account command and reads its number from the
    // command's trimmed output. The credential is Digest of the same password given to that
    // command.
    TAccount NewAccount() {
        const QString email = QStringLiteral("push%1@example.org").arg(++FCount);
        const qint64 id =
            FServer->RunCommand({"add-account", "--email", email, "--password", "push-pass"})
                .trimmed()
                .toLongLong();
        return {id, email.toLatin1(), Digest("push-pass").toLatin1()};
    }

    // A client logged in for `a`, shown to be logged in by an answered
    // keep-alive.
    std::unique_ptr<TPushClient> LoggedIn(const TAccount& a) {
        auto client = std::make_unique<TPushClient>(FServer->PushPort());
        client->Send(Login(a.Id, a.Name, a.Digest));
        // Frames sent before login get no answer. So the keep-alive's 140-byte answer, sent right
        // after the login, is what shows the login was accepted.
        client->Send(KeepAlive(77));
        const QByteArray answer = client->NextFrame();
        if (answer.size() != 140 || Get(answer, 8) != 20) return nullptr;
        return client;
    }

private slots:
    void initTestCase() {
        // One server serves every test except the two that need their own options or have to stop
        // it.
        FServer = std::make_unique<TServerProcess>();
        QVERIFY2(FServer->IsRunning(), qPrintable(FServer->ErrorText()));
    }

    void loginIsChecked_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("as signed in") << "right" << true;
        QTest::newRow("name as typed, blanks and capitals") << "typed" << true;
        QTest::newRow("wrong credential") << "credential" << false;
        QTest::newRow("another account's name") << "name" << false;
        QTest::newRow("another account's number") << "number" << false;
        QTest::newRow("unknown account number") << "unknown" << false;
    }
    void loginIsChecked() {
        QFETCH(QString, variant);
        QFETCH(bool, accepted);
        TAccount a = NewAccount();
        const TAccount other = NewAccount();
        // The name is sent as "  NAME " in capitals, so a match has to ignore surrounding blanks
        // and case.
        if (variant == "typed") a.Name = "  " + a.Name.toUpper() + " ";
        if (variant == "credential") a.Digest = Digest("not-the-pass").toLatin1();
        if (variant == "name") a.Name = other.Name;
        if (variant == "number") a.Id = other.Id;
        if (variant == "unknown") a.Id = 7777777;

        TPushClient client(FServer->PushPort());
        QVERIFY(client.Connected());
        client.Send(Login(a.Id, a.Name, a.Digest));
        if (!accepted) {
            // A refused login is shown by the server closing the connection, not by any reply.
            QVERIFY(client.Dropped());
            return;
        }
        client.Send(KeepAlive(4321));
        const QByteArray answer = client.NextFrame();
        // Every frame fits in one 255-byte read of the program.
        QCOMPARE(answer.size(), 140);
        QCOMPARE(Get(answer, 0), Pass);
        QCOMPARE(Get(answer, 4), 1);
        QCOMPARE(Get(answer, 8), 20);
        // 136 is the payload's number field (132 + 4), echoed from the keep-alive.
        QCOMPARE(Get(answer, 136), 4321);
        QVERIFY(client.Connected());
    }

    void noteChangesGoOnlyToTheAccountsOtherInstallations() {
        const TAccount a = NewAccount();
        const TAccount b = NewAccount();
        auto sender = LoggedIn(a);
        auto sibling = LoggedIn(a);
        auto thirdSibling = LoggedIn(a);
        auto stranger = LoggedIn(b);
        QVERIFY(sender && sibling && thirdSibling && stranger);

        const QByteArray noteId = "0F8FAD5B-D9CB-469F-A165-70867728950E";
        // The account number in the frame is not what decides the receivers.
        sender->Send(NoteChanged(b.Id, noteId));
        for (TPushClient* peer : {sibling.get(), thirdSibling.get()}) {
            const QByteArray frame = peer->NextFrame();
            QCOMPARE(frame.size(), 190);
            QCOMPARE(Get(frame, 0), Pass);
            QCOMPARE(Get(frame, 8), 10);
            // The receivers see the sender's account a at 132, although the frame was sent with
            // b's number.
            QCOMPARE(qint64(Get(frame, 132)), a.Id);
            QCOMPARE(Get(frame, 136), 36);
            // The 36-byte id starts at 140, after the 132-byte header and the two 4-byte fields.
            QCOMPARE(frame.mid(140, 36), noteId);
        }
        // The server handled the change before these keep-alives: had it
        // sent the change to them, it would come first.
        for (TPushClient* other : {sender.get(), stranger.get()}) {
            other->Send(KeepAlive(5));
            QCOMPARE(Get(other->NextFrame(), 8), 20);
        }

        // The announcement after an all-notes upload has no note id.
        sibling->Send(NoteChanged(a.Id, QByteArray()));
        // The receivers follow who sent the change, not a fixed sender. Here sibling sends, and
        // the original sender receives.
        const QByteArray all = sender->NextFrame();
        QCOMPARE(Get(all, 8), 10);
        QCOMPARE(Get(all, 136), 0);
    }

    void framesBeforeLoginAndWithAWrongPassAreIgnored() {
        const TAccount a = NewAccount();
        auto watcher = LoggedIn(a);
        QVERIFY(watcher);

        TPushClient client(FServer->PushPort());
        // Only keep-alive 3 should be answered. Because NextFrame returns the first frame that
        // arrives, an answer for 1 or 2 would show up here in place of 3.
        client.Send(KeepAlive(1));                         // not logged in yet
        client.Send(Login(a.Id, a.Name, a.Digest, 12345)); // wrong pass: ignored
        client.Send(KeepAlive(2));
        client.Send(Login(a.Id, a.Name, a.Digest));
        client.Send(NoteChanged(a.Id, "WRONG-PASS", 12345));
        client.Send(KeepAlive(3));
        // An answer showing up at all proves the login with the right pass took effect after the
        // ignored one.
        const QByteArray answer = client.NextFrame();
        QCOMPARE(Get(answer, 8), 20);
        QCOMPARE(Get(answer, 136), 3);
        QVERIFY(client.Connected());
        // The change with the wrong pass went nowhere.
        watcher->Send(KeepAlive(9));
        const QByteArray next = watcher->NextFrame();
        QCOMPARE(Get(next, 8), 20);
        QCOMPARE(Get(next, 136), 9);
    }

    void aFrameSplitOverWritesIsReassembled() {
        const TAccount a = NewAccount();
        TPushClient client(FServer->PushPort());
        const QByteArray frames = Login(a.Id, a.Name, a.Digest) + KeepAlive(42);
        // Login plus keep-alive make 344 + 140 = 484 bytes, sent as nine 50-byte pieces and a
        // final 34. The 20 ms pause keeps the pieces in separate writes, so the server has to join
        // partial frames.
        for (int at = 0; at < frames.size(); at += 50) {
            client.Send(frames.mid(at, 50));
            QTest::qWait(20);
        }
        const QByteArray answer = client.NextFrame();
        QCOMPARE(Get(answer, 8), 20);
        QCOMPARE(Get(answer, 136), 42);
    }

    void garbageIsDropped_data() {
        QTest::addColumn<QByteArray>("bytes");
        // 256 KiB of random words from a fixed seed, 7, so each run sends the same bytes.
        // fillRange fills 65536 words.
        QByteArray noise(256 * 1024, '\0');
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        // Overwrites the command field so the noise can't be read as a real frame.
        Put(noise, 8, 0x7F7F7F7F); // no command of the protocol
        QTest::newRow("oversized noise") << noise;
        QTest::newRow("zeros") << QByteArray(4096, '\0');
        QTest::newRow("text") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray longName = Login(12345, "x", "y");
        // 132 + 4 is the login payload's name-length field. 5000 is far beyond its 100-byte area.
        Put(longName, 132 + 4, 5000);
        QTest::newRow("name longer than its area") << longName;
        QByteArray longDevice = KeepAlive(1);
        // The device id length field in the header. 101 is one more than the 100-byte area.
        Put(longDevice, 28, 101);
        QTest::newRow("device id longer than its area") << longDevice;
    }
    void garbageIsDropped() {
        QFETCH(QByteArray, bytes);
        const TAccount a = NewAccount();
        auto client = LoggedIn(a);
        QVERIFY(client);
        client->Send(bytes);
        QVERIFY(client->Dropped());
        // The server itself carries on.
        QVERIFY(LoggedIn(a));
    }

    void logoutEndsTheConnection() {
        const TAccount a = NewAccount();
        auto client = LoggedIn(a);
        QVERIFY(client);
        client->Send(Logout(a.Id));
        QVERIFY(client->Dropped());
    }

    void anAccountKeepsItsNewestConnections() {
        const TAccount a = NewAccount();
        std::vector<std::unique_ptr<TPushClient>> clients;
        // Opens 17 connections for one account. The first is expected to be closed, and the second
        // has to keep receiving.
        for (int i = 0; i < 17; ++i) {
            clients.push_back(LoggedIn(a));
            QVERIFY(clients.back());
        }
        QVERIFY(clients.front()->Dropped());
        clients.back()->Send(NoteChanged(a.Id, "CAP"));
        // clients[1] is now the oldest connection left, and it still gets the change.
        QCOMPARE(Get(clients[1]->NextFrame(), 8), 10);
    }

    void theServerEndsCleanlyWithConnectionsOpen() {
        // A separate server, so stopping it leaves the shared FServer running for the other tests.
        TServerProcess server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        const QString id = server
                               .RunCommand({"add-account", "--email", "open@example.org",
                                            "--password", "open-pass"})
                               .trimmed();
        TPushClient client(server.PushPort());
        client.Send(Login(id.toLongLong(), "open@example.org", Digest("open-pass").toLatin1()));
        client.Send(KeepAlive(1));
        QCOMPARE(Get(client.NextFrame(), 8), 20);
        QTcpSocket halfRequest;
        halfRequest.connectToHost(QStringLiteral("127.0.0.1"), server.HttpPort());
        QVERIFY(halfRequest.waitForConnected(WaitMs));
        // The request promises 100 body bytes but sends only 2, so an HTTP request is still open
        // when the server is told to stop.
        halfRequest.write("POST /utils/feedback.php HTTP/1.1\r\nContent-Length: 100\r\n\r\nfb");
        halfRequest.flush();
        QTest::qWait(200);
        QVERIFY(server.Stop()); // SIGTERM, exit code 0
        QVERIFY(client.Dropped());
    }

    void silentConnectionsAreDropped() {
        // The idle limit is set to 2, while the loop below runs for 6000 ms.
        TServerProcess server({"--push-idle-timeout", "2"});
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        const QString id = server
                               .RunCommand({"add-account", "--email", "idle@example.org",
                                            "--password", "idle-pass"})
                               .trimmed();
        const TAccount a{id.toLongLong(), "idle@example.org", Digest("idle-pass").toLatin1()};

        // silent sends its login and then nothing more, so it goes quiet from the start.
        TPushClient silent(server.PushPort());
        TPushClient talking(server.PushPort());
        silent.Send(Login(a.Id, a.Name, a.Digest));
        talking.Send(Login(a.Id, a.Name, a.Digest));
        QElapsedTimer clock;
        clock.start();
        // The talking client sends a keep-alive every half second, far more
        // often than the limit, for well beyond it.
        for (qint32 n = 0; clock.elapsed() < 6000; ++n) {
            talking.Send(KeepAlive(n));
            const QByteArray answer = talking.NextFrame();
            QCOMPARE(Get(answer, 8), 20);
            QCOMPARE(Get(answer, 136), n);
            QTest::qWait(500);
        }
        QVERIFY(talking.Connected());
        // Dropped() waits up to WaitMs, which covers any part of the idle limit still left after
        // the loop.
        QVERIFY(silent.Dropped());
    }
};

PIMO_TEST_MAIN(TestServerPush)
#include "test_server_push.moc"
