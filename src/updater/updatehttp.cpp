/*
 * Builds every updater request the same way and runs single GETs synchronously. Request adds the
 * headers, the timeout and, once AddCaCertificates has succeeded, the widened trust list. Get
 * waits in a local event loop for the reply. Certificates must be added before the requests that
 * should use them, since Request reads FSsl only when it builds one.
 */
#include "updatehttp.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {
const QByteArray kUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Mozilla/4.0 (compatible; MSIE 6.0; "
    "Windows NT 5.1; SV1) ; .NET CLR 2.0.50727; .NET CLR 1.1.4322; InfoPath.1)";
// A server that stops sending for this long fails the transfer.
constexpr int kTransferTimeoutMs = 30000;
} // namespace

TUpdateHttp::TUpdateHttp() {
    // Redirects may not lead from HTTPS to plain HTTP.
    FManager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

bool TUpdateHttp::AddCaCertificates(const QString& pemFile) {
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(pemFile, QSsl::Pem);
    // An empty or unreadable file leaves the trust list as it was.
    if (certs.isEmpty()) return false;
    // The system's list is read once: reading it takes a noticeable moment.
    if (!FSsl) {
        FSsl = QSslConfiguration::defaultConfiguration();
        FSsl->setCaCertificates(QSslConfiguration::systemCaCertificates());
    }
    FSsl->addCaCertificates(certs);
    return true;
}

QNetworkRequest TUpdateHttp::Request(const QUrl& url, bool forFile) const {
    QNetworkRequest req(url);
    req.setRawHeader("Referer", FReferer.toUtf8());
    req.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    if (forFile) req.setRawHeader("Accept", "text/html, */*");
    req.setTransferTimeout(kTransferTimeoutMs);
    if (FSsl) req.setSslConfiguration(*FSsl);
    return req;
}

TUpdateHttp::TResult TUpdateHttp::Get(const QUrl& url) {
    TResult result;
    QNetworkReply* reply = FManager.get(Request(url, false));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The connection is made before this check, so a reply that finishes in between still ends the
    // loop; one already finished needs no loop at all.
    if (!reply->isFinished()) loop.exec();
    result.Ok = reply->error() == QNetworkReply::NoError;
    if (result.Ok) {
        result.Body = reply->readAll();
        // Both the requested URL and the final URL after redirects must be https.
        result.Secure = reply->url().scheme() == QLatin1String("https") &&
                        url.scheme() == QLatin1String("https");
    } else {
        result.Error = reply->errorString();
    }
    reply->deleteLater();
    return result;
}
