#pragma once
// Runs the built pimo-server for a test: a fresh temporary data folder, any
// free ports on 127.0.0.1, and the addresses the program would be configured
// with. The server starts in the constructor and stops in the destructor.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TServerProcess {
public:
    // `extraArgs` go to every start of the server (e.g. --push-idle-timeout 1).
    explicit TServerProcess(const QStringList& extraArgs = {});
    ~TServerProcess();
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    // Starts the server when it is not running, on the same data folder and,
    // when they are still free, the same ports as before. True once the server
    // has said it is ready.
    bool Start();
    // Ends the server with SIGTERM; true when it ended cleanly (exit code 0).
    bool Stop();
    bool IsRunning() const;
    // What went wrong at the last start, with the server's own words.
    QString ErrorText() const { return FError; }

    quint16 HttpPort() const { return FHttpPort; }
    quint16 HttpsPort() const { return FHttpsPort; }
    quint16 PushPort() const { return FPushPort; }
    QString CertPath() const { return FCertPath; }
    QString DataDir() const;
    // http://127.0.0.1:<port>
    QString NoteSiteUrl() const;
    // https://127.0.0.1:<port>/v3/
    QString SignOnBaseUrl() const;

    // Runs `pimo-server --data DIR <args>` (add-account, add-note ...) and
    // returns its standard output; LastExitCode() tells how it ended.
    QString RunCommand(const QStringList& args);
    int LastExitCode() const { return FLastExitCode; }

    // The running server's process id, 0 when it is not running.
    qint64 ProcessId() const;

    static QString ProgramPath();

private:
    bool StartOn(quint16 http, quint16 https, quint16 push);

    QStringList FExtraArgs;
    QTemporaryDir FDir;
    std::unique_ptr<QProcess> FProcess;
    quint16 FHttpPort = 0;
    quint16 FHttpsPort = 0;
    quint16 FPushPort = 0;
    QString FCertPath;
    QString FError;
    int FLastExitCode = -1;
};
