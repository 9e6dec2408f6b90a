#pragma once
// The listener in front of the HTTP server. It reads each connection's
// request head itself and hands the connection over only when the body it
// announces fits under the cap, so that no request is ever buffered beyond
// it. Every connection carries one request: it is closed once its answer is
// out (the answers say "Connection: close").

#include <QSslConfiguration>
#include <QTcpServer>
#include <optional>

class QTcpSocket;

class THttpGate : public QTcpServer {
    Q_OBJECT
public:
    // With `tls` the connections speak HTTPS.
    THttpGate(qint64 bodyCap, std::optional<QSslConfiguration> tls, QObject* parent = nullptr);

    static constexpr qint64 HeadLimit = 64 * 1024;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void Inspect(QTcpSocket* socket);
    void Refuse(QTcpSocket* socket, int status, const QByteArray& body, qint64 bytesToDrain);
    void HandOver(QTcpSocket* socket);

    qint64 FBodyCap;
    std::optional<QSslConfiguration> FTls;
};
