/*
 * Linux forms of the updater's system services, built on Qt, POSIX calls and /proc, with no state
 * shared between functions. The language comes from the Qt system locale and the temporary path
 * from Qt. An administrator restart goes through pkexec, and deletion goes to the trash with
 * direct removal as fallback. Process queries use kill and /proc, and files are started directly
 * or handed to xdg-open.
 */
#include "platform/updplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace UpdPlatform {

int SystemDefaultLangId() {
    struct Entry {
        QLocale::Language lang;
        QLocale::Territory territory;
        int id;
    };
    // An exact language and territory match wins; otherwise the first row of the same language, so
    // Chinese in an unlisted territory gets 2052.
    static const Entry table[] = {
        {QLocale::Chinese, QLocale::China, 2052},
        {QLocale::Chinese, QLocale::Taiwan, 1028},
        {QLocale::Chinese, QLocale::HongKong, 3076},
        {QLocale::Chinese, QLocale::Singapore, 4100},
        {QLocale::Chinese, QLocale::Macao, 5124},
        {QLocale::English, QLocale::UnitedStates, 1033},
        {QLocale::English, QLocale::UnitedKingdom, 2057},
        {QLocale::English, QLocale::Australia, 3081},
        {QLocale::English, QLocale::Canada, 4105},
        {QLocale::German, QLocale::Germany, 1031},
        {QLocale::French, QLocale::France, 1036},
        {QLocale::Japanese, QLocale::Japan, 1041},
        {QLocale::Korean, QLocale::SouthKorea, 1042},
        {QLocale::Spanish, QLocale::Spain, 3082},
        {QLocale::Italian, QLocale::Italy, 1040},
        {QLocale::Russian, QLocale::Russia, 1049},
        {QLocale::Portuguese, QLocale::Brazil, 1046},
    };
    const QLocale loc = QLocale::system();
    int languageOnly = 0;
    for (const Entry& e : table) {
        if (e.lang != loc.language()) continue;
        if (e.territory == loc.territory()) return e.id;
        if (languageOnly == 0) languageOnly = e.id;
    }
    // A language missing from the table gets 1033.
    return languageOnly != 0 ? languageOnly : 1033;
}

QString TempPath() {
    return QDir::cleanPath(QDir::tempPath());
}

bool RunAsAdmin(const QString& program, QString* error) {
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        if (error)
            *error = QStringLiteral("The program folder is not writable, and pkexec, which would "
                                    "ask for administrator rights, is not installed.");
        return false;
    }
    // pkexec clears the environment; the display is handed on so that the
    // restarted updater can show its window.
    QStringList args{QStringLiteral("env")};
    // The command becomes pkexec env VAR=value ... program, so env puts the copied variables back
    // before the program starts; empty variables are left out.
    for (const char* var : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "LANG", "LC_ALL"}) {
        const QString value = qEnvironmentVariable(var);
        if (!value.isEmpty()) args << QString::fromLatin1(var) + QLatin1Char('=') + value;
    }
    args << program;
    // startDetached returns once pkexec is started; neither the password prompt nor the program's
    // own success is waited for.
    if (!QProcess::startDetached(pkexec, args)) {
        if (error) *error = QStringLiteral("pkexec could not be started.");
        return false;
    }
    return true;
}

bool DeleteFolder(const QString& path) {
    QFileInfo info(path);
    // A dangling link counts as present and is removed, not reported as gone.
    if (!info.exists() && !info.isSymLink()) return true;
    if (QFile::moveToTrash(path)) return true;
    // Some file systems have no trash the user may write to; the folder must
    // go all the same.
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

QString ProcessExecutable(quint32 pid) {
    if (pid == 0) return QString();
    // symLinkTarget gives empty when /proc has no such entry or it cannot be read, and that
    // becomes the empty result.
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // A program whose file was replaced while it ran still came from that path.
    const QLatin1String replaced(" (deleted)");
    if (exe.endsWith(replaced)) exe.chop(replaced.size());
    return exe;
}

bool TerminateProcess(quint32 pid) {
    // Pids above INT_MAX would turn negative as pid_t, and kill with a negative pid signals a
    // process group; the program's own pid is refused too.
    if (pid == 0 || pid_t(pid) == getpid() || pid > quint32(INT_MAX)) return false;
    return ::kill(pid_t(pid), SIGTERM) == 0;
}

bool IsProcessRunning(quint32 pid) {
    if (pid == 0 || pid > quint32(INT_MAX)) return false;
    // Signal 0 only probes: EPERM means the process exists but belongs to another user.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM) return false;
    // A process that ended but was not yet reaped by its parent still answers.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    // The line reads "pid (name) state ..."; the name may hold ')', so the last one is taken and
    // the state letter sits two characters after it.
    const int close = text.lastIndexOf(')');
    // A line that cannot be parsed is taken as a running process, since kill found it.
    if (close < 0 || close + 2 >= text.size()) return true;
    const char state = text.at(close + 2);
    // Z (zombie) and X (dead) are the states of a process that has ended.
    return state != 'Z' && state != 'X';
}

bool ShellOpen(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists()) return false;
    // Executable regular files start directly, with their own folder as working folder; everything
    // else, folders included, goes to xdg-open.
    if (info.isFile() && info.isExecutable())
        return QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath());
    return QProcess::startDetached(QStringLiteral("xdg-open"), {info.absoluteFilePath()});
}

} // namespace UpdPlatform
