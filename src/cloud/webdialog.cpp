#include "webdialog.h"

#include "core/globals.h"
#include "core/messagebox.h"
#include "i18n/languageobject.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QUuid>

namespace {
std::function<void(TWebDialog*, const TWebPageRequest&)> gShowHook;

// How long a page window program may take to end after it was asked to.
constexpr int QuitGraceMs = 5000;
} // namespace

TWebDialog::TWebDialog(QObject* owner) : QObject(owner) {}

TWebDialog::~TWebDialog() {
    if (!FProcess || FProcess->state() == QProcess::NotRunning) return;
    // The window goes with its owner, without holding the owner up: the
    // process is asked to end (its connection closes) and left to the
    // application until it has.
    QProcess* process = FProcess;
    process->disconnect(this);
    process->setParent(QCoreApplication::instance());
    if (FSocket) FSocket->abort();
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QTimer::singleShot(QuitGraceMs, process, [process] { process->kill(); });
}

QString TWebDialog::HelperPath() {
    return AppPath + QStringLiteral("orvalet-web");
}

void TWebDialog::SetShowHook(std::function<void(TWebDialog*, const TWebPageRequest&)> hook) {
    gShowHook = std::move(hook);
}

bool TWebDialog::IsOpen() const {
    return FProcess && FProcess->state() != QProcess::NotRunning;
}

qint64 TWebDialog::HelperProcessId() const {
    return IsOpen() ? FProcess->processId() : 0;
}

void TWebDialog::show() {
    if (FClosing) return;
    const TWebPageRequest request = Request();
    if (gShowHook) {
        gShowHook(this, request);
        return;
    }
    if (!IsOpen()) Start();
    if (!FGone) Send(request.ToLine());
}

void TWebDialog::close() {
    if (FClosing) return;
    FClosing = true;
    if (!IsOpen()) {
        Gone();
        return;
    }
    // The page window program ends when its connection closes.
    if (FSocket) FSocket->disconnectFromServer();
    if (FServer) FServer->close();
    if (!FConnected) FProcess->terminate();
    QTimer::singleShot(QuitGraceMs, FProcess, [p = FProcess] { p->kill(); });
}

void TWebDialog::Start() {
    FServer = new QLocalServer(this);
    // Only this user may connect: the requests carry the account's credential.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    FServer->setMaxPendingConnections(1);
    const QString name = QStringLiteral("pimo-web-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!FServer->listen(name)) {
        ReportFailure(FServer->errorString());
        Gone();
        return;
    }
    connect(FServer, &QLocalServer::newConnection, this, &TWebDialog::OnConnection);

    FProcess = new QProcess(this);
    FProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(FProcess, &QProcess::finished, this, &TWebDialog::OnFinished);
    connect(FProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        ReportFailure(HelperPath() + QStringLiteral(": ") + FProcess->errorString());
        Gone();
    });
    FProcess->start(HelperPath(), {QStringLiteral("--connect"), FServer->fullServerName()});
}

void TWebDialog::OnConnection() {
    QLocalSocket* socket = FServer->nextPendingConnection();
    if (!socket) return;
    if (FSocket) { // one page window per object
        socket->abort();
        socket->deleteLater();
        return;
    }
    FSocket = socket;
    FConnected = true;
    FServer->close();
    connect(FSocket, &QLocalSocket::readyRead, this, &TWebDialog::OnReadyRead);
    if (!FPending.isEmpty()) {
        FSocket->write(FPending);
        FPending.clear();
    }
}

void TWebDialog::Send(const QByteArray& line) {
    if (FSocket && FSocket->state() == QLocalSocket::ConnectedState)
        FSocket->write(line);
    else
        FPending = line; // only the newest request matters
}

void TWebDialog::OnReadyRead() {
    FReceived += FSocket->readAll();
    qsizetype end;
    while ((end = FReceived.indexOf('\n')) >= 0) {
        const QByteArray line = FReceived.left(end);
        FReceived.remove(0, end + 1);
        bool ok = false;
        if (ParseLoadedLine(line, &ok)) emit Loaded(ok);
    }
    // A program that talks nonsense gets no memory for it.
    if (FReceived.size() > 4096) FReceived.clear();
}

void TWebDialog::OnFinished() {
    // Ended before it ever connected, and nobody asked it to: the window
    // could not open (a broken installation, a browser that cannot start).
    if (!FConnected && !FClosing &&
        (FProcess->exitStatus() != QProcess::NormalExit || FProcess->exitCode() != 0))
        ReportFailure(
            QStringLiteral("%1 ended with code %2").arg(HelperPath()).arg(FProcess->exitCode()));
    Gone();
}

void TWebDialog::Gone() {
    if (FGone) return;
    FGone = true;
    FClosing = true;
    emit Closed();
    deleteLater();
}

void TWebDialog::ReportFailure(const QString& reason) {
    const QString pattern = LanguageObject ? LanguageObject->AccountswebPageFailed()
                                           : QStringLiteral("The page window cannot open: %s");
    MsgBox::Error(nullptr, FormatLangText(pattern, reason));
}
