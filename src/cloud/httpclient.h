#pragma once
// The one HTTP client of the note program. Every request to the note,
// sign-on and advertisement services and to the maker's site goes through it,
// and it alone applies the request profiles (time-outs, Referer, User-Agent,
// Accept, redirects) and the TLS rules.
//
// Two ways to use it:
// - in a worker: create the client inside QThread::run() and call Execute(),
//   which runs a local event loop until the reply is complete;
// - on the user-interface thread: call Start() with a context object and a
//   callback; the call returns at once and the callback runs on the same
//   thread when the reply is complete, so the user interface never blocks.
// A client belongs to the thread that created it and must be used only there.
//
//   // in a worker's run():
//   THttpClient client(settings);
//   const TNotesReply notes =
//       ReadNotesReply(client.Execute(BuildGetNotesRequest(settings, credentials)));
//
//   // in a dialog:
//   FClient->Start(BuildSignInRequest(settings, name, password, GetAppVersion()), this,
//                  [this](const THttpReply& reply) { ShowResult(ReadSignInReply(reply)); });
//
// TLS: the server's certificate chain and host name are always verified. The
// certificates of the CaCertificates file are trusted in addition to the
// system's. There is no way to switch verification off.
//
// Failures (refused connection, time-out, TLS failure, HTTP error status, a
// redirect that is not followed, a reply cut short) come back as a reply whose
// Error is not None; callers turn them into their code -999.

#include "core/servicesettings.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <functional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Which caller a request serves; each has its own time-outs and headers.
enum class THttpProfile {
    Service,       // note service and service information
    SignIn,        // sign-in
    SignUp,        // sign-up
    Advertisement, // advertisement list
    Plain          // feedback and the upload on close
};

// What a profile applies. 0 or empty means "set nothing" (the library's own
// behaviour: no time-out, no header of that kind, Qt's User-Agent).
struct THttpProfileSettings {
    int ConnectTimeoutMs = 0; // from the start until the request is on its way
    int ReadTimeoutMs = 0;    // longest silence while sending or receiving
    QString Referer;
    QByteArray UserAgent;
    QByteArray Accept;
    int MaxRedirects = 0; // 0: redirects are not followed and count as failures

    bool operator==(const THttpProfileSettings& o) const;
};

// The User-Agent text the services expect from this program.
extern const QByteArray ServiceUserAgent;
extern const QByteArray AcceptLong;  // "text/html,application/xhtml+xml,..."
extern const QByteArray AcceptShort; // "text/html, */*"

// The settings of a profile for the given service addresses.
THttpProfileSettings ProfileSettings(THttpProfile profile, const TServiceSettings& settings);

struct THttpRequest {
    QByteArray Method = "GET"; // "GET" or "POST"
    // The address exactly as built. Qt's URL parser writes percent-encoded
    // unreserved characters (%2E, %2D, %5F, %7E) in their plain form on the
    // wire; the decoded value the server sees is the same.
    QString Url;
    THttpProfile Profile = THttpProfile::Plain;
    QByteArray Body;
    QByteArray ContentType;                       // sent with a body
    QList<QPair<QByteArray, QByteArray>> Headers; // further headers
    // Bound on the whole request, in milliseconds, on top of the profile's
    // time-outs; 0 for none.
    int DeadlineMs = 0;
    // A reply body larger than this fails with TooLarge.
    qint64 MaxBodyBytes = 64 * 1024 * 1024;
    // When set, the body of a successful (2xx) reply is written here instead
    // of into THttpReply::Body. The device must be open for writing and live
    // until the reply is complete; it is used on the client's thread.
    QIODevice* Sink = nullptr;
};

enum class THttpError {
    None,
    InvalidRequest, // not an http or https address, or an unknown method
    ConnectionRefused,
    HostNotFound,
    TimedOut,         // a profile time-out
    DeadlineExceeded, // the request's own deadline
    Tls,              // handshake failed, untrusted certificate, wrong host name
    HttpStatus,       // the server answered with a 4xx or 5xx status
    Redirect,         // a redirect that is not followed, or too many
    TooLarge,
    SinkWrite, // the sink did not take the data
    Aborted,   // the caller aborted, or the client went away
    Network    // any other failure: connection cut, reply not HTTP...
};

struct THttpReply {
    THttpError Error = THttpError::None;
    QString ErrorText; // for logs and tests, never shown to the user as is
    int Status = 0;    // HTTP status code, 0 when no answer arrived
    QByteArray Body;
    QByteArray Charset; // from the reply's Content-Type, lower case; empty when none

    bool Ok() const { return Error == THttpError::None; }
    // The body as text, decoded with the declared character set (UTF-8 when
    // none is declared or it is unknown).
    QString Text() const;
};

Q_DECLARE_METATYPE(THttpReply)

// Decodes a text reply as THttpReply::Text does.
QString DecodeReplyText(const QByteArray& body, const QByteArray& charset);

// One running request. Emits finished exactly once, then deletes itself
// later; do not keep the pointer past that signal.
class THttpCall : public QObject {
    Q_OBJECT
public:
    ~THttpCall() override;
    // Ends the request; finished follows with Aborted.
    void Abort();

signals:
    void finished(const THttpReply& reply);

private:
    friend class THttpClient;
    THttpCall(QObject* parent, const THttpRequest& request, const THttpProfileSettings& profile);
    void Begin(QNetworkAccessManager* manager, const QList<QSslCertificate>& trusted);
    void FailBeforeStart(THttpError error, const QString& text);
    void Attach(QNetworkReply* reply);
    void Activity();
    void Connected();
    void ReadAvailable();
    void Stop(THttpError reason);
    void Finish();
    void Deliver(THttpReply reply);

    THttpRequest FRequest;
    THttpProfileSettings FProfile;
    QNetworkReply* FReply = nullptr;
    QTimer* FConnectTimer = nullptr;
    QTimer* FIdleTimer = nullptr;
    QTimer* FDeadlineTimer = nullptr;
    THttpError FStopReason = THttpError::None;
    QStringList FTlsErrors;
    QByteArray FBody;
    qint64 FReceived = 0;
    bool FDone = false;
};

class THttpClient : public QObject {
    Q_OBJECT
public:
    // The service addresses give the Referers; CaCertificates the extra trust.
    explicit THttpClient(const TServiceSettings& settings, QObject* parent = nullptr);
    ~THttpClient() override;

    // Runs the request to its end on a local event loop and returns the reply.
    // Meant for worker threads; on the user-interface thread prefer Start.
    THttpReply Execute(const THttpRequest& request);

    // Starts the request and returns at once. `done` runs on this thread when
    // the reply is complete, unless `context` has been destroyed by then
    // (destroying the context also aborts the request).
    THttpCall* Start(const THttpRequest& request, QObject* context,
                     std::function<void(const THttpReply&)> done);
    // Starts the request; connect to the call's finished signal at once.
    THttpCall* Start(const THttpRequest& request);

    // Ends every running request of this client.
    void AbortAll();

    const TServiceSettings& Settings() const { return FSettings; }
    THttpProfileSettings Profile(THttpProfile profile) const;
    // Replaces what a profile applies, for this client only (tests use short
    // time-outs).
    void SetProfile(THttpProfile profile, const THttpProfileSettings& values);

private:
    QList<QSslCertificate> TrustedCertificates() const;

    TServiceSettings FSettings;
    QNetworkAccessManager* FManager = nullptr;
    THttpProfileSettings FProfiles[5];
};
