/*
 * Runs a small HTTP/1.1 server for the tests, on a free local port, either plain or with
 * server-side TLS using a PEM certificate and EC key loaded by StartTls. Each accepted connection
 * gets a byte buffer in FBuffers. OnReadable adds incoming data to that buffer and cuts out each
 * complete request: the headers up to the blank line, then Content-Length bytes of body. It
 * records the request in FRequests, emits requestReceived and passes the request to Answer. Answer
 * picks a behaviour from FRoutes by path and either writes a reply or acts out a fault. BaseUrl
 * only gives a usable port after a Start call.
 */
#include "testhttpserver.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QTest>
#include <QTimer>

// Scans the headers in arrival order, so the first match wins and a later duplicate is never
// returned; for example, "content-type" finds "Content-Type".
QByteArray TReceivedRequest::Header(const QByteArray& name, bool* present) const {
    for (const auto& h : Headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            if (present) *present = true;
            return h.second;
        }
    }
    if (present) *present = false;
    return QByteArray();
}

TServerBehaviour TServerBehaviour::Reply(const QByteArray& body, int status,
                                         const QByteArray& contentType) {
    TServerBehaviour b;
    b.Status = status;
    b.Body = body;
    // An empty contentType adds no Content-Type header; Answer still adds Content-Length on its
    // own.
    if (!contentType.isEmpty()) b.Headers.append({"Content-Type", contentType});
    return b;
}

TServerBehaviour TServerBehaviour::Redirect(const QByteArray& location, int status) {
    TServerBehaviour b;
    b.Status = status;
    // A redirect has no body, so Answer sends "Content-Length: 0".
    b.Headers.append({"Location", location});
    return b;
}

TServerBehaviour TServerBehaviour::Fault(Kind kind) {
    TServerBehaviour b;
    b.What = kind;
    // Ten bytes of body, used by CloseMidReply: it announces 110 bytes and sends these 10 before
    // closing. The other fault kinds do not send Body.
    b.Body = "0123456789";
    return b;
}

TTestHttpServer::TTestHttpServer(QObject* parent) : QTcpServer(parent) {}

TTestHttpServer::~TTestHttpServer() {
    // keys() returns a copy, so a disconnected handler that removes entries while abort runs does
    // not disturb this loop.
    for (QTcpSocket* s : FBuffers.keys())
        s->abort();
}

bool TTestHttpServer::StartPlain() {
    // Port 0 lets the system choose a free port; serverPort() reports it afterwards.
    return listen(QHostAddress::LocalHost, 0);
}

bool TTestHttpServer::StartTls(const QString& certPath, const QString& keyPath) {
    QFile c(certPath), k(keyPath);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) return false;
    FCert = QSslCertificate(c.readAll(), QSsl::Pem);
    // The key is read as EC in PEM, matching the prime256v1 keys made by MakeTestCertificate; a
    // key of another type comes back null and the start fails.
    FKey = QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem);
    if (FCert.isNull() || FKey.isNull()) return false;
    // FTls is set only after both files loaded, so a failed StartTls leaves the server plain and
    // not listening.
    FTls = true;
    return listen(QHostAddress::LocalHost, 0);
}

QString TTestHttpServer::BaseUrl(const QString& host) const {
    return QStringLiteral("%1://%2:%3")
        .arg(FTls ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(serverPort());
}

void TTestHttpServer::Route(const QByteArray& path, const TServerBehaviour& behaviour) {
    // A later Route for the same path replaces the earlier one; the key is matched against the
    // request path without its query.
    FRoutes.insert(path, behaviour);
}

bool TTestHttpServer::WaitForRequests(int n, int timeoutMs) {
    // qWaitFor keeps the event loop running, which is the only way readyRead reaches OnReadable
    // while the test waits.
    return QTest::qWaitFor([&] { return FRequests.size() >= n; }, timeoutMs);
}

void TTestHttpServer::incomingConnection(qintptr descriptor) {
    QTcpSocket* socket;
    if (FTls) {
        // The socket is parented to the server; the certificate and key must be set before
        // startServerEncryption begins the handshake.
        auto* ssl = new QSslSocket(this);
        if (!ssl->setSocketDescriptor(descriptor)) {
            delete ssl;
            return;
        }
        ssl->setLocalCertificate(FCert);
        ssl->setPrivateKey(FKey);
        ssl->startServerEncryption();
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
    }
    // An entry in FBuffers is what makes OnReadable accept data from this socket.
    FBuffers.insert(socket, QByteArray());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        FBuffers.remove(socket);
        // deleteLater is used because the socket itself is emitting the signal.
        socket->deleteLater();
    });
}

void TTestHttpServer::OnReadable(QTcpSocket* socket) {
    // Data arriving for a socket whose buffer was already dropped is ignored.
    if (!FBuffers.contains(socket)) return;
    FBuffers[socket] += socket->readAll();
    // The loop handles several requests that arrived in a single read.
    for (;;) {
        // Answering may close the socket and forget its buffer.
        auto it = FBuffers.find(socket);
        if (it == FBuffers.end()) return;
        QByteArray& buf = *it;
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0) return;
        // Splitting on '\n' and trimming each line also drops the '\r'.
        const QList<QByteArray> lines = buf.left(end).split('\n');
        TReceivedRequest req;
        req.RequestLine = lines.value(0).trimmed();
        // "POST /api/x.php?a=1 HTTP/1.1" gives Method "POST", Path "/api/x.php" and Query "a=1";
        // missing parts become empty through value().
        const QList<QByteArray> parts = req.RequestLine.split(' ');
        req.Method = parts.value(0);
        req.Target = parts.value(1);
        const int q = req.Target.indexOf('?');
        req.Path = q < 0 ? req.Target : req.Target.left(q);
        req.Query = q < 0 ? QByteArray() : req.Target.mid(q + 1);
        qsizetype length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            // Lines without a colon, or starting with one, are skipped.
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            req.Headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // With the blank line at end=50 and length=10, the buffer needs 64 bytes; with fewer, the
        // buffer is kept and the next readyRead retries.
        if (buf.size() < end + 4 + length) return; // body not complete yet
        req.Body = buf.mid(end + 4, length);
        buf.remove(0, end + 4 + length);
        // The request is recorded and signalled before answering, so it counts even when the route
        // stalls or faults.
        FRequests.append(req);
        emit requestReceived();
        Answer(socket, req);
    }
}

void TTestHttpServer::Answer(QTcpSocket* socket, const TReceivedRequest& request) {
    // Unrouted paths get status 200, text/html and the body "ok".
    const TServerBehaviour b = FRoutes.value(request.Path, TServerBehaviour::Reply("ok"));
    // The QPointer lets the delayed writes below skip a socket that has since been destroyed.
    QPointer<QTcpSocket> s(socket);
    switch (b.What) {
    case TServerBehaviour::Stall:
        return;
    case TServerBehaviour::Junk:
        s->write("this is not an HTTP answer\r\n\r\n");
        s->disconnectFromHost();
        return;
    case TServerBehaviour::CloseMidReply:
        // With the Fault body of 10 bytes, the header promises 110, so the client hits end of
        // stream early.
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(b.Body.size() + 100) +
                 "\r\n\r\n" + b.Body);
        s->flush();
        s->disconnectFromHost();
        return;
    case TServerBehaviour::Trickle: {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        // The timer is a child of the socket, so it ends with the connection; the 100000 announced
        // bytes are never all sent.
        auto* timer = new QTimer(s);
        connect(timer, &QTimer::timeout, s, [s] {
            if (s) s->write("x");
        });
        timer->start(50);
        return;
    }
    case TServerBehaviour::Answer:
        break;
    }
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(b.Status) + (b.Status == 200 ? " OK" : " Status") + "\r\n";
    for (const auto& h : b.Headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Content-Length: " + QByteArray::number(b.Body.size()) + "\r\n\r\n" + b.Body;
    if (b.DelayMs <= 0) {
        s->write(out);
        return;
    }
    // The reply is built now and written after DelayMs; with s as context, the timer is dropped if
    // the socket goes away first.
    QTimer::singleShot(b.DelayMs, s, [s, out] {
        if (s) s->write(out);
    });
}

// Finds a port by listening briefly and closing; returns 0 when listening fails.
quint16 ClosedPort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

bool MakeTestCertificate(const QString& dir, const QString& name, const QString& subjectAltName,
                         TTestCertificate* out, QString* error) {
    out->CertPath = QDir(dir).filePath(name + ".pem");
    out->KeyPath = QDir(dir).filePath(name + ".key");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Makes a self-signed certificate valid for two days with an unencrypted P-256 key (-nodes),
    // CN set to name and the given subjectAltName.
    p.start(QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-days", "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=" + subjectAltName,
             "-keyout", out->KeyPath, "-out", out->CertPath});
    // Fails on a 60 s timeout, a crash or a nonzero exit; error receives the merged output plus
    // QProcess's error string, so out and error must not be null.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromLocal8Bit(p.readAll()) + p.errorString();
        return false;
    }
    return true;
}
