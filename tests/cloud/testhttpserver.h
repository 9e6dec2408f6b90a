#pragma once
// A small HTTP/1.1 server for the network tests, on 127.0.0.1 and a random
// port, plain or TLS. It records every request exactly as it arrived
// (request line, headers in order, body) and answers each path the way the
// test asks: a canned reply, or a fault (stall, cut reply, trickle, junk).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class QTcpSocket;

struct TReceivedRequest {
    QByteArray RequestLine; // "POST /api/x.php?a=1 HTTP/1.1"
    QByteArray Method;
    QByteArray Target; // path and query as sent
    QByteArray Path;   // target without the query
    QByteArray Query;  // after "?", as sent
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;

    // First header of that name (case-insensitive); `present` tells absence
    // from an empty value.
    QByteArray Header(const QByteArray& name, bool* present = nullptr) const;
};

struct TServerBehaviour {
    enum Kind {
        Answer,        // Status, Headers and Body, after DelayMs
        Stall,         // read the request, never answer
        CloseMidReply, // announce Body.size() + 100 bytes, send Body, close
        Trickle,       // announce a large body and send one byte every 50 ms
        Junk           // answer bytes that are not HTTP, then close
    };
    Kind What = Answer;
    int Status = 200;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    int DelayMs = 0;

    static TServerBehaviour Reply(const QByteArray& body, int status = 200,
                                  const QByteArray& contentType = "text/html");
    static TServerBehaviour Redirect(const QByteArray& location, int status = 302);
    static TServerBehaviour Fault(Kind kind);
};

class TTestHttpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit TTestHttpServer(QObject* parent = nullptr);
    ~TTestHttpServer() override;

    bool StartPlain();
    bool StartTls(const QString& certPath, const QString& keyPath);

    // "http://127.0.0.1:<port>" or "https://...".
    QString BaseUrl(const QString& host = QStringLiteral("127.0.0.1")) const;

    // How to answer a path (without query); unknown paths get "ok".
    void Route(const QByteArray& path, const TServerBehaviour& behaviour);

    const QList<TReceivedRequest>& Requests() const { return FRequests; }
    // Waits (running events) until at least `n` requests arrived.
    bool WaitForRequests(int n, int timeoutMs = 10000);

signals:
    void requestReceived();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void OnReadable(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const TReceivedRequest& request);

    bool FTls = false;
    QSslCertificate FCert;
    QSslKey FKey;
    QHash<QByteArray, TServerBehaviour> FRoutes;
    QHash<QTcpSocket*, QByteArray> FBuffers;
    QList<TReceivedRequest> FRequests;
};

// Closed port: a connection to it is refused.
quint16 ClosedPort();

// A self-signed certificate made with OpenSSL for the given subjectAltName
// (for example "IP:127.0.0.1" or "DNS:localhost"), in `dir`.
struct TTestCertificate {
    QString CertPath;
    QString KeyPath;
};
bool MakeTestCertificate(const QString& dir, const QString& name, const QString& subjectAltName,
                         TTestCertificate* out, QString* error);
