/*
 * Runs HTTP GET and POST requests for the cloud services over Qt's network access manager and
 * hands back one THttpReply per request. THttpClient holds a manager and one set of time-outs,
 * headers and redirect limits per profile. Each Start creates a THttpCall child that checks the
 * request, arms its timers and sends it. The call then collects the body in memory or in a sink
 * and, when the reply ends, sorts the outcome into one error kind. A call reports at most once
 * through its finished signal and then deletes itself. Execute wraps the same path in a local
 * event loop for callers that wait.
 */
#include "httpclient.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

const QByteArray ServiceUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Mozilla/4.0 (compatible; MSIE 6.0; "
    "Windows NT 5.1; SV1) ; .NET CLR 2.0.50727; .NET CLR 1.1.4322; InfoPath.1)";
// Long form for the service profiles, short form for sign-up and plain requests.
const QByteArray AcceptLong = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const QByteArray AcceptShort = "text/html, */*";

bool THttpProfileSettings::operator==(const THttpProfileSettings& o) const {
    return ConnectTimeoutMs == o.ConnectTimeoutMs && ReadTimeoutMs == o.ReadTimeoutMs &&
           Referer == o.Referer && UserAgent == o.UserAgent && Accept == o.Accept &&
           MaxRedirects == o.MaxRedirects;
}

// A zero time-out leaves the matching timer in Begin unarmed. Zero redirects makes Begin follow
// none, so a 3xx answer ends as a Redirect error in Finish. Referers come from the service
// settings, so they follow the configured addresses.
THttpProfileSettings ProfileSettings(THttpProfile profile, const TServiceSettings& settings) {
    THttpProfileSettings p;
    switch (profile) {
    case THttpProfile::Service:
        p = {10000, 10000, settings.NoteServiceBaseUrl(), ServiceUserAgent, AcceptLong, 0};
        break;
    case THttpProfile::SignIn:
        p = {30000, 30000, settings.SignOnBaseUrl(), ServiceUserAgent, AcceptLong, 0};
        break;
    case THttpProfile::SignUp:
        p = {20000, 30000, settings.SignOnBaseUrl(), ServiceUserAgent, AcceptShort, 15};
        break;
    case THttpProfile::Advertisement:
        p = {0, 0, settings.AdServiceUrl(), ServiceUserAgent, AcceptLong, 0};
        break;
    case THttpProfile::Plain:
        // No referer and no user agent: Begin sends neither header when it is empty.
        p = {0, 0, QString(), QByteArray(), AcceptShort, 0};
        break;
    }
    return p;
}

QString DecodeReplyText(const QByteArray& body, const QByteArray& charset) {
    // An empty charset, or one QStringDecoder cannot name, falls back to UTF-8.
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

QString THttpReply::Text() const {
    return DecodeReplyText(Body, Charset);
}

namespace {

// Picks the charset parameter from a Content-Type value, case-insensitively, strips surrounding
// quotes and lower-cases it: text/xml; Charset="UTF-8" gives utf-8. Without that parameter it
// returns empty, which DecodeReplyText reads as UTF-8.
QByteArray CharsetOf(const QByteArray& contentType) {
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset=")) {
            // Eight is the length of charset=.
            QByteArray v = part.mid(8).trimmed();
            if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
            return v.toLower();
        }
    }
    return QByteArray();
}

// Every code not listed, including the other protocol and proxy errors, becomes the generic
// Network kind.
THttpError MapNetworkError(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::NoError:
        return THttpError::None;
    case QNetworkReply::ConnectionRefusedError:
        return THttpError::ConnectionRefused;
    case QNetworkReply::HostNotFoundError:
        return THttpError::HostNotFound;
    case QNetworkReply::TimeoutError:
        return THttpError::TimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return THttpError::Tls;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return THttpError::Redirect;
    case QNetworkReply::OperationCanceledError:
        return THttpError::Aborted;
    default:
        return THttpError::Network;
    }
}

// Loaded once per process on first use. A function-local static is initialised only once even
// across threads, and the advertisement worker builds its own client on another thread.
const QList<QSslCertificate>& SystemCertificates() {
    static const QList<QSslCertificate> certs = QSslConfiguration::systemCaCertificates();
    return certs;
}

} // namespace

// ---------------------------------------------------------------------------

THttpCall::THttpCall(QObject* parent, const THttpRequest& request,
                     const THttpProfileSettings& profile)
    : QObject(parent), FRequest(request), FProfile(profile) {}

// Disconnects before aborting, so the abort's finished signal does not run Finish, and a call
// being destroyed delivers no reply.
THttpCall::~THttpCall() {
    if (FReply) {
        FReply->disconnect(this);
        FReply->abort();
        delete FReply;
    }
}

// Checks the request, builds the network request from the profile and request fields, arms the
// timers and sends it. Invalid input never reaches the network and is reported as InvalidRequest
// from the event loop. Entries of FRequest.Headers are set last, so they replace profile headers
// of the same name.
void THttpCall::Begin(QNetworkAccessManager* manager, const QList<QSslCertificate>& trusted) {
    const QUrl url(FRequest.Url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        FailBeforeStart(THttpError::InvalidRequest,
                        QStringLiteral("not an http or https address: ") + FRequest.Url);
        return;
    }
    if (FRequest.Method != "GET" && FRequest.Method != "POST") {
        FailBeforeStart(THttpError::InvalidRequest, QStringLiteral("unsupported method ") +
                                                        QString::fromLatin1(FRequest.Method));
        return;
    }

    QNetworkRequest req(url);
    // The services speak HTTP/1.1; keeping to it makes what they receive predictable.
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // With a positive limit, redirects are followed (up to 15 for sign-up); with zero, Qt hands
    // the 3xx answer back unfollowed.
    if (FProfile.MaxRedirects > 0) {
        // Never from https down to http: the sign-up carries a password.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
        req.setMaximumRedirectsAllowed(FProfile.MaxRedirects);
    } else {
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    }
    if (!FProfile.UserAgent.isEmpty()) req.setRawHeader("User-Agent", FProfile.UserAgent);
    if (!FProfile.Referer.isEmpty()) req.setRawHeader("Referer", FProfile.Referer.toUtf8());
    if (!FProfile.Accept.isEmpty()) req.setRawHeader("Accept", FProfile.Accept);
    if (!FRequest.ContentType.isEmpty()) req.setRawHeader("Content-Type", FRequest.ContentType);
    for (const auto& h : FRequest.Headers)
        req.setRawHeader(h.first, h.second);

    // Set for plain addresses too: a followed redirect may lead to https.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Peers are checked only against the given list, which TrustedCertificates builds from the
    // system list plus any configured file.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setCaCertificates(trusted);
    req.setSslConfiguration(tls);

    // The timers are children of the call and go with it. The connect timer ends when the request
    // is sent or data arrives, the idle timer restarts on every sign of progress, and the deadline
    // bounds the whole call whatever the progress.
    FConnectTimer = new QTimer(this);
    FIdleTimer = new QTimer(this);
    FDeadlineTimer = new QTimer(this);
    for (QTimer* t : {FConnectTimer, FIdleTimer, FDeadlineTimer}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer); // a coarse timer may fire early
    }
    connect(FConnectTimer, &QTimer::timeout, this, [this] { Stop(THttpError::TimedOut); });
    connect(FIdleTimer, &QTimer::timeout, this, [this] { Stop(THttpError::TimedOut); });
    connect(FDeadlineTimer, &QTimer::timeout, this, [this] { Stop(THttpError::DeadlineExceeded); });
    // Started before sending, so a hanging name lookup also counts against the connect time-out.
    if (FProfile.ConnectTimeoutMs > 0) FConnectTimer->start(FProfile.ConnectTimeoutMs);
    if (FProfile.ReadTimeoutMs > 0) FIdleTimer->start(FProfile.ReadTimeoutMs);
    if (FRequest.DeadlineMs > 0) FDeadlineTimer->start(FRequest.DeadlineMs);

    if (FRequest.Method == "POST")
        Attach(manager->post(req, FRequest.Body));
    else
        Attach(manager->get(req));
}

// Execute depends on this, because it connects to finished only after Start has returned.
void THttpCall::FailBeforeStart(THttpError error, const QString& text) {
    // Reported from the event loop, so that whoever connects after Start hears it.
    QMetaObject::invokeMethod(
        this,
        [this, error, text] {
            THttpReply r;
            r.Error = error;
            r.ErrorText = text;
            Deliver(r);
        },
        Qt::QueuedConnection);
}

// Parents the reply to the call, so the reply goes when the call is deleted, and wires each
// progress signal to the timers.
void THttpCall::Attach(QNetworkReply* reply) {
    FReply = reply;
    FReply->setParent(this);
    // A new socket, such as one for a followed redirect, gets a fresh connect time-out.
    connect(FReply, &QNetworkReply::socketStartedConnecting, this, [this] {
        if (FProfile.ConnectTimeoutMs > 0) FConnectTimer->start(FProfile.ConnectTimeoutMs);
        Activity();
    });
    connect(FReply, &QNetworkReply::requestSent, this, &THttpCall::Connected);
    connect(FReply, &QNetworkReply::encrypted, this, &THttpCall::Activity);
    connect(FReply, &QNetworkReply::metaDataChanged, this, &THttpCall::Connected);
    // An upload of zero bytes does not yet prove a connection.
    connect(FReply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0) Connected();
    });
    connect(FReply, &QNetworkReply::downloadProgress, this, &THttpCall::Connected);
    connect(FReply, &QNetworkReply::readyRead, this, &THttpCall::ReadAvailable);
    // Only collected here. Unless the errors are ignored, Qt fails the handshake, and Finish then
    // reports these texts instead of the bare network error.
    connect(FReply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            FTlsErrors << e.errorString();
    });
    connect(FReply, &QNetworkReply::finished, this, &THttpCall::Finish);
}

// After delivery the idle timer is never restarted.
void THttpCall::Activity() {
    if (FProfile.ReadTimeoutMs > 0 && !FDone) FIdleTimer->start(FProfile.ReadTimeoutMs);
}

// Any answer proves the connection, so the connect time-out no longer applies and idle timing
// takes over.
void THttpCall::Connected() {
    FConnectTimer->stop();
    Activity();
}

// Drains what the reply has buffered. The limit counts every byte received, error pages included:
// with the advertisement worker's limit of 1024 * 1024, a total of 1048577 bytes stops the call as
// TooLarge. Only a 2xx body is streamed to the sink; any other body stays in memory so the reply
// can carry it.
void THttpCall::ReadAvailable() {
    if (!FReply || FDone) return;
    Connected();
    const QByteArray chunk = FReply->readAll();
    FReceived += chunk.size();
    if (FReceived > FRequest.MaxBodyBytes) {
        Stop(THttpError::TooLarge);
        return;
    }
    const int status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (FRequest.Sink && status >= 200 && status < 300) {
        // A short write stops the call, and the chunk is not kept in memory either.
        if (FRequest.Sink->write(chunk) != chunk.size()) Stop(THttpError::SinkWrite);
    } else {
        FBody += chunk;
    }
}

// Only the first reason is kept, so a time-out followed by an Abort still reports TimedOut. It
// does nothing before a reply exists or after delivery.
void THttpCall::Stop(THttpError reason) {
    if (FDone || !FReply) return;
    if (FStopReason == THttpError::None) FStopReason = reason;
    FReply->abort(); // finished follows at once
}

// With no reply, as when Begin refused the request, it delivers at once; the queued InvalidRequest
// report then finds the call done and is dropped.
void THttpCall::Abort() {
    if (FDone) return;
    if (FReply) {
        Stop(THttpError::Aborted);
    } else {
        THttpReply r;
        r.Error = THttpError::Aborted;
        Deliver(r);
    }
}

// Builds the one reply from whatever ended the call. The order of the checks sets the precedence:
// a stop reason, then TLS errors, then an HTTP status of 400 or above, then any other network
// error, then an unfollowed 3xx, then no status at all. So a 404, which Qt also flags as a network
// error, is reported as HttpStatus 404 with the error page in Body.
void THttpCall::Finish() {
    if (FDone) return;
    // After a stop the remaining data is not read, so no more bytes reach the body or the sink.
    if (FStopReason == THttpError::None) ReadAvailable(); // whatever is still buffered

    THttpReply r;
    r.Status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.Charset = CharsetOf(FReply->rawHeader("Content-Type"));
    r.Body = FBody;

    const QNetworkReply::NetworkError netError = FReply->error();
    if (FStopReason != THttpError::None) {
        r.Error = FStopReason;
        switch (FStopReason) {
        case THttpError::TimedOut:
            r.ErrorText = QStringLiteral("no answer within the time-out");
            break;
        case THttpError::DeadlineExceeded:
            r.ErrorText = QStringLiteral("the request's deadline passed");
            break;
        case THttpError::TooLarge:
            r.ErrorText = QStringLiteral("reply larger than %1 bytes").arg(FRequest.MaxBodyBytes);
            break;
        case THttpError::SinkWrite:
            r.ErrorText = QStringLiteral("cannot store the reply: ") + FRequest.Sink->errorString();
            break;
        default:
            r.ErrorText = QStringLiteral("aborted");
        }
    } else if (!FTlsErrors.isEmpty()) {
        r.Error = THttpError::Tls;
        r.ErrorText = FTlsErrors.join(QStringLiteral("; "));
    } else if (r.Status >= 400) {
        r.Error = THttpError::HttpStatus;
        r.ErrorText = QStringLiteral("HTTP status %1").arg(r.Status);
    } else if (netError != QNetworkReply::NoError) {
        r.Error = MapNetworkError(netError);
        if (r.Error == THttpError::None) r.Error = THttpError::Network;
        r.ErrorText = FReply->errorString();
    } else if (r.Status >= 300 && r.Status < 400) {
        r.Error = THttpError::Redirect;
        r.ErrorText = QStringLiteral("redirect (HTTP status %1) not followed").arg(r.Status);
    } else if (r.Status == 0) {
        r.Error = THttpError::Network;
        r.ErrorText = QStringLiteral("no HTTP answer");
    }
    Deliver(r);
}

// Runs at most once. The timers are null when Begin refused the request. The call deletes itself
// after the signal, so receivers get the reply by value and must not keep the call pointer.
void THttpCall::Deliver(THttpReply reply) {
    if (FDone) return;
    FDone = true;
    for (QTimer* t : {FConnectTimer, FIdleTimer, FDeadlineTimer})
        if (t) t->stop();
    emit finished(reply);
    deleteLater();
}

// ---------------------------------------------------------------------------

THttpClient::THttpClient(const TServiceSettings& settings, QObject* parent)
    : QObject(parent), FSettings(settings), FManager(new QNetworkAccessManager(this)) {
    // Lets THttpReply travel through queued connections, such as one whose receiver lives on
    // another thread.
    qRegisterMetaType<THttpReply>();
    // One settings entry per profile, indexed by the enum's value; SetProfile may later replace
    // any of them.
    for (int i = 0; i < 5; ++i)
        FProfiles[i] = ProfileSettings(THttpProfile(i), FSettings);
}

// Deleting a call emits no finished, so pending callbacks never run; Execute notices this through
// destroyed and returns its preset Aborted reply.
THttpClient::~THttpClient() {
    // Calls first: their replies must not outlive the manager.
    const auto calls = findChildren<THttpCall*>(QString(), Qt::FindDirectChildrenOnly);
    for (THttpCall* call : calls)
        delete call;
}

THttpProfileSettings THttpClient::Profile(THttpProfile profile) const {
    return FProfiles[int(profile)];
}

void THttpClient::SetProfile(THttpProfile profile, const THttpProfileSettings& values) {
    FProfiles[int(profile)] = values;
}

QList<QSslCertificate> THttpClient::TrustedCertificates() const {
    // Read for each request: the reference service may have made its
    // certificate since this client was created.
    QList<QSslCertificate> certs = SystemCertificates();
    // A file whose certificates cannot be read adds nothing, and an empty path skips the lookup.
    if (!FSettings.CaCertificates().isEmpty())
        certs += QSslCertificate::fromPath(FSettings.CaCertificates(), QSsl::Pem,
                                           QSslCertificate::PatternSyntax::FixedString);
    return certs;
}

THttpCall* THttpClient::Start(const THttpRequest& request) {
    // The profile settings are taken at Start, from the profile the request names.
    auto* call = new THttpCall(this, request, FProfiles[int(request.Profile)]);
    call->Begin(FManager, TrustedCertificates());
    return call;
}

// Without a callback, it returns the call unchanged. Without a context, the callback is bound to
// the call itself and runs whenever the call finishes. With a context, the callback runs only
// while the context lives; destroying the context cuts the delivery and aborts the call.
THttpCall* THttpClient::Start(const THttpRequest& request, QObject* context,
                              std::function<void(const THttpReply&)> done) {
    THttpCall* call = Start(request);
    if (!done) return call;
    if (!context) {
        connect(call, &THttpCall::finished, call, std::move(done));
        return call;
    }
    const QMetaObject::Connection delivery =
        connect(call, &THttpCall::finished, context, std::move(done));
    // The context is half destroyed when it says so: nothing may reach it then.
    connect(context, &QObject::destroyed, call, [call, delivery] {
        QObject::disconnect(delivery);
        call->Abort();
    });
    return call;
}

// Blocks the caller in a nested event loop, while other events and timers of the thread still run.
// It returns the preset Aborted reply when the call is destroyed without reporting, as happens
// when the client is deleted meanwhile.
THttpReply THttpClient::Execute(const THttpRequest& request) {
    THttpReply out;
    out.Error = THttpError::Aborted;
    out.ErrorText = QStringLiteral("the client went away");
    QEventLoop loop;
    THttpCall* call = Start(request);
    connect(call, &THttpCall::finished, &loop, [&](const THttpReply& r) {
        out = r;
        loop.quit();
    });
    connect(call, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    return out;
}

// Each direct child call reports Aborted, or its earlier stop reason, through its own finished
// signal.
void THttpClient::AbortAll() {
    const auto calls = findChildren<THttpCall*>(QString(), Qt::FindDirectChildrenOnly);
    for (THttpCall* call : calls)
        call->Abort();
}
