// Types into a real note of the real program on a virtual screen with a
// window manager (pointer and keyboard from xdotool), then kills the program:
// what was typed a second before is in the store.

#include "common/testmain.h"

#include <QProcess>
#include <csignal>
#include <sqlite3.h>
#include <unistd.h>

namespace {

int Run(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000)) return -1;
    if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

struct TStored {
    QString Text;
    int Commited = -1;
};

// The text of the one note in the store, as another program reads it.
TStored ReadNote(const QString& path) {
    TStored r;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT mynote, commited FROM notes", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            r.Text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            r.Commited = sqlite3_column_type(st, 1) == SQLITE_NULL ? -1 : sqlite3_column_int(st, 1);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return r;
}

} // namespace

class TestEditingWm : public QObject {
    Q_OBJECT
    QTemporaryDir FHome;

    QString DataDir() const { return FHome.filePath("data/Pimo/Note/"); }
    QString StorePath() const { return DataDir() + "orvalet.mdb"; }

    void Start(QProcess& p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_DATA_HOME", FHome.filePath("data"));
        env.insert("XDG_CONFIG_HOME", FHome.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", FHome.filePath("runtime"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(PIMO_PROGRAM), {});
        QVERIFY(p.waitForStarted(10000));
    }

    // The note's window once it is on the screen.
    QString NoteWindow() {
        QString out;
        for (int i = 0; i < 100 && out.trimmed().isEmpty(); ++i) {
            Run("xdotool", {"search", "--onlyvisible", "--name", "^Pimo Note$"}, &out);
            if (out.trimmed().isEmpty()) QTest::qWait(100);
        }
        return out.trimmed().section('\n', 0, 0);
    }

    // Double-clicks into the note and types at the end of its text.
    void EditAndType(const QString& window, const QString& typed) {
        QCOMPARE(Run("xdotool", {"mousemove", "--window", window, "60", "40"}), 0);
        QCOMPARE(Run("xdotool", {"click", "--repeat", "2", "--delay", "80", "1"}), 0);
        QTest::qWait(300);
        QCOMPARE(Run("xdotool", {"key", "--clearmodifiers", "ctrl+End"}), 0);
        QCOMPARE(Run("xdotool", {"type", "--delay", "15", typed}), 0);
    }

private slots:
    void initTestCase() {
        for (const char* d : {"data", "config", "runtime"})
            QDir(FHome.path()).mkpath(d);
        QFile::setPermissions(FHome.filePath("runtime"), QFileDevice::ReadOwner |
                                                             QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
        // English texts, and no hint box about the missing tray in the way.
        QDir().mkpath(DataDir());
        QFile f(DataDir() + "config.ini");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[config]\nLanguage=English\n[General]\nShowNoTrayHint=0\n");
    }

    void killedWhileEditing() {
        QProcess p;
        Start(p);
        const QString window = NoteWindow();
        QVERIFY2(!window.isEmpty(), "no note window appeared");
        EditAndType(window, "kept after a kill");
        // More than a second after the last key: the text is in the store.
        QTest::qWait(1600);
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(10000));
        const TStored stored = ReadNote(StorePath());
        QCOMPARE(stored.Text, QString("kept after a kill"));
        QCOMPARE(stored.Commited, 0);
    }

    // Ended by the session (SIGTERM) right after the last key: nothing is lost.
    void endedRightAfterTyping() {
        QProcess p;
        Start(p);
        const QString window = NoteWindow();
        QVERIFY2(!window.isEmpty(), "no note window appeared");
        EditAndType(window, " and more");
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        const TStored stored = ReadNote(StorePath());
        QCOMPARE(stored.Text, QString("kept after a kill and more"));
        QCOMPARE(stored.Commited, 0);
    }
};

PIMO_TEST_MAIN(TestEditingWm)
#include "test_editing_wm.moc"
