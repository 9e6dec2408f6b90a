#pragma once
// The push channel: one TCP connection to the push server while someone is
// signed in. The program announces itself after connecting, tells the server
// after an accepted upload that a note changed (so the account's other
// computers fetch at once), sends a keep-alive every 50 seconds and says
// goodbye when it closes. From the server it takes "notes changed" (a full
// download follows) and the keep-alive answer.
//
// Everything runs on the user-interface thread and nothing blocks it: the
// connection is made in the background with a time-out, and frames asked for
// meanwhile go out once it stands.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

class TPushChannel : public QObject {
    Q_OBJECT
public:
    explicit TPushChannel(QObject* parent = nullptr);
    ~TPushChannel() override;

    // The push server (a dotted IPv4 address; it is not looked up as a name).
    void SetServer(const QString& host, quint16 port);
    // The pass value every frame starts with; frames without it are ignored.
    void SetCommandPass(quint32 pass) { FPass = pass; }

    // Connects and logs in; nothing while nobody is signed in (no account
    // number or no account name). An open connection is replaced.
    void CreateClientSock();
    // Closes the connection and forgets it.
    void CloseClientSock();
    // True from the start of a connection until it is closed.
    bool HasSocket() const { return ClientSocket != nullptr; }
    bool IsConnected() const;

    // Sends one frame (header and payload as one block); kept until the
    // connection stands when it is still being made; nothing without one.
    void SendData(const QByteArray& frame);
    // The goodbye of the close sequence, written out before it returns
    // (at most `waitMs`).
    void SendCloseData(int waitMs = 1000);
    // An accepted upload, for the account's other computers.
    void SendNoteChanged(const QString& noteId);

    // Every 50 seconds: reconnect when there is no connection or the server
    // has said nothing for 300 seconds, and send a keep-alive.
    void tmrSocketTimer();
    QTimer& SocketTimer() { return tmrSocket; }

    // Milliseconds of the last connect or keep-alive answer (tick count).
    quint32 LastPushActivity = 0;

    // Tests: the tick count, and how long a connect may take.
    void SetTickSource(quint64 (*source)()) { FTick = source; }
    void SetConnectTimeout(int ms) { FConnectTimeoutMs = ms; }

signals:
    // The server says notes of the account changed elsewhere.
    void NotesChanged();

private:
    void SockReceive();
    void Connected();
    quint32 Tick() const;
    QString PcId() const;

    QTcpSocket* ClientSocket = nullptr;
    QString PushServerHost;
    quint16 PushServerPort = 50001;
    quint32 FPass = 0;
    QTimer tmrSocket;
    QTimer FConnectTimer;
    QList<QByteArray> FPending;
    quint64 (*FTick)() = nullptr;
    int FConnectTimeoutMs = 10000;
};
