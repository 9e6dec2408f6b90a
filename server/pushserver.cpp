/*
 * Runs the push relay over TCP. incomingConnection registers each socket with an idle timer and
 * signal hooks. Receive collects bytes and cuts them into frames by the size each command implies,
 * and Handle acts on each frame: login binds a socket to an account, note-changed frames are
 * copied to the account's other sockets, and keep-alives are answered. FConnections (per socket)
 * and FAccounts (sockets per logged-in account) must stay in step. Drop and Forget are the only
 * places that remove entries, and they remove them from both maps.
 */
#include "pushserver.h"

#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace {

// The caller must guarantee offset + 4 bytes lie inside data. The fixed frame sizes ensure this
// for every offset used here.
qint32 ReadInt(const QByteArray& data, int offset) {
    return qFromLittleEndian<qint32>(data.constData() + offset);
}

void WriteInt(QByteArray& data, int offset, qint32 value) {
    qToLittleEndian<qint32>(value, data.data() + offset);
}

// A text of a fixed area with its byte count in a separate field; a count
// beyond the area marks a broken frame.
bool ReadText(const QByteArray& data, int lengthOffset, int textOffset, int area,
              QByteArray* text) {
    // The fixed layouts fit exactly. The login name has its length at 4 and its text at 12..111.
    // The credential has its length at 8 and its text at 112..211, ending at the 212-byte payload.
    // The device id has its length at 28 and its text at 32..131, ending at the 132-byte header. A
    // length of 101 with an area of 100 fails.
    const qint32 length = ReadInt(data, lengthOffset);
    if (length < 0 || length > area) return false;
    *text = data.mid(textOffset, length);
    return true;
}

} // namespace

// The command code is read from header offset 8. Sizes are fixed per command, so no length field
// is trusted for framing.
int Push::PayloadSize(qint32 command) {
    switch (command) {
    case CmdLogin:
        return LoginSize;
    case CmdNoteChanged:
        return NoteChangedSize;
    case CmdKeepAlive:
        return KeepAliveSize;
    case CmdLogout:
        return LogoutSize;
    default:
        return -1;
    }
}

TPushServer::TPushServer(quint32 pass, int idleTimeoutMs, TLoginCheck check, QObject* parent)
    : QTcpServer(parent), FPass(pass), FIdleTimeoutMs(idleTimeoutMs), FCheck(std::move(check)) {}

// disconnect(this) removes the lambdas bound to this server, so an abort that emits disconnected
// cannot call Forget on a half-destroyed object.
TPushServer::~TPushServer() {
    // The connections end with the server; none may call back into it.
    const auto sockets = FConnections.keys();
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
    }
}

// The descriptor is adopted first so that a connection over the cap can be closed rather than left
// pending. The idle timer is a child of the socket and dies with it.
void TPushServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (FConnections.size() >= MaxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Frames are small; a peer that floods is slowed down by the network
    // instead of filling the memory.
    socket->setReadBufferSize(4096);
    TConnection& c = FConnections[socket];
    c.Idle = new QTimer(socket);
    c.Idle->setSingleShot(true);
    connect(c.Idle, &QTimer::timeout, this, [this, socket] { Drop(socket); });
    c.Idle->start(FIdleTimeoutMs);
    connect(socket, &QIODevice::readyRead, this, [this, socket] { Receive(socket); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        Forget(socket);
        socket->deleteLater();
    });
}

// Every arrival restarts the idle timer. Twelve bytes are enough to read the command. For example,
// command 20 means an 8-byte payload, so the code waits for 140 bytes. A frame with the wrong pass
// value is consumed and ignored. Handle can drop sockets and insert into FConnections, so the
// iterator is looked up again after each frame.
void TPushServer::Receive(QTcpSocket* socket) {
    auto it = FConnections.find(socket);
    if (it == FConnections.end()) return;
    it->Idle->start(FIdleTimeoutMs);
    it->Buffer += socket->readAll();
    while (it->Buffer.size() >= 12) {
        const int payload = Push::PayloadSize(ReadInt(it->Buffer, 8));
        if (payload < 0) return Drop(socket); // not a frame of this protocol
        const int size = Push::HeaderSize + payload;
        if (it->Buffer.size() < size) return;
        const QByteArray frame = it->Buffer.left(size);
        it->Buffer.remove(0, size);
        if (quint32(ReadInt(frame, 0)) != FPass) continue;
        if (!Handle(socket, frame)) return Drop(socket);
        it = FConnections.find(socket);
        if (it == FConnections.end()) return;
    }
}

// The device id is validated for every command. Login and note-changed frames sent before a login,
// or with lengths that do not fit, end the connection. Note-changed and keep-alive frames sent
// before a login are ignored without reply. Logout and unknown commands end the connection.
bool TPushServer::Handle(QTcpSocket* socket, const QByteArray& frame) {
    TConnection& c = FConnections[socket];
    const qint32 command = ReadInt(frame, 8);
    QByteArray deviceId;
    if (!ReadText(frame, 28, 32, Push::TextArea, &deviceId)) return false;
    const QByteArray payload = frame.mid(Push::HeaderSize);

    switch (command) {
    case Push::CmdLogin: {
        QByteArray name, credential;
        if (!ReadText(payload, 4, 12, Push::TextArea, &name) ||
            !ReadText(payload, 8, 112, Push::TextArea, &credential))
            return false;
        const qint64 account = ReadInt(payload, 0);
        if (account <= 0 ||
            !FCheck(account, QString::fromLatin1(name), QString::fromLatin1(credential)))
            return false;
        // Logging in again moves the socket from its previous account's set to the new one.
        if (c.Account != 0) FAccounts[c.Account].remove(socket);
        c.Account = account;
        c.LoginOrder = ++FLoginCounter;
        QSet<QTcpSocket*>& peers = FAccounts[account];
        peers.insert(socket);
        // Over the cap the oldest connection of the account goes: it is the
        // one most likely left behind by a reconnecting program.
        while (peers.size() > MaxConnectionsPerAccount) {
            QTcpSocket* oldest = nullptr;
            for (QTcpSocket* s : peers)
                if (!oldest || FConnections[s].LoginOrder < FConnections[oldest].LoginOrder)
                    oldest = s;
            Drop(oldest);
        }
        return true;
    }
    case Push::CmdNoteChanged: {
        if (c.Account == 0) return true;
        QByteArray noteId;
        if (!ReadText(payload, 4, 8, Push::NoteIdArea, &noteId)) return false;
        // The relayed payload is rebuilt: the account number goes at 0, the id length at 4, and
        // the id at 8..57. The sender's header bytes 24..131 are copied, so peers see the
        // originating device.
        QByteArray relayed(Push::NoteChangedSize, '\0');
        WriteInt(relayed, 0, qint32(c.Account));
        WriteInt(relayed, 4, qint32(noteId.size()));
        relayed.replace(8, noteId.size(), noteId);
        const QByteArray out = Frame(Push::CmdNoteChanged, frame.mid(24, 108), relayed);
        // Only the account's other installations: the sender knows already.
        const QSet<QTcpSocket*> peers = FAccounts.value(c.Account);
        for (QTcpSocket* peer : peers) {
            if (peer == socket) continue;
            // A peer that reads nothing is not kept on an ever-growing queue.
            if (peer->bytesToWrite() > MaxQueuedBytes)
                Drop(peer);
            else
                peer->write(out);
        }
        return true;
    }
    case Push::CmdKeepAlive: {
        if (c.Account == 0) return true;
        QByteArray answer(Push::KeepAliveSize, '\0');
        // Echoes the integer at payload offset 4 in a bare answer with no device fields.
        WriteInt(answer, 4, ReadInt(payload, 4));
        socket->write(Frame(Push::CmdKeepAlive, QByteArray(), answer));
        return true;
    }
    case Push::CmdLogout:
        return false; // the program leaves: the connection ends here
    default:
        return false;
    }
}

// The pass value goes at 0, the constant 1 at 4 and the command at 8. Bytes 12..23 stay zero, as
// does the tail when none is given.
QByteArray TPushServer::Frame(qint32 command, const QByteArray& headerTail,
                              const QByteArray& payload) const {
    QByteArray frame(Push::HeaderSize, '\0');
    WriteInt(frame, 0, qint32(FPass));
    WriteInt(frame, 4, 1);
    WriteInt(frame, 8, command);
    // Bytes 24.. are the device type, the device id length and the device id.
    if (!headerTail.isEmpty()) frame.replace(24, headerTail.size(), headerTail);
    return frame + payload;
}

// Forget goes first, so the disconnected signal raised by abort finds nothing left to remove. Null
// is ignored, and unknown sockets are handled by Forget.
void TPushServer::Drop(QTcpSocket* socket) {
    if (!socket) return;
    Forget(socket);
    socket->abort();
    socket->deleteLater();
}

// Erases an account's set once it is empty, so FAccounts only holds accounts with live logins.
void TPushServer::Forget(QTcpSocket* socket) {
    auto it = FConnections.find(socket);
    if (it == FConnections.end()) return;
    if (it->Account != 0) {
        auto peers = FAccounts.find(it->Account);
        if (peers != FAccounts.end()) {
            peers->remove(socket);
            if (peers->isEmpty()) FAccounts.erase(peers);
        }
    }
    FConnections.erase(it);
}
