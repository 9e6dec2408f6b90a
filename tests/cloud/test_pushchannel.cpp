// The push channel against the reference push server, and against a push
// server of the test's own that sends what it is told to.

#include "common/testmain.h"

#include "cloud/pushchannel.h"
#include "cloud/pushframes.h"
#include "common/serverprocess.h"
#include "core/globals.h"
#include "core/noteoptions.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace {

constexpr quint32 kPass = 1346981199u;

quint64 gNow = 1000;
quint64 Now() {
    return gNow;
}

// A push server that records what arrives and sends what the test asks.
class TScriptedServer : public QObject {
public:
    TScriptedServer() {
        Server.listen(QHostAddress::LocalHost);
        connect(&Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                Peers << s;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Received += s->readAll(); });
            }
        });
    }
    quint16 Port() const { return Server.serverPort(); }
    // The commands of the frames received so far, in order.
    QList<int> Commands() const {
        QList<int> out;
        QByteArray rest = Received;
        while (rest.size() >= DataHeaderSize) {
            TDataHeader h;
            if (!ParseDataHeader(rest, &h)) break;
            out << h.Command;
            const int payload = h.Command == cmdLogin         ? LoginDataSize
                                : h.Command == cmdNoteChanged ? NoteChangedDataSize
                                : h.Command == cmdKeepAlive   ? KeepAliveDataSize
                                                              : LogoutDataSize;
            rest = rest.mid(DataHeaderSize + payload);
        }
        return out;
    }
    void Send(const QByteArray& bytes) {
        QVERIFY(!Peers.isEmpty());
        Peers.last()->write(bytes);
        Peers.last()->flush();
    }
    QTcpServer Server;
    QList<QTcpSocket*> Peers;
    QByteArray Received;
};

QByteArray Frame(quint32 pass, int command, const QByteArray& payload) {
    TDataHeader h;
    h.CommandPass = pass;
    h.Command = command;
    h.DeviceID = "server";
    return BuildDataHeader(h) + payload;
}

} // namespace

class TestPushChannel : public QObject {
    Q_OBJECT
    TNoteOptions FOptions;
    QTemporaryDir FDir;

    void SignIn(const QString& userId, const QString& name, const QString& digest) {
        FOptions.SetAccount({userId, name, digest});
        FOptions.Set_configPcID("AAAAAAAA-0000-0000-0000-000000000001");
        CurrentUserId = userId.toInt();
        NoteOptions = &FOptions;
    }
    static void Connect(TPushChannel& channel, quint16 port) {
        channel.SetServer("127.0.0.1", port);
        channel.SetCommandPass(kPass);
        channel.CreateClientSock();
        QTRY_VERIFY(channel.IsConnected());
    }

private slots:
    void init() {
        ResetGlobals();
        gNow = 1000;
    }

    // Two computers of one account: what one announces, the other hears.
    void relayedByTheReferenceServer() {
        TServerProcess server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        const QString id =
            server.RunCommand({"add-account", "--email", "p@example.org", "--password", "pw"})
                .trimmed();
        SignIn(id, "p@example.org",
               QCryptographicHash::hash("pw", QCryptographicHash::Md5).toHex());
        TPushChannel a, b;
        Connect(a, server.PushPort());
        Connect(b, server.PushPort());
        QSignalSpy heardByA(&a, &TPushChannel::NotesChanged);
        QSignalSpy heardByB(&b, &TPushChannel::NotesChanged);
        // B hears once its login is in; until then the server has no one to
        // tell, so A says it again (a slow machine may take a while).
        for (int i = 0; i < 50 && heardByB.isEmpty(); ++i) {
            a.SendNoteChanged("N1");
            QTest::qWait(200);
        }
        QVERIFY(!heardByB.isEmpty());
        QCOMPARE(heardByA.size(), 0);
        // The server answers keep-alives: a sign of life.
        a.SetTickSource(&Now);
        gNow = 77000;
        a.tmrSocketTimer();
        QTRY_COMPARE(a.LastPushActivity, quint32(77000));
    }

    // What a server sends: only the start of a read counts, with the right
    // pass and a command the program acts on.
    void receivedBlocks() {
        SignIn("12345", "me", "0123456789abcdef0123456789abcdef");
        TScriptedServer server;
        TPushChannel channel;
        channel.SetTickSource(&Now);
        Connect(channel, server.Port());
        QTRY_COMPARE(server.Commands(), QList<int>({cmdLogin}));
        QSignalSpy changed(&channel, &TPushChannel::NotesChanged);
        const QByteArray noteChanged = Frame(kPass, cmdNoteChanged, QByteArray(58, '\0'));
        const QByteArray keepAlive = Frame(kPass, cmdKeepAlive, QByteArray(8, '\0'));

        server.Send(noteChanged.left(11)); // too short, although it starts with the pass
        server.Send(Frame(kPass + 1, cmdNoteChanged, QByteArray(58, '\0'))); // wrong pass
        server.Send(Frame(kPass, cmdLogin, QByteArray(212, '\0')));
        server.Send(Frame(kPass, cmdLogout, QByteArray(12, '\0')));
        QTest::qWait(200);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(channel.LastPushActivity, quint32(1000));

        server.Send(noteChanged + noteChanged); // two frames in one read: the first counts
        QTRY_COMPARE(changed.size(), 1);
        QTest::qWait(200);
        QCOMPARE(changed.size(), 1);
        gNow = 5000;
        server.Send(keepAlive);
        QTRY_COMPARE(channel.LastPushActivity, quint32(5000));
    }

    // A connection silent for more than 300 s is replaced at the next tick,
    // and the client logs in again.
    void silentConnectionIsReplaced() {
        SignIn("12345", "me", "0123456789abcdef0123456789abcdef");
        TScriptedServer server;
        TPushChannel channel;
        channel.SetTickSource(&Now);
        Connect(channel, server.Port());
        gNow += 299000;
        channel.tmrSocketTimer(); // still within: a keep-alive on the same connection
        QTRY_COMPARE(server.Commands(), QList<int>({cmdLogin, cmdKeepAlive}));
        QCOMPARE(server.Peers.size(), 1);
        gNow += 2000;
        channel.tmrSocketTimer();
        QTRY_COMPARE(server.Peers.size(), 2);
        QTRY_COMPARE(server.Commands(),
                     QList<int>({cmdLogin, cmdKeepAlive, cmdLogin, cmdKeepAlive}));
    }

    // Nobody signed in by name: no connection at all; signing out closes it
    // without a goodbye, closing the program says goodbye.
    void accountRules() {
        SignIn("12345", "", "0123456789abcdef0123456789abcdef");
        TScriptedServer server;
        TPushChannel channel;
        channel.SetServer("127.0.0.1", server.Port());
        channel.CreateClientSock();
        channel.tmrSocketTimer();
        QVERIFY(!channel.HasSocket());
        QTest::qWait(100);
        QVERIFY(server.Peers.isEmpty());

        SignIn("12345", "me", "0123456789abcdef0123456789abcdef");
        Connect(channel, server.Port());
        channel.CloseClientSock();
        QVERIFY(!channel.HasSocket());
        Connect(channel, server.Port());
        channel.SendCloseData();
        channel.CloseClientSock();
        QTRY_COMPARE(server.Commands(), QList<int>({cmdLogin, cmdLogin, cmdLogout}));
    }

    // A server that takes the connection and never says a word freezes
    // nothing; a connect nobody answers ends by itself.
    void silentServersFreezeNothing() {
        SignIn("12345", "me", "0123456789abcdef0123456789abcdef");
        TScriptedServer mute;
        TPushChannel channel;
        Connect(channel, mute.Port());
        channel.SendNoteChanged("N1");
        QTRY_COMPARE(mute.Commands(), QList<int>({cmdLogin, cmdNoteChanged}));

        // An announcement asked for while the connection is still being made
        // goes out once it stands.
        TScriptedServer later;
        TPushChannel fresh;
        fresh.SetServer("127.0.0.1", later.Port());
        fresh.SetCommandPass(kPass);
        fresh.CreateClientSock();
        fresh.SendNoteChanged("N2");
        QTRY_COMPARE(later.Commands(), QList<int>({cmdLogin, cmdNoteChanged}));

        // Nobody listens: the channel gives up and stays usable.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        TPushChannel refused;
        refused.SetServer("127.0.0.1", port);
        refused.CreateClientSock();
        QTRY_VERIFY(!refused.HasSocket());
    }
};

PIMO_TEST_MAIN(TestPushChannel)
#include "test_pushchannel.moc"
