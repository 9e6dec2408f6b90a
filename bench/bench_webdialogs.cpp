// What a page window costs in memory, and that the cost goes when it closes.
// Opens and closes the phone download page and a note's update history
// (pages of a pimo-server on a temporary data folder) several times, as the
// note program does, and reads the proportional set size (PSS) of this
// process and of every process it started, from /proc/<pid>/smaps_rollup.
// The server, also started here, is left out. Prints the figures; asserts
// nothing.
//
// As root the page window's browser needs QTWEBENGINE_DISABLE_SANDBOX=1.
// Run it like the program: bench/bench_webdialogs (offscreen) or under
// xvfb-run with QT_QPA_PLATFORM=xcb.

#include "common/serverprocess.h"

#include "cloud/fmqrcodedl.h"
#include "cloud/fmupdatehistory.h"
#include "cloud/servicerequests.h"
#include "core/controller.h"
#include "core/globals.h"
#include "core/noteoptions.h"
#include "i18n/languageobject.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int Rounds = 3;

qint64 ParentOf(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray s = stat.readAll();
    const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return f.size() > 1 ? f[1].toLongLong() : -1;
}

// This process and its descendants, without `skip` and its descendants.
QList<qint64> Tree(qint64 root, qint64 skip) {
    QList<qint64> tree{root};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const QString& e : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool ok = false;
            const qint64 pid = e.toLongLong(&ok);
            if (!ok || pid == skip || tree.contains(pid)) continue;
            if (tree.contains(ParentOf(pid))) {
                tree << pid;
                grew = true;
            }
        }
    }
    return tree;
}

struct TSample {
    qint64 PssKiB = 0;
    // Pages no other process maps: unlike PSS, other programs that happen
    // to run the same libraries do not change it.
    qint64 PrivateKiB = 0;
    int Processes = 0;
};

void Add(qint64 pid, TSample* s) {
    QFile f(QString("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qint64 kib =
            line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong();
        if (line.startsWith("Pss:")) s->PssKiB += kib;
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            s->PrivateKiB += kib;
    }
}

TSample Measure(qint64 skip) {
    TSample s;
    const QList<qint64> tree = Tree(getpid(), skip);
    for (qint64 p : tree)
        Add(p, &s);
    s.Processes = int(tree.size());
    return s;
}

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (done()) return true;
        Wait(50);
    }
    return done();
}

void Print(const char* what, const TSample& s, const TSample& base) {
    std::printf("  %-24s PSS %7.1f MiB (%+7.1f)   private %7.1f MiB (%+7.1f)   %d process(es)\n",
                what, s.PssKiB / 1024.0, (s.PssKiB - base.PssKiB) / 1024.0, s.PrivateKiB / 1024.0,
                (s.PrivateKiB - base.PrivateKiB) / 1024.0, s.Processes);
    std::fflush(stdout);
}

class TBenchController : public QObject, public IMainController {
public:
    QPoint GetNewNotesPos(int, int) override { return {}; }
    void CreateNewNote(const QString&) override {}
    void GetNotesFromSrv() override {}
    QObject* MainForm() override { return this; }
    void CloseMainForm() override {}
    void RunMainAction(TMainAction) override {}
    void UploadNoteChanges(const QString&, TUploadFields, bool) override {}
    void DeleteOnService(const QString&) override {}
    void RefreshNote(const QString&, QObject*, std::function<void()>) override {}
    void CreateClientSock() override {}
    void CloseClientSock() override {}
    QMediaPlayer* SharedPlayer() override { return nullptr; }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    TServerProcess service;
    if (!service.IsRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(service.ErrorText()));
        return 1;
    }
    const QString id = service.RunCommand(
        {"add-account", "--email", "bench@example.org", "--password", "bench-pass"});
    QTemporaryDir data;
    DataPath = data.path() + "/";
    AppPath = QStringLiteral(PIMO_BIN_DIR) + "/";
    QFile ini(DataPath + "service.ini");
    if (!ini.open(QIODevice::WriteOnly)) return 1;
    ini.write(("[Service]\nNoteSiteUrl=" + service.NoteSiteUrl() + "\n").toUtf8());
    ini.close();
    TServiceSettings settings;
    settings.LoadFromFile(DataPath + "service.ini");
    TNoteOptions options;
    options.SetService(settings);
    options.SetAccount({id.trimmed(), "bench@example.org", PasswordDigest("bench-pass")});
    NoteOptions = &options;
    TLanguageObject lang;
    lang.LoadDefaults();
    LanguageObject = &lang;
    TBenchController controller;
    MainController = &controller;

    // A window of the program's own, as a note would be.
    QLabel note("note");
    note.show();
    Wait(3000); // past the start's lazy set-up
    const qint64 server = service.ProcessId();
    const TSample base = Measure(server);
    std::printf("page windows: PSS of the program and every process it started\n");
    Print("before any page window", base, base);

    bool ok = true;
    for (const char* kind : {"phone download page", "update history"}) {
        for (int round = 1; round <= Rounds; ++round) {
            TWebDialog* dlg = nullptr;
            if (QByteArray(kind) == "update history") {
                auto* h = new TFmUpdateHistory(&note);
                h->NoteID = "bench-note";
                dlg = h;
            } else {
                dlg = new TFmQrcodeDl(&controller);
            }
            bool loaded = false;
            QObject::connect(dlg, &TWebDialog::Loaded, [&loaded](bool) { loaded = true; });
            QPointer<TWebDialog> alive = dlg;
            dlg->show();
            if (!WaitFor([&] { return loaded; }, 60000)) {
                std::fprintf(stderr, "%s: the page did not load\n", kind);
                ok = false;
                break;
            }
            Wait(1500); // the page settled
            std::printf("%s, round %d\n", kind, round);
            Print("open", Measure(server), base);
            dlg->close();
            // Every process of the window ended.
            WaitFor([&] { return alive.isNull() && Measure(server).Processes == base.Processes; },
                    30000);
            Wait(1000);
            Print("closed", Measure(server), base);
        }
    }
    MainController = nullptr;
    LanguageObject = nullptr;
    NoteOptions = nullptr;
    return ok ? 0 : 1;
}
