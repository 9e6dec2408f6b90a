// Sync with the reference service at scale. Reports; asserts nothing.
//
//   build/bench/bench_sync [notes for the download, default 10000]
//
// 1. An upload of 1,000 waiting notes in one request: its time, and the
//    program's peak memory (VmHWM) before and after.
// 2. A full download of every note of the account into a store that already
//    holds them: the time of the whole worker, the time of the merge alone,
//    and the longest gap of a 10 ms timer on the user-interface thread while
//    the worker runs (how long the windows could not react).

#include "cloud/notesync.h"
#include "cloud/servicereplies.h"
#include "cloud/servicerequests.h"
#include "cloud/syncworkers.h"
#include "common/serverprocess.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/noteoptions.h"
#include "core/notestore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

long StatusKiB(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ')[0].toLong();
    return -1;
}

void WaitIdle(TNoteSync& sync) {
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (sync.RunningWorkers() > 0 || IsGettingNotes);
}

void AddNotes(TNoteStore& store, int from, int count) {
    TStoreBatch batch(&store);
    TWindowState st{10, 10, 220, 100, true, 160, 0, "Tahoma", 9, false};
    for (int i = from; i < from + count; ++i) {
        const QString id = QString("NOTE-%1").arg(i, 6, 10, QLatin1Char('0'));
        store.InsertNewNote(id, 10, 10, Clock::Now());
        store.SaveNote(id, QString("Note %1: buy milk, call Ann, water the plants.").arg(i), st,
                       i % 7, true);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? atoi(argv[1]) : 10000;
    TServerProcess server;
    if (!server.IsRunning()) {
        fprintf(stderr, "pimo-server did not start: %s\n", qPrintable(server.ErrorText()));
        return 1;
    }
    const QString id =
        server.RunCommand({"add-account", "--email", "bench@example.org", "--password", "pw"})
            .trimmed();
    QTemporaryDir dir;
    QFile ini(dir.filePath("config.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QString("[config]\nUserID=%1\nUserName=bench@example.org\nUserPass=%2\n"
                      "PcID=BENCH000-0000-0000-0000-000000000000\n[Service]\nNoteSiteUrl=%3\n")
                  .arg(id,
                       QString::fromLatin1(
                           QCryptographicHash::hash("pw", QCryptographicHash::Md5).toHex()),
                       server.NoteSiteUrl())
                  .toUtf8());
    ini.close();
    TNoteOptions options;
    options.LoadFromFile(dir.filePath("config.ini"));
    TNoteStore store;
    store.Open(dir.filePath("orvalet.mdb"));
    NoteOptions = &options;
    NoteStore = &store;
    DataPath = dir.path() + "/";
    QObject mainForm;
    TNoteSync sync(&mainForm);

    // The rest of the account, sent in bulk first.
    AddNotes(store, 0, total - 1000);
    sync.UploadNoteChanges(QString(), TUploadFields(), false);
    WaitIdle(sync);

    // 1. One upload of 1,000 waiting notes (the worker alone, without the
    // download that follows it in the program).
    AddNotes(store, total - 1000, 1000);
    const long hwmBefore = StatusKiB("VmHWM:");
    QElapsedTimer t;
    t.start();
    TUploadNoteThread upload(options.Service(), &mainForm, TNoteItem(), TUploadFields());
    upload.start();
    upload.WaitFor();
    printf("upload of %d notes: %lld ms; peak memory %ld -> %ld KiB\n", upload.UploadCount,
           static_cast<long long>(t.elapsed()), hwmBefore, StatusKiB("VmHWM:"));

    // 2. A full download into a store that holds every note already.
    qint64 worst = 0;
    QElapsedTimer gap;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { worst = qMax(worst, gap.restart()); });
    gap.start();
    ticker.start();
    t.restart();
    sync.GetNotesFromSrv();
    WaitIdle(sync);
    const qint64 downloadMs = t.elapsed();
    ticker.stop();

    // The merge alone, on the same answer.
    THttpClient client(options.Service());
    const THttpReply raw =
        client.Execute(BuildGetNotesRequest(options.Service(), CredentialsSnapshot(options)));
    if (!raw.Ok() || raw.Body.size() < 100)
        fprintf(stderr, "download: %s, status %d, %lld bytes: %s\n", qPrintable(raw.ErrorText),
                raw.Status, static_cast<long long>(raw.Body.size()),
                raw.Body.left(100).constData());
    const TNotesReply notes = ReadNotesReply(raw);
    TMergeOutcome out;
    t.restart();
    store.MergeDownload(notes.Notes, Clock::Now(), {}, out);
    const qint64 mergeMs = t.elapsed();
    printf("full download of %lld notes into a store holding them: %lld ms in all, merge %lld ms;"
           " longest gap of a 10 ms timer meanwhile: %lld ms\n",
           static_cast<long long>(notes.Notes.size()), static_cast<long long>(downloadMs),
           static_cast<long long>(mergeMs), static_cast<long long>(worst));
    NoteStore = nullptr;
    NoteOptions = nullptr;
    return 0;
}
