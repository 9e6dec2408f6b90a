#include "httpgate.h"

#include <QSslSocket>
#include <QTimer>
#include <memory>

namespace {

// A client gets this long to send its request head, and a request this long
// to be answered.
constexpr int HeadTimeoutMs = 30 * 1000;
constexpr int RequestTimeoutMs = 5 * 60 * 1000;
// After a refusal, what the client still sends is read and dropped for a
// while, so that it sees the answer instead of a reset connection.
constexpr int DrainTimeoutMs = 10 * 1000;
constexpr qint64 DrainLimit = 64 * 1024 * 1024;

struct THead {
    bool Complete = false;
    bool Valid = true;
    bool Chunked = false;
    qint64 ContentLength = 0;
};

THead ParseHead(const QByteArray& data) {
    THead head;
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) return head;
    head.Complete = true;
    bool lengthSeen = false;
    const QList<QByteArray> lines = data.left(end).trimmed().split('\n');
    // "METHOD target HTTP/1.x": anything else the HTTP server would drop
    // without an answer.
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) head.Valid = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            if (!ok || length < 0 || (lengthSeen && length != head.ContentLength))
                head.Valid = false;
            head.ContentLength = length;
            lengthSeen = true;
        } else if (name == "transfer-encoding" && value.toLower() != "identity") {
            head.Chunked = true;
        }
    }
    return head;
}

QByteArray StatusText(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

} // namespace

THttpGate::THttpGate(qint64 bodyCap, std::optional<QSslConfiguration> tls, QObject* parent)
    : QTcpServer(parent), FBodyCap(bodyCap), FTls(std::move(tls)) {}

void THttpGate::incomingConnection(qintptr descriptor) {
    QTcpSocket* socket = FTls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QAbstractSocket::errorOccurred, socket,
            [socket](QAbstractSocket::SocketError error) {
                // A client that has gone is handled by `disconnected`.
                if (error == QAbstractSocket::RemoteHostClosedError) return;
                socket->abort();
                socket->deleteLater();
            });
    connect(socket, &QIODevice::readyRead, this, [this, socket] { Inspect(socket); });
    auto* timer = new QTimer(socket);
    timer->setObjectName(QStringLiteral("gateTimer"));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    timer->start(HeadTimeoutMs);
    if (auto* tlsSocket = qobject_cast<QSslSocket*>(socket)) {
        tlsSocket->setSslConfiguration(*FTls);
        tlsSocket->startServerEncryption();
    }
}

void THttpGate::Inspect(QTcpSocket* socket) {
    const QByteArray data = socket->peek(HeadLimit + 4);
    const THead head = ParseHead(data);
    if (!head.Complete) {
        if (socket->bytesAvailable() > HeadLimit) Refuse(socket, 431, "-1", 0);
        return;
    }
    if (!head.Valid) return Refuse(socket, 400, "-1", 0);
    // Without a length the body could not be held to the cap.
    if (head.Chunked) return Refuse(socket, 411, "-1", 0);
    if (head.ContentLength > FBodyCap)
        return Refuse(socket, 413, "-1", head.ContentLength + data.indexOf("\r\n\r\n") + 4);
    HandOver(socket);
}

void THttpGate::Refuse(QTcpSocket* socket, int status, const QByteArray& body,
                       qint64 bytesToDrain) {
    disconnect(socket, &QIODevice::readyRead, this, nullptr);
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + StatusText(status) +
                        "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(answer);
    // Read what the client still sends (up to the body it announced) before
    // closing: closing with unread data would reset the connection before the
    // client has read the answer.
    auto* timer = socket->findChild<QTimer*>(QStringLiteral("gateTimer"));
    disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    connect(timer, &QTimer::timeout, socket, [socket] { socket->disconnectFromHost(); });
    timer->start(DrainTimeoutMs);
    auto drained = std::make_shared<qint64>(0);
    const qint64 limit = std::min(bytesToDrain, DrainLimit);
    auto drain = [socket, drained, limit, timer] {
        *drained += socket->skip(socket->bytesAvailable());
        if (*drained >= limit) {
            timer->stop();
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QIODevice::readyRead, socket, drain);
    drain();
}

void THttpGate::HandOver(QTcpSocket* socket) {
    disconnect(socket, &QIODevice::readyRead, this, nullptr);
    auto* timer = socket->findChild<QTimer*>(QStringLiteral("gateTimer"));
    timer->start(RequestTimeoutMs);
    // The answer is written at once by the handler; once it has gone out the
    // connection ends.
    connect(socket, &QIODevice::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0) socket->disconnectFromHost();
    });
    addPendingConnection(socket);
    // The HTTP server has taken the connection; it must now read what has
    // already arrived.
    emit socket->readyRead();
}
