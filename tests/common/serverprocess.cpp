/*
 * Runs the built pimo-server as a child process for a test and learns its addresses from what the
 * server prints. StartOn passes the data folder inside a temporary directory and the requested
 * ports, where 0 leaves the choice to the server. It then reads standard output until the ready
 * line reports the real ports and certificate path. Start tries the previous ports first, so a
 * restarted server keeps its addresses when it can. RunCommand runs a one-shot command against the
 * same data folder; FError and FLastExitCode record how things ended.
 */
#include "serverprocess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {
// Bounds the process launch, the wait for the ready line, and RunCommand.
constexpr int StartTimeoutMs = 30000;
constexpr int StopTimeoutMs = 15000;
} // namespace

TServerProcess::TServerProcess(const QStringList& extraArgs) : FExtraArgs(extraArgs) {
    Start();
}

TServerProcess::~TServerProcess() {
    Stop();
}

QString TServerProcess::ProgramPath() {
    // The path comes from the PIMO_SERVER_PATH macro.
    return QStringLiteral(PIMO_SERVER_PATH);
}

QString TServerProcess::DataDir() const {
    // FDir lives as long as this object, so the data survives Stop and Start.
    return FDir.path() + QStringLiteral("/server");
}

QString TServerProcess::NoteSiteUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(FHttpPort);
}

QString TServerProcess::SignOnBaseUrl() const {
    return QStringLiteral("https://127.0.0.1:%1/v3/").arg(FHttpsPort);
}

bool TServerProcess::IsRunning() const {
    // False before any start, and after Stop or a failed StartOn has reset FProcess.
    return FProcess && FProcess->state() == QProcess::Running;
}

qint64 TServerProcess::ProcessId() const {
    return IsRunning() ? FProcess->processId() : 0;
}

bool TServerProcess::Start() {
    if (IsRunning()) return true;
    // FHttpPort is nonzero only after an earlier successful start; if those ports fail, a fresh
    // start on ports chosen by the server follows.
    if (FHttpPort != 0 && StartOn(FHttpPort, FHttpsPort, FPushPort)) return true;
    return StartOn(0, 0, 0);
}

bool TServerProcess::StartOn(quint16 http, quint16 https, quint16 push) {
    // Replaces any earlier QProcess; stderr goes to the test output while stdout is kept for the
    // ready line.
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#if defined(Q_OS_LINUX)
    // A test that crashes takes its server with it.
    FProcess->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    QStringList args = {QStringLiteral("--data"),       DataDir(),
                        QStringLiteral("--listen"),     QStringLiteral("127.0.0.1"),
                        QStringLiteral("--http-port"),  QString::number(http),
                        QStringLiteral("--https-port"), QString::number(https),
                        QStringLiteral("--push-port"),  QString::number(push)};
    FProcess->start(ProgramPath(), args + FExtraArgs);
    if (!FProcess->waitForStarted(StartTimeoutMs)) {
        FError = QStringLiteral("cannot start %1: %2").arg(ProgramPath(), FProcess->errorString());
        return false;
    }
    // A line such as "pimo-server ready http=40100 https=40101 push=40102 cert=/tmp/c.pem" sets
    // all four fields; other lines are skipped.
    static const QRegularExpression ready(
        QStringLiteral("^pimo-server ready http=(\\d+) https=(\\d+) push=(\\d+) cert=(.+)$"));
    QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (FProcess->canReadLine()) {
            const QString line = QString::fromUtf8(FProcess->readLine()).trimmed();
            const auto m = ready.match(line);
            if (!m.hasMatch()) continue;
            FHttpPort = quint16(m.captured(1).toUInt());
            FHttpsPort = quint16(m.captured(2).toUInt());
            FPushPort = quint16(m.captured(3).toUInt());
            FCertPath = m.captured(4);
            FError.clear();
            return true;
        }
        // Checking the process state lets an early exit end the loop instead of waiting out the
        // deadline; each wait polls for 100 ms.
        if (FProcess->state() != QProcess::Running) break;
        FProcess->waitForReadyRead(100);
    }
    FError = QStringLiteral("pimo-server did not become ready (exit code %1)")
                 .arg(FProcess->state() == QProcess::Running ? -1 : FProcess->exitCode());
    FProcess->kill();
    FProcess->waitForFinished(StopTimeoutMs);
    FProcess.reset();
    return false;
}

bool TServerProcess::Stop() {
    if (!FProcess) return false;
    bool clean = false;
    if (FProcess->state() == QProcess::Running) {
        // Sends SIGTERM on Unix; Stop reports true only for a normal exit with code 0, and a
        // forced kill returns false.
        FProcess->terminate();
        if (FProcess->waitForFinished(StopTimeoutMs)) {
            clean = FProcess->exitStatus() == QProcess::NormalExit && FProcess->exitCode() == 0;
        } else {
            FProcess->kill();
            FProcess->waitForFinished(StopTimeoutMs);
        }
    }
    FProcess.reset();
    return clean;
}

QString TServerProcess::RunCommand(const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Uses the same data folder as the running server.
    process.start(ProgramPath(), QStringList{QStringLiteral("--data"), DataDir()} + args);
    if (!process.waitForFinished(StartTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        FLastExitCode = -1;
        return QString();
    }
    // A crash gives -1, the same as a timeout.
    FLastExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}
