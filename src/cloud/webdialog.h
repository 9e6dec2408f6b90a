#pragma once
// A window with an embedded browser. The browser does not run in the note
// program: each such window is a process of the page window program
// (orvalet-web, beside the note program), started when the window is shown
// and ended when it closes. The browser's own processes and memory therefore
// exist only while a page window is open.
//
// The object stands for the window in the note program. It belongs to its
// owner: when the owner goes, the window closes. When the user closes the
// window, the object deletes itself.
//
//   auto* dlg = new TFmUpdateHistory(noteWindow);
//   dlg->NoteID = id;
//   dlg->show();

#include "webpagerequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;
class QProcess;

class TWebDialog : public QObject {
    Q_OBJECT
public:
    ~TWebDialog() override;

    // Shows the window and opens its page; when it is open already, brings
    // it to the front and opens the page again.
    void show();
    // Closes the window. The object deletes itself once it has gone.
    void close();
    // True from show() until the window has gone.
    bool IsOpen() const;
    // The page window program's process, 0 when none runs.
    qint64 HelperProcessId() const;

    // What the window shows now (captions, addresses and credentials are
    // read afresh).
    virtual TWebPageRequest Request() const = 0;

    // The page window program: AppPath + "orvalet-web".
    static QString HelperPath();

    // Tests: a hook that receives what show() would open instead of starting
    // the page window program. Reset with an empty function.
    static void SetShowHook(std::function<void(TWebDialog*, const TWebPageRequest&)> hook);

signals:
    // A page finished loading (`ok` false: the page could not be loaded).
    void Loaded(bool ok);
    // The window has gone; the object deletes itself next.
    void Closed();

protected:
    explicit TWebDialog(QObject* owner);

private:
    void Start();
    void Send(const QByteArray& line);
    void OnConnection();
    void OnReadyRead();
    void OnFinished();
    void ReportFailure(const QString& reason);
    void Gone();

    QProcess* FProcess = nullptr;
    QLocalServer* FServer = nullptr;
    QLocalSocket* FSocket = nullptr;
    QByteArray FPending;  // lines waiting for the connection
    QByteArray FReceived; // an unfinished line from the page window program
    bool FConnected = false;
    bool FClosing = false;
    bool FGone = false;
};
