// The real program against the reference service, driven as a user would:
// on a virtual screen with a window manager and a tray, the tray menu opens
// Sign Up and Sign In, xdotool types into the dialogs, and afterwards
// config.ini holds the account, the phone download page is open and the
// account's notes have arrived.

#include "common/serverprocess.h"
#include "common/testmain.h"

#include "cloud/servicerequests.h"
#include "core/noteoptions.h"

#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <sqlite3.h>

namespace {

// Runs xdotool and returns what it printed.
QString Xdo(const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(QStringLiteral(PIMO_XDOTOOL), args);
    p.waitForFinished(20000);
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// Windows whose title matches the pattern exactly, visible ones only.
QStringList WindowsNamed(const QString& title) {
    const QString out =
        Xdo({"search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(title) + "$"});
    return out.isEmpty() ? QStringList() : out.split('\n');
}

QString WaitWindow(const QString& title, int timeoutMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        const QStringList ids = WindowsNamed(title);
        if (!ids.isEmpty()) return ids.first();
        QTest::qWait(200);
    }
    return QString();
}

QRect Geometry(const QString& window) {
    const QString out = Xdo({"getwindowgeometry", "--shell", window});
    QMap<QString, int> v;
    for (const QString& line : out.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) v[line.left(eq)] = line.mid(eq + 1).toInt();
    }
    return QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
}

// Clicks the program's tray icon and picks the n-th entry of its menu with
// the keyboard.
bool TrayMenuEntry(const QRect& icon, int n) {
    Xdo({"mousemove", QString::number(icon.center().x()), QString::number(icon.center().y()),
         "click", "1"});
    QTest::qWait(700);
    QStringList keys{"key", "--delay", "80"};
    for (int i = 0; i < n; ++i)
        keys << "Down";
    keys << "Return";
    int rc = 0;
    Xdo(keys, &rc);
    return rc == 0;
}

// Opens the dialog behind the n-th tray menu entry; a click that came
// before the menu was ready is tried again.
QString OpenFromTray(const QRect& icon, int n, const QString& title) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!TrayMenuEntry(icon, n)) continue;
        const QString w = WaitWindow(title, 15000);
        if (!w.isEmpty()) return w;
        Xdo({"key", "Escape"});
    }
    return QString();
}

void Type(const QString& window, const QStringList& fields) {
    Xdo({"windowactivate", "--sync", window});
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0) Xdo({"key", "Tab"});
        Xdo({"type", "--delay", "15", fields[i]});
    }
}

// Answers the message box with this title by pressing Return on it.
bool Acknowledge(const QString& title) {
    const QString box = WaitWindow(title);
    if (box.isEmpty()) return false;
    Xdo({"windowactivate", "--sync", box});
    Xdo({"key", "Return"});
    QElapsedTimer t;
    t.start();
    while (WindowsNamed(title).contains(box) && t.elapsed() < 10000)
        QTest::qWait(100);
    return !WindowsNamed(title).contains(box);
}

// The titles of the visible windows, to tell what showed up instead.
QString VisibleTitles() {
    QStringList titles;
    for (const QString& w : Xdo({"search", "--onlyvisible", "--name", "."}).split('\n'))
        if (!w.isEmpty()) titles << Xdo({"getwindowname", w});
    return titles.join(" | ");
}

bool StoreHasNote(const QString& db, const QString& id) {
    sqlite3* h = nullptr;
    bool found = false;
    if (sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, "SELECT 1 FROM notes WHERE id = ?", -1, &st, nullptr) ==
            SQLITE_OK) {
            const QByteArray v = id.toUtf8();
            sqlite3_bind_text(st, 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            found = sqlite3_step(st) == SQLITE_ROW;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return found;
}

} // namespace

class TestAccountBlackBox : public QObject {
    Q_OBJECT
    std::unique_ptr<TServerProcess> FService;
    QProcess FTray;
    QProcess FProgram;
    QRect FIcon;
    QString FNoteId;
    int FNoteWindowsBefore = -1;
    const QString FEmail = "robin@example.org";
    const QString FPassword = "robin-secret";

    QString DataDir() const { return qEnvironmentVariable("XDG_DATA_HOME") + "/Pimo/Note/"; }

private slots:
    void initTestCase() {
        FService = std::make_unique<TServerProcess>();
        QVERIFY2(FService->IsRunning(), qPrintable(FService->ErrorText()));

        QDir().mkpath(DataDir());
        QFile ini(DataDir() + "config.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[config]\nLanguage=English\n[General]\nShowNoTrayHint=0\n"
                          "[Service]\nNoteSiteUrl=%1\nSignOnBaseUrl=%2\nCaCertificates=%3\n"
                          "MakerSiteUrl=%1\nAdServiceUrl=%1/getad.php\nPushServerHost=127.0.0.1\n"
                          "PushServerPort=%4\n")
                      .arg(FService->NoteSiteUrl(), FService->SignOnBaseUrl(), FService->CertPath(),
                           QString::number(FService->PushPort()))
                      .toUtf8());
        ini.close();

        // A tray for the icon.
        FTray.start("trayer",
                    {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "80",
                     "--heighttype", "pixel", "--height", "24", "--expand", "false"});
        QVERIFY(FTray.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!Xdo({"search", "--class", "trayer"}).isEmpty(), 10000);
        QTest::qWait(300);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        // The page windows' browser, run as root in a container.
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        FProgram.setProcessEnvironment(env);
        FProgram.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProgram.start(QStringLiteral(PIMO_PROGRAM), {});
        QVERIFY(FProgram.waitForStarted());

        // The icon: the program's small window inside the tray.
        QElapsedTimer t;
        t.start();
        while (FIcon.isEmpty() && t.elapsed() < 20000) {
            for (const QString& w : Xdo({"search", "--classname", "orvalet"}).split('\n')) {
                const QRect g = Geometry(w);
                if (!w.isEmpty() && g.width() > 0 && g.width() <= 32 && g.height() <= 32) FIcon = g;
            }
            if (FIcon.isEmpty()) QTest::qWait(200);
        }
        QVERIFY2(!FIcon.isEmpty(), "the program's tray icon did not appear");
    }

    void cleanupTestCase() {
        if (FProgram.state() != QProcess::NotRunning) {
            ::kill(pid_t(FProgram.processId()), SIGTERM);
            if (!FProgram.waitForFinished(20000)) FProgram.kill();
        }
        FTray.terminate();
        FTray.waitForFinished(5000);
    }

    void signUpThenSignInThroughTheTray() {
        // The menu: Add Note, Sign In, Sign Up, ...
        const QString signUp = OpenFromTray(FIcon, 3, "Free Sign Up");
        QVERIFY2(!signUp.isEmpty(), "the sign-up dialog did not open");
        Type(signUp, {FEmail, "Robin", FPassword, FPassword});
        Xdo({"key", "Return"});
        if (!Acknowledge("Information"))
            QFAIL(qPrintable("no answer to the sign-up; windows: " + VisibleTitles()));
        QTRY_VERIFY_WITH_TIMEOUT(WindowsNamed("Free Sign Up").isEmpty(), 10000);

        // The phone application has made a note for the new account.
        QTemporaryDir dir;
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QVERIFY(picture.save(dir.filePath("hand.png")));
        FNoteId = FService
                      ->RunCommand({"add-note", "--email", FEmail, "--type", "2", "--file",
                                    dir.filePath("hand.png"), "--text", "from the phone"})
                      .trimmed();
        QVERIFY2(!FNoteId.isEmpty(), "the service did not add the note");

        FNoteWindowsBefore = int(WindowsNamed("Pimo Note").size());
        const QString signIn = OpenFromTray(FIcon, 2, "Sign In");
        QVERIFY2(!signIn.isEmpty(), "the sign-in dialog did not open");
        // Blanks around the name: sent trimmed, kept as typed.
        Type(signIn, {"  " + FEmail + " ", FPassword});
        Xdo({"key", "Return"});
        if (!Acknowledge("Information"))
            QFAIL(qPrintable("no answer to the sign-in; windows: " + VisibleTitles()));
        QTRY_VERIFY_WITH_TIMEOUT(WindowsNamed("Sign In").isEmpty(), 10000);

        // The account is stored, the credential protected.
        TNoteOptions saved;
        saved.LoadFromFile(DataDir() + "config.ini");
        const TAccount account = saved.Account();
        QCOMPARE(account.UserID, QString("12345")); // the service's first account
        QCOMPARE(account.UserName, "  " + FEmail + " ");
        QCOMPARE(account.UserPass, PasswordDigest(FPassword));
        QFile raw(DataDir() + "config.ini");
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(raw.readAll());
        const QRegularExpressionMatch pass =
            QRegularExpression("\\nUserPass=([^\\n]*)\\n").match(text);
        QVERIFY(pass.hasMatch());
        QVERIFY(!pass.captured(1).isEmpty());
        QVERIFY(!text.contains(PasswordDigest(FPassword)));
        QVERIFY(!text.contains(FPassword));

        // The phone download page opened in its own window.
        QVERIFY2(!WaitWindow("Download by qrcode", 60000).isEmpty(),
                 "the phone download page did not open");
    }

    // The sign-in asked the service for the account's notes: the phone's
    // note is stored and shown on the desktop.
    void accountNotesAppearAfterSignIn() {
        QVERIFY(!FNoteId.isEmpty());
        QVERIFY(FNoteWindowsBefore >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(StoreHasNote(DataDir() + "orvalet.mdb", FNoteId), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(int(WindowsNamed("Pimo Note").size()), FNoteWindowsBefore + 1,
                                  10000);
    }
};

PIMO_TEST_MAIN(TestAccountBlackBox)
#include "test_account_blackbox.moc"
