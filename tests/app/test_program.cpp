// Starts the real program as a user would and looks at what it leaves behind.

#include "common/testmain.h"

#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <sqlite3.h>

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

    void Start(QProcess& p) {
        p.setProcessEnvironment(Env());
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(PIMO_PROGRAM), {});
        QVERIFY(p.waitForStarted(10000));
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
