// Two installations of one account and the reference service, all real
// programs: what one installation changes, the other gets, and nothing is
// lost while the service is away.

#include "common/testmain.h"

#include "common/serverprocess.h"

#include <QCryptographicHash>
#include <QProcess>
#include <csignal>
#include <sqlite3.h>

namespace {

// One user of the note program, with a home of their own.
class TInstallation {
public:
    explicit TInstallation(const QString& name) : FName(name) {
        for (const char* sub : {"data/Pimo/Note", "config", "runtime"})
            QDir(FHome.path()).mkpath(QLatin1String(sub));
        QFile::setPermissions(FHome.filePath("runtime"), QFileDevice::ReadOwner |
                                                             QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
    }
    QString Store() const { return FHome.filePath("data/Pimo/Note/orvalet.mdb"); }

    void Configure(const QString& siteUrl, const QString& userId, const QString& email,
                   const QString& digest) {
        QFile ini(FHome.filePath("data/Pimo/Note/config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[config]\nLanguage=English\nUserID=%1\nUserName=%2\nUserPass=%3\n"
                          "[General]\nShowNoTrayHint=0\n[Service]\nNoteSiteUrl=%4\n")
                      .arg(userId, email, digest, siteUrl)
                      .toUtf8());
    }

    void Start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", FHome.filePath("data"));
        env.insert("XDG_CONFIG_HOME", FHome.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", FHome.filePath("runtime"));
        // The program says when its notes are shown: it is up then.
        env.insert("PIMO_STARTUP_PROBE", "1");
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral(PIMO_PROGRAM), {});
        QVERIFY2(FProcess.waitForStarted(10000), qPrintable(FName));
        QTRY_VERIFY_WITH_TIMEOUT(FProcess.canReadLine() || FProcess.waitForReadyRead(100), 20000);
        QVERIFY(FProcess.readLine().startsWith("PIMO-READY"));
    }
    // As the session ends it: the close sequence runs (and uploads).
    void Stop() {
        ::kill(pid_t(FProcess.processId()), SIGTERM);
        QVERIFY2(FProcess.waitForFinished(30000), qPrintable(FName));
        QCOMPARE(FProcess.exitCode(), 0);
    }

    // Runs SQL on the store while the program does not run.
    void Exec(const QString& sql) {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(Store()).constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        const QString message = error ? QString::fromUtf8(error) : QString();
        sqlite3_free(error);
        sqlite3_close(db);
        QVERIFY2(rc == SQLITE_OK, qPrintable(message));
    }
    int Count(const char* table) const {
        sqlite3* db = nullptr;
        int n = -1;
        if (sqlite3_open_v2(QFile::encodeName(Store()).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }
    // The text and commited value of a note; "<none>" when there is no row.
    QPair<QString, int> Note(const QString& id) const {
        QPair<QString, int> out{QStringLiteral("<none>"), -1};
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(Store()).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT mynote, commited FROM notes WHERE id = ?", -1, &st,
                               nullptr);
            const QByteArray key = id.toUtf8();
            sqlite3_bind_text(st, 1, key.constData(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW)
                out = {QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                       sqlite3_column_int(st, 1)};
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }

private:
    QString FName;
    QTemporaryDir FHome;
    QProcess FProcess;
};

QString Md5(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

class TestSyncEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void twoInstallationsOneAccount() {
        TServerProcess server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        const QString email = QStringLiteral("ann@example.org");
        const QString id =
            server.RunCommand({"add-account", "--email", email, "--password", "pw123456"})
                .trimmed();
        QCOMPARE(server.LastExitCode(), 0);
        TInstallation a("A"), b("B");
        a.Configure(server.NoteSiteUrl(), id, email, Md5("pw123456"));
        b.Configure(server.NoteSiteUrl(), id, email, Md5("pw123456"));

        // A's store exists once A has run; a note is then typed there.
        a.Start();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(a.Store()), 20000);
        a.Stop();
        a.Exec("INSERT INTO notes (id, mynote, form_x, form_y, form_w, form_h, form_trans,"
               " fontname, fontsize, shownote, commited, showaslist)"
               " VALUES ('N1', 'hello from A', 100, 100, 220, 100, 200, 'Tahoma', 9, 1, 0, 2)");

        // The close sends it; B gets it with its first download.
        a.Start();
        a.Stop();
        QCOMPARE(a.Note("N1"), qMakePair(QString("hello from A"), 1));
        b.Start();
        QTRY_COMPARE_WITH_TIMEOUT(b.Note("N1").first, QString("hello from A"), 20000);
        b.Stop();

        // An edit made while the service is away survives and goes up later.
        QVERIFY(server.Stop());
        a.Exec("UPDATE notes SET mynote = 'edited offline', commited = 0 WHERE id = 'N1'");
        a.Start();
        a.Stop(); // the upload on close gives up within its bound
        QCOMPARE(a.Note("N1"), qMakePair(QString("edited offline"), 0));
        QVERIFY(server.Start());
        a.Start();
        a.Stop();
        QCOMPARE(a.Note("N1"), qMakePair(QString("edited offline"), 1));
        b.Start();
        QTRY_COMPARE_WITH_TIMEOUT(b.Note("N1").first, QString("edited offline"), 20000);
        b.Stop();

        // Deleted on B while the service is away: it stays deleted, on B
        // and then on A.
        QVERIFY(server.Stop());
        b.Exec("DELETE FROM notes WHERE id = 'N1';"
               " INSERT INTO pending_deletions (id) VALUES ('N1')");
        QVERIFY(server.Start());
        b.Start();
        // Its first download sends the deletion and then sees the note gone.
        QTRY_COMPARE_WITH_TIMEOUT(b.Count("pending_deletions"), 0, 20000);
        b.Stop();
        QCOMPARE(b.Note("N1").first, QString("<none>"));
        a.Start();
        QTRY_COMPARE_WITH_TIMEOUT(a.Note("N1").first, QString("<none>"), 20000);
        a.Stop();
    }
};

PIMO_TEST_MAIN(TestSyncEndToEnd)
#include "test_sync_e2e.moc"
