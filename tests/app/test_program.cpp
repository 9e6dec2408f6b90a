// Starts the real program as a user would and looks at what it leaves behind.

#include "common/testmain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <csignal>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TRow {
    int Count = 0;
    int ShowAsList = -1;
    bool CommitedNull = false;
    bool TextNull = false;
    int Columns = 0;
};

TRow ReadStore(const QString& path) {
    TRow r;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return r;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(notes)", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            ++r.Columns;
    sqlite3_finalize(st);
    if (sqlite3_prepare_v2(db, "SELECT showaslist, commited, mynote FROM notes", -1, &st,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++r.Count;
            r.ShowAsList = sqlite3_column_int(st, 0);
            r.CommitedNull = sqlite3_column_type(st, 1) == SQLITE_NULL;
            r.TextNull = sqlite3_column_type(st, 2) == SQLITE_NULL;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return r;
}

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
    QTemporaryDir FHome;

    QProcessEnvironment Env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", FHome.filePath("data"));
        env.insert("XDG_CONFIG_HOME", FHome.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", FHome.filePath("runtime"));
        return env;
    }
    QString DataDir() const { return FHome.filePath("data/Pimo/Note/"); }

    void Start(QProcess& p, const QProcessEnvironment& env) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(PIMO_PROGRAM), {});
        QVERIFY(p.waitForStarted(10000));
    }
    void Start(QProcess& p) { Start(p, Env()); }

    // Runs the program to its end; it must end by itself, with a clear line
    // on stderr and an error code (never a silent 0, never Qt's abort).
    void ExpectRefusal(QProcessEnvironment env, const QString& expected) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PIMO_PROGRAM), {});
        QVERIFY(p.waitForStarted(10000));
        QVERIFY(p.waitForFinished(15000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(expected), qPrintable(err));
    }

    void WriteConfig(const QString& text) {
        QDir().mkpath(DataDir());
        QFile f(DataDir() + "config.ini");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    static void Terminate(QProcess& p) {
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

private slots:
    void initTestCase() {
        for (const char* d : {"data", "config", "runtime"})
            QDir(FHome.path()).mkpath(d);
        QFile::setPermissions(FHome.filePath("runtime"), QFileDevice::ReadOwner |
                                                             QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
    }

    void firstStartSecondInstanceAndExit() {
        QProcess first;
        Start(first);
        // The first start makes one blank note and a computer identifier.
        TRow row;
        QTRY_VERIFY_WITH_TIMEOUT((row = ReadStore(DataDir() + "orvalet.mdb")).Count == 1, 15000);
        QCOMPARE(row.Columns, 28);
        QCOMPARE(row.ShowAsList, 2);
        QVERIFY(row.CommitedNull);
        QVERIFY(row.TextNull); // the hint is shown, not stored
        const QString ini = ReadText(DataDir() + "config.ini");
        const QRegularExpression pcid("PcID=([0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12})\\n");
        QVERIFY2(pcid.match(ini).hasMatch(), qPrintable(ini));
        QVERIFY(ini.contains("Language=Chinese"));

        // A second start while the first runs ends at once, silently.
        QProcess second;
        Start(second);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray());
        QCOMPARE(first.state(), QProcess::Running);

        Terminate(first);
        QCOMPARE(ReadStore(DataDir() + "orvalet.mdb").Count, 1);
        QCOMPARE(ReadText(DataDir() + "config.ini"), ini); // saved again, unchanged

        // The next start loads the existing note instead of making another.
        QProcess again;
        Start(again);
        QTest::qWait(1500);
        QCOMPARE(again.state(), QProcess::Running);
        Terminate(again);
        QCOMPARE(ReadStore(DataDir() + "orvalet.mdb").Count, 1);
    }

    // A second start tells the running program to show its notes: here the
    // notes were hidden from the tray, and the running program shows them
    // and keeps that choice.
    void secondStartShowsTheNotes() {
        // A first start of its own: its blank note tells that it is up.
        QTemporaryDir data;
        const QString folder = data.filePath("Pimo/Note/");
        QDir().mkpath(folder);
        QFile ini(folder + "config.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[config]\nLanguage=English\n[General]\nShowNotesOnDesk=0\nShowNoTrayHint=0\n");
        ini.close();
        QProcessEnvironment env = Env();
        env.insert("XDG_DATA_HOME", data.path());
        QProcess first;
        Start(first, env);
        QTRY_VERIFY_WITH_TIMEOUT(ReadStore(folder + "orvalet.mdb").Count == 1, 15000);
        QVERIFY(ReadText(folder + "config.ini").contains("ShowNotesOnDesk=0"));
        QProcess second;
        Start(second, env);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(ReadText(folder + "config.ini").contains("ShowNotesOnDesk=1"),
                                 10000);
        QCOMPARE(first.state(), QProcess::Running);
        Terminate(first);
    }

    // No display that Qt can use: the program says what is missing and ends
    // with an error instead of Qt's abort.
    void noUsableDisplay_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing set") << ""
                                     << ""
                                     << "no X display is set (DISPLAY)";
        QTest::newRow("dead X display") << ":4711"
                                        << ""
                                        << "the X display \":4711\" (DISPLAY) cannot be opened";
        QTest::newRow("Wayland not running")
            << ""
            << "wayland-gone"
            << "the Wayland display \"wayland-gone\" (WAYLAND_DISPLAY) "
               "cannot be reached";
    }
    void noUsableDisplay() {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, expected);
        QVERIFY(!QFileInfo::exists("/tmp/.X11-unix/X4711"));
        QProcessEnvironment env = Env();
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (!display.isEmpty()) env.insert("DISPLAY", display);
        if (!wayland.isEmpty()) env.insert("WAYLAND_DISPLAY", wayland);
        ExpectRefusal(env, expected);
        // The user's own choice of the X11 platform is checked the same way.
        env.insert("QT_QPA_PLATFORM", "xcb");
        ExpectRefusal(env, "Pimo Note cannot start");
    }

    // Wayland without XWayland: the program runs on the Wayland platform and
    // says that notes cannot place themselves there.
    void waylandWithoutXWayland() {
        const QString weston = QStandardPaths::findExecutable("weston");
        if (weston.isEmpty()) QSKIP("needs weston (scripts/deps.sh installs it)");
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        QTemporaryDir data; // a first start, so that its blank note tells it is up
        QProcessEnvironment env = Env();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("XDG_DATA_HOME", data.path());
        QProcess compositor;
        compositor.setProcessEnvironment(env);
        compositor.start(weston, {"--backend=headless-backend.so", "--socket=wayland-pimo",
                                  "--idle-time=0", "--no-config"});
        QVERIFY(compositor.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(runtime.filePath("wayland-pimo")), 15000);
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.insert("WAYLAND_DISPLAY", "wayland-pimo");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PIMO_PROGRAM), {});
        QVERIFY(p.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(ReadStore(data.filePath("Pimo/Note/orvalet.mdb")).Count == 1,
                                 15000);
        QCOMPARE(p.state(), QProcess::Running);
        Terminate(p);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains("notes open as Wayland windows") &&
                     err.contains("cannot place themselves"),
                 qPrintable(err));
        compositor.terminate();
        compositor.waitForFinished(10000);
    }

    // The running-instance guard lives only in a folder that nobody but the
    // user can write; without one the program says so and ends with an error.
    void noPrivateFolderForTheGuard_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("runtime");
        // A read-only runtime folder (the mode is checked: root writes anyway).
        QTest::newRow("read-only runtime folder") << 0500 << true;
        QTest::newRow("runtime folder others can write") << 0777 << true;
        // No runtime folder: pimo-<uid> in the temporary folder, made first by
        // someone else (as one user, only its mode can show that).
        QTest::newRow("shared pimo folder open to all") << 0777 << false;
        QTest::newRow("shared pimo folder without owner rights") << 0555 << false;
    }
    void noPrivateFolderForTheGuard() {
        QFETCH(int, mode);
        QFETCH(bool, runtime);
        WriteConfig("[config]\nLanguage=English\n");
        QTemporaryDir tmp;
        const QString folder =
            runtime ? tmp.filePath("runtime") : tmp.filePath("pimo-" + QString::number(getuid()));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)) == 0);
        QProcessEnvironment env = Env();
        env.insert("TMPDIR", tmp.path());
        if (runtime)
            env.insert("XDG_RUNTIME_DIR", folder);
        else
            env.remove("XDG_RUNTIME_DIR");
        ExpectRefusal(env, QString("and %1 is not such a folder").arg(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }

    void unreadableStoreKeepsTheTrayAndExits() {
        QFile junk(DataDir() + "orvalet.mdb");
        QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        junk.write(QByteArray(8192, '\x5a'));
        junk.close();
        QProcess p;
        Start(p);
        QTest::qWait(1500); // the error box is up; the program must not end or crash
        QCOMPARE(p.state(), QProcess::Running);
        Terminate(p);
        QFile::remove(DataDir() + "orvalet.mdb");
    }
};

PIMO_TEST_MAIN(TestProgram)
#include "test_program.moc"
