// How fast pimo-server answers a full download of a large account: starts the
// real server on a temporary data folder, stores 10,000 notes through the
// upload request, then times get_notes.php as the program sends it (over
// HTTP on 127.0.0.1, reply read completely). Prints times; asserts nothing.

#include "common/serverprocess.h"
#include "core/helpers.h"
#include "core/queryresult.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int NoteCount = 10000;
constexpr int Batch = 1000;
constexpr int Runs = 7;

QByteArray Post(QNetworkAccessManager& manager, const QString& url, const QByteArray& body) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    delete reply;
    return answer;
}

// The program's upload body: notes XML, UrlEncode, then form-encoded again
// (which turns each "%" into "%25" and each "+" into "%2B").
QByteArray UploadBody(int first) {
    TQueryResult query;
    query.Open = true;
    query.Columns = {"id",        "mynote",     "form_x",       "form_y",      "form_w",
                     "form_h",    "form_trans", "fontcolor",    "fontsize",    "fontname",
                     "fontbold",  "alerttype",  "alertvalue1",  "alertvalue2", "alertvalue3",
                     "istopmost", "autoheight", "bgcolorindex", "showaslist",  "filemd5",
                     "notetype"};
    for (int i = first; i < first + Batch; ++i)
        query.Rows.append(
            {QStringLiteral("%1-0000-4000-8000-BENCHMARK000").arg(i, 8, 10, QLatin1Char('0')),
             QStringLiteral("Note %1: buy milk, call Ann at 5 pm, "
                            "finish the report before Friday.")
                 .arg(i),
             100 + i % 500,
             100 + i % 300,
             220,
             100,
             230,
             0,
             9,
             QStringLiteral("DejaVu Sans"),
             0,
             0,
             QString(),
             QString(),
             QString(),
             0,
             1,
             i % 7,
             0,
             QString(),
             0});
    QString xml;
    NotesToXml(query, xml);
    QByteArray once = UrlEncode(xml.toUtf8()).toLatin1();
    return once.replace("%", "%25").replace("+", "%2B");
}

// Processor time the server has used so far, in milliseconds (Linux).
double ServerCpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses: utime and stime
    // are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / sysconf(_SC_CLK_TCK);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TServerProcess server;
    if (!server.IsRunning()) {
        std::fprintf(stderr, "bench_server: %s\n", qPrintable(server.ErrorText()));
        return 1;
    }
    const QString id =
        server
            .RunCommand({"add-account", "--email", "bench@example.org", "--password", "bench-pass"})
            .trimmed();
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash("bench-pass", QCryptographicHash::Md5).toHex());
    const QString base = server.NoteSiteUrl() + QStringLiteral("/api/ovo13/");
    const QString credentials = QStringLiteral("userid=%1&userpass=%2&pcid=BENCH").arg(id, digest);

    QNetworkAccessManager manager;
    QElapsedTimer clock;
    std::vector<double> uploads;
    for (int first = 0; first < NoteCount; first += Batch) {
        const QByteArray body = UploadBody(first);
        clock.start();
        const QByteArray answer = Post(manager,
                                       base + "update_note.php?" + credentials +
                                           "&uploadfields=11111111111111111111&os=Windows",
                                       body);
        uploads.push_back(clock.nsecsElapsed() / 1e6);
        if (answer != "0") {
            std::fprintf(stderr, "bench_server: upload refused: %s\n", answer.constData());
            return 1;
        }
    }

    std::vector<double> downloads;
    std::vector<double> cpu;
    qsizetype replySize = 0;
    for (int run = 0; run < Runs; ++run) {
        const double cpuBefore = ServerCpuMs(server.ProcessId());
        clock.start();
        const QByteArray reply =
            Post(manager, base + "get_notes.php?" + credentials, credentials.toLatin1());
        downloads.push_back(clock.nsecsElapsed() / 1e6);
        cpu.push_back(ServerCpuMs(server.ProcessId()) - cpuBefore);
        replySize = reply.size();
    }
    std::sort(uploads.begin(), uploads.end());
    std::sort(downloads.begin(), downloads.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("pimo-server, %d notes in one account (127.0.0.1, HTTP)\n", NoteCount);
    std::printf("  upload of %d notes (update_note.php): median %.1f ms\n", Batch,
                uploads[uploads.size() / 2]);
    std::printf("  get_notes.php, %lld bytes of XML: median %.1f ms, best %.1f ms, worst %.1f ms "
                "(%d runs)\n",
                static_cast<long long>(replySize), downloads[downloads.size() / 2],
                downloads.front(), downloads.back(), Runs);
    // On a busy machine the wall time includes waiting for a processor; the
    // server's own processor time does not.
    std::printf("  server processor time per get_notes.php: median %.0f ms\n", cpu[cpu.size() / 2]);
    server.Stop();
    return 0;
}
