#pragma once
// Everything the service answers over HTTP and HTTPS: the note service under
// /api/ovo13/, the sign-on service under /v3/ (HTTPS only), the service
// information, the advertisement list, feedback, the web pages and the update
// folder.

#include "serverstore.h"

#include <QString>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;
class TFormFields;

struct TServiceConfig {
    QString DataDir;
    // The push server's address named by /pimonote.xml; empty names none.
    QString PushAddress;
};

class TWebService {
public:
    TWebService(TServerStore& store, TServiceConfig config);

    // `secure`: the server answers HTTPS, and so also the sign-on service.
    void AddRoutes(QHttpServer& server, bool secure);

private:
    qint64 Authenticate(const QHttpServerRequest& request, const TFormFields* form);

    QHttpServerResponse UpdateNote(const QHttpServerRequest& request);
    QHttpServerResponse DeleteNote(const QHttpServerRequest& request);
    QHttpServerResponse GetNotes(const QHttpServerRequest& request);
    QHttpServerResponse GetSingleNote(const QHttpServerRequest& request);
    QHttpServerResponse DownloadFile(const QHttpServerRequest& request);
    QHttpServerResponse SignIn(const QHttpServerRequest& request);
    QHttpServerResponse SignUp(const QHttpServerRequest& request);
    QHttpServerResponse Advertisements();
    QHttpServerResponse Feedback(const QHttpServerRequest& request);
    QHttpServerResponse UpdateHistory(const QHttpServerRequest& request);
    QHttpServerResponse UpdateFile(const QString& path);

    TServerStore& FStore;
    TServiceConfig FConfig;
};
