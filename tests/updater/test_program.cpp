// The built updater, copied into a throw-away program folder, against the
// static file server: a silent package over HTTPS, and a shown one over plain
// HTTP signed with scripts/sign-manifest.sh, whose window is driven with
// xdotool on the virtual screen the test command starts.

#include "common/testmain.h"
#include "updatefixture.h"

#include <QProcess>
#include <QStandardPaths>

using UpdTest::TTestFile;

namespace {

// Runs a helper command to its end, waiting at most 20 seconds, and returns its trimmed standard
// output. A crash reports -1 through exitCode.
QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QStringList VisibleWindows(const QString& title) {
    // The title is anchored with ^ and $, so xdotool's pattern matches only windows with exactly
    // that name.
    return Run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"})
        .split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Each test gets a fresh server and program folder from init. FTemp is made once for the object
// and serves as the updater's TMPDIR and as the place for the signing key.
class TestUpdateProgram : public QObject {
    Q_OBJECT
    std::unique_ptr<UpdTest::TUpdateServer> FServer;
    std::unique_ptr<UpdTest::TProgramFolder> FApp;
    QTemporaryDir FTemp;

    // Copies the built updater into the program folder as "update" and makes it executable. The
    // copy fails if a file already has that name, which a fresh folder rules out.
    void PlaceUpdater() const {
        const QString target = FApp->Path() + "/update";
        QVERIFY(QFile::copy(QStringLiteral(PIMO_UPDATE_PROGRAM), target));
        QVERIFY(QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner));
    }

    void Start(QProcess& p, const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The updater's temporary files go into FTemp. Pinning LANG and removing LC_ALL and
        // LC_MESSAGES, which would override it, keeps the window titles in English so the "Auto
        // Update" search can find them.
        env.insert("TMPDIR", FTemp.path());
        env.insert("LANG", "en_US.UTF-8");
        env.remove("LC_ALL");
        env.remove("LC_MESSAGES");
        p.setProcessEnvironment(env);
        // Forwarded channels send the updater's output into the test log.
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        // Started as the note program starts it: the product name as one argument.
        p.start(FApp->Path() + "/update", args);
    }

    // Waits for the program's end while the file server keeps answering.
    static void WaitForEnd(QProcess& p) {
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 60000);
        // A crash or a non-zero exit fails the test, even when the files look updated.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

private slots:
    void init() {
        FServer = std::make_unique<UpdTest::TUpdateServer>();
        // A new server on new free ports for each test; cleanup stops it before the folder is
        // deleted.
        QVERIFY(FServer->Start());
        FApp = std::make_unique<UpdTest::TProgramFolder>();
    }

    void cleanup() {
        FServer.reset();
        FApp.reset();
    }

    void silentUpdate() {
        PlaceUpdater();
        // HTTPS root, no ignored version and no public key, but the test certificate as CA so the
        // updater accepts the self-signed server.
        FApp->WriteIni(FServer->HttpsRoot(), FServer->HttpsRoot() + "filever.xml", {}, {},
                       UpdTest::CertificatePath());
        const QList<TTestFile> installed{{"orvalet", "1", "old program"},
                                         {"Sound/Meow.mp3", "1", "old meow"}};
        FApp->Put("filever.xml", UpdTest::MakeManifest(1, installed));
        for (const TTestFile& f : installed)
            FApp->Put(f.Src, f.Content);
        const QList<TTestFile> package{{"orvalet", "2", "new program"},
                                       {"Sound/Meow.mp3", "2", "new meow"},
                                       {"languages/English.lng", "1", "texts"}};
        // The third argument marks the package silent, so no window should appear.
        const QByteArray manifest = UpdTest::MakeManifest(2, package, true);
        FServer->Put("filever.xml", manifest);
        for (const TTestFile& f : package)
            FServer->Put(f.Src.toLower(), f.Content);

        QProcess p;
        Start(p, {"Pimo Note"});
        WaitForEnd(p);
        for (const TTestFile& f : package)
            QCOMPARE(FApp->Read(f.Src), f.Content);
        // The local manifest must become the server's copy byte for byte, and no UpdateBackup
        // folder may be left behind.
        QCOMPARE(FApp->Read("filever.xml"), manifest);
        QVERIFY(!FApp->Exists("UpdateBackup"));
    }

    void shownUpdate() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X11 platform (run by the test command under Xvfb)");
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) QSKIP("xdotool is not installed");
        PlaceUpdater();

        // The publisher's key and signature, made with the project's script.
        const QString script = PimoTest::SourceDir() + "/scripts/sign-manifest.sh";
        const QString key = FTemp.filePath("publisher.pem");
        int rc = -1;
        // With --new-key the script writes the key file and prints the public key, which Run
        // returns as stdout. That key goes into update.ini as PublicKey.
        const QString publicKey = Run(script, {"--new-key", key}, &rc);
        QCOMPARE(rc, 0);
        FApp->WriteIni(FServer->HttpRoot(), FServer->HttpRoot() + "filever.xml", {}, publicKey);

        FApp->Put("filever.xml", UpdTest::MakeManifest(1, {{"orvalet", "1", "old program"}}));
        FApp->Put("orvalet", "old program");
        const QList<TTestFile> package{{"orvalet", "2", "new program"},
                                       {"help/Guide.txt", "1", "guide"}};
        // Not silent, so the updater shows its window and waits.
        const QByteArray manifest = UpdTest::MakeManifest(2, package);
        FServer->Put("filever.xml", manifest);
        for (const TTestFile& f : package)
            FServer->Put(f.Src.toLower(), f.Content);
        // Signs the served manifest after it is written. The updater is then expected to fetch
        // filever.xml.sig, as checked at the end.
        Run(script, {key, FServer->Folder() + "/filever.xml"}, &rc);
        QCOMPARE(rc, 0);

        QProcess p;
        Start(p, {"Pimo Note"});
        QStringList windows;
        // The assignment inside the condition runs on every retry, so windows holds the latest
        // search result when the loop ends.
        QTRY_VERIFY_WITH_TIMEOUT(!(windows = VisibleWindows("Auto Update")).isEmpty(), 30000);
        const QString window = windows.first();
        QCOMPARE(FApp->Read("orvalet"), QByteArray("old program")); // waiting for the user

        // Update sits left of Cancel at the window's bottom right.
        const QString geometry = Run("xdotool", {"getwindowgeometry", "--shell", window});
        const QRegularExpressionMatch size =
            QRegularExpression("WIDTH=(\\d+)\\s+HEIGHT=(\\d+)").match(geometry);
        QVERIFY2(size.hasMatch(), qPrintable(geometry));
        // The click point is measured back from the bottom-right corner. In a 400 by 300 window it
        // lands at (264, 278).
        const int x = size.captured(1).toInt() - 136, y = size.captured(2).toInt() - 22;
        Run("xdotool", {"mousemove", "--window", window, QString::number(x), QString::number(y),
                        "click", "1"});
        // "Update finished!" waits for its OK.
        QString box;
        // The lambda runs on each retry and takes any visible "Auto Update" window that is not the
        // main one as the message box.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QString& w : VisibleWindows("Auto Update"))
                    if (w != window) box = w;
                return !box.isEmpty();
            }(),
            30000);
        // --sync waits until the box really has focus, so the Return key reaches it.
        Run("xdotool", {"windowfocus", "--sync", box});
        Run("xdotool", {"key", "Return"});
        WaitForEnd(p);

        for (const TTestFile& f : package)
            QCOMPARE(FApp->Read(f.Src), f.Content);
        QCOMPARE(FApp->Read("filever.xml"), manifest);
        QVERIFY(FServer->RequestedPaths().contains("/update/filever.xml.sig"));
    }
};

PIMO_TEST_MAIN(TestUpdateProgram)
#include "test_program.moc"
