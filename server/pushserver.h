#pragma once
// The push server: the note programs of an account keep a TCP connection here
// and are told when another installation of the same account changed notes.
// Every frame is a 132-byte header and a payload whose size the command fixes;
// integers are 32-bit little-endian.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QTcpServer>
#include <functional>

class QTcpSocket;
class QTimer;

namespace Push {
constexpr int HeaderSize = 132;
constexpr int CmdLogin = 1;
constexpr int CmdNoteChanged = 10;
constexpr int CmdKeepAlive = 20;
constexpr int CmdLogout = 30;
constexpr int LoginSize = 212;
constexpr int NoteChangedSize = 58;
constexpr int KeepAliveSize = 8;
constexpr int LogoutSize = 12;
constexpr int TextArea = 100;
constexpr int NoteIdArea = 50;
// The payload size of a command, or -1 for a command this server does not
// know.
int PayloadSize(qint32 command);
} // namespace Push

class TPushServer : public QTcpServer {
    Q_OBJECT
public:
    // Checks a login: account number, the name signed in with, credential.
    using TLoginCheck = std::function<bool(qint64, const QString&, const QString&)>;

    TPushServer(quint32 pass, int idleTimeoutMs, TLoginCheck check, QObject* parent = nullptr);
    ~TPushServer() override;

    static constexpr int MaxConnectionsPerAccount = 16;
    static constexpr int MaxConnections = 4096;
    static constexpr qint64 MaxQueuedBytes = 64 * 1024;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct TConnection {
        QByteArray Buffer;
        qint64 Account = 0;
        qint64 LoginOrder = 0;
        QTimer* Idle = nullptr;
    };
    void Receive(QTcpSocket* socket);
    // False when the connection must end.
    bool Handle(QTcpSocket* socket, const QByteArray& frame);
    void Drop(QTcpSocket* socket);
    void Forget(QTcpSocket* socket);
    QByteArray Frame(qint32 command, const QByteArray& headerTail, const QByteArray& payload) const;

    quint32 FPass;
    int FIdleTimeoutMs;
    TLoginCheck FCheck;
    qint64 FLoginCounter = 0;
    QHash<QTcpSocket*, TConnection> FConnections;
    QHash<qint64, QSet<QTcpSocket*>> FAccounts;
};
