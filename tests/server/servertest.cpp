/*
 * Gives the server tests blocking HTTP and HTTPS requests, form bodies in the client's own
 * encoding, and account sign-up and sign-in against a running TServerProcess. HttpGet and HttpPost
 * both go through Run, which waits in a local event loop until the reply finishes and copies its
 * status, body, content type and error into a THttpResult. SignUp and SignIn build their bodies
 * with FormEncode and post them over HTTPS, trusting only the certificate that TrustOnly loads
 * from the server's data folder. RawHttp skips the HTTP client, so a request reaches the server
 * exactly as written.
 */
#include "servertest.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace {

// One minute. Run uses it as the transfer timeout, and RawHttp uses it for the connect wait and
// for each read wait.
constexpr int RequestTimeoutMs = 60000;

// Encodes one name or value byte by byte. For example "a b+é" becomes "a+b%2B%C3%A9", because é is
// the two UTF-8 bytes C3 A9.
QByteArray EncodePart(const QByteArray& utf8) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (char ch : utf8) {
        // Taking the byte as unsigned keeps bytes of 128 and above from turning negative, so the
        // shifts below index 8..15 of hex and never below it.
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            b == '*' || b == '-' || b == '.' || b == '_') {
            out += char(b);
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            // High nibble first, then low nibble, always with upper-case digits.
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

// Sends a GET when body is null and a POST otherwise; contentType is only set on a POST. The
// manager is local to this call, so the reply has to be read and deleted before Run returns.
THttpResult Run(QNetworkRequest request, const QByteArray* body, const QSslConfiguration* tls,
                const QByteArray& contentType) {
    QNetworkAccessManager manager;
    if (tls) request.setSslConfiguration(*tls);
    // A stalled transfer is aborted after the timeout, so the loop below ends with an error
    // instead of blocking the test for good.
    request.setTransferTimeout(RequestTimeoutMs);
    QNetworkReply* reply;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        reply = manager.post(request, *body);
    } else {
        reply = manager.get(request);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks until finished. That signal also comes on network errors and timeouts, so every path
    // leaves the loop.
    loop.exec();
    THttpResult result;
    result.Error = reply->error();
    // When no HTTP answer arrived the attribute is invalid and toInt gives 0, which is the Status
    // of a refused connection or a failed handshake.
    result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.Body = reply->readAll();
    result.ContentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // Deleted here, while the manager that made it still exists.
    delete reply;
    return result;
}

} // namespace

// Joins fields with '&'. For example {{"a","1 2"},{"","x&y"}} gives "a=1+2&x%26y". A nameless
// field puts only its encoded value on the line.
QByteArray FormEncode(const QList<QPair<QString, QByteArray>>& fields) {
    QByteArray out;
    for (const auto& field : fields) {
        // The check looks at the output so far, so an empty nameless first field leaves out empty
        // and the next field gets no leading '&'.
        if (!out.isEmpty()) out += '&';
        if (field.first.isEmpty()) {
            out += EncodePart(field.second);
            continue;
        }
        out += EncodePart(field.first.toUtf8()) + '=' + EncodePart(field.second);
    }
    return out;
}

// toHex writes lower-case digits, so the result is always 32 lower-case characters.
QString Digest(const QString& password) {
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

QSslConfiguration TrustOnly(const QString& certPath) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // This replaces the CA list, so system roots no longer count. An unreadable file gives an
    // empty list, and then every handshake fails.
    tls.setCaCertificates(QSslCertificate::fromPath(certPath));
    return tls;
}

THttpResult HttpGet(const QUrl& url, const QSslConfiguration* tls) {
    return Run(QNetworkRequest(url), nullptr, tls, QByteArray());
}

THttpResult HttpPost(const QUrl& url, const QByteArray& body, const QSslConfiguration* tls,
                     const QByteArray& contentType) {
    return Run(QNetworkRequest(url), &body, tls, contentType);
}

QByteArray SignUp(const TServerProcess& server, const QString& email, const QString& password,
                  const QString& name) {
    // The certificate is reloaded on each call, so a server restarted with a new certificate is
    // still trusted.
    const QSslConfiguration tls = TrustOnly(server.CertPath());
    // Only the username is trimmed; uemail keeps any blanks, and the server's reply code shows how
    // it treats them.
    const QByteArray body = FormEncode({{QStringLiteral("username"), email.trimmed().toUtf8()},
                                        {QStringLiteral("password"), password.toUtf8()},
                                        {QStringLiteral("uemail"), email.toUtf8()},
                                        {QStringLiteral("uname"), name.toUtf8()},
                                        {QStringLiteral("utel"), {}},
                                        {QStringLiteral("umobile"), {}},
                                        {QStringLiteral("usite"), {}},
                                        {QStringLiteral("uprovince"), {}},
                                        {QStringLiteral("ucity"), {}},
                                        {QStringLiteral("uqq"), {}},
                                        {QStringLiteral("umsn"), {}},
                                        {QStringLiteral("uremark"), {}},
                                        {QStringLiteral("regfrom"), "Pimo Note"},
                                        {QStringLiteral("affid"), {}}});
    // Only the body is kept. A failed request gives an empty array, which never equals a reply
    // code.
    return HttpPost(QUrl(server.SignOnBaseUrl() + QStringLiteral("reg_6541z.php")), body, &tls)
        .Body;
}

QPair<qint32, qint32> SignIn(const TServerProcess& server, const QString& name,
                             const QString& digest, QByteArray* raw) {
    const QSslConfiguration tls = TrustOnly(server.CertPath());
    const QByteArray body = FormEncode({{QStringLiteral("username"), name.trimmed().toUtf8()},
                                        {QStringLiteral("password"), digest.toUtf8()},
                                        {QStringLiteral("version"), "2.1.0.15"},
                                        {QStringLiteral("productidlist"), "1,2"}});
    const THttpResult result =
        HttpPost(QUrl(server.SignOnBaseUrl() + QStringLiteral("login_80124.php")), body, &tls);
    if (raw) *raw = result.Body;
    // Any body that is not exactly 8 bytes, including the empty body of a failed request, becomes
    // {-1000, 0}.
    if (result.Body.size() != 8) return {-1000, 0};
    // Two little-endian qint32 values. For example the bytes 00 00 00 00 39 30 00 00 give {0,
    // 12345}.
    return {qFromLittleEndian<qint32>(result.Body.constData()),
            qFromLittleEndian<qint32>(result.Body.constData() + 4)};
}

QByteArray RawHttp(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // An unreachable port gives an empty answer after the timeout.
    if (!socket.waitForConnected(RequestTimeoutMs)) return QByteArray();
    socket.write(request);
    QByteArray answer;
    // Reads until the server closes the connection or a minute passes with no data. The readAll
    // after the loop picks up bytes that came in together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState &&
           socket.waitForReadyRead(RequestTimeoutMs))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer;
}
