// The update window and its runs against a static file server on 127.0.0.1:
// the start-up decision, the manifest's authenticity, shown and silent
// updates, failures that must leave the program as it was, Stop, the host
// program, AutoRun, and what closing the window writes.

#include "common/testmain.h"
#include "updatefixture.h"

#include "updater/fileinstaller.h"
#include "updater/fmupdate.h"
#include "updater/updmessagebox.h"

#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>

using UpdTest::TTestFile;
using TStart = TFmUpdate::TStartResult;

namespace {

// One message box the updater would have raised, recorded by the hook that init installs; tests
// compare its icon and text instead of seeing a dialog.
struct TBox {
    TUpdBoxIcon Icon;
    QString Text;
};

// The exact User-Agent header the manifest request must carry; windowListsTheWork compares it byte
// for byte with what the server recorded.
const QByteArray kUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Mozilla/4.0 (compatible; MSIE 6.0; "
    "Windows NT 5.1; SV1) ; .NET CLR 2.0.50727; .NET CLR 1.1.4322; InfoPath.1)";

// Status text a failed run leaves in lblStatus, naming the entry it stopped at; for example
// Failed("c.txt") gives "[c.txt] Failed to update!", which failedRunChangesNothing and
// stopDuringDownload wait for.
QString Failed(const QString& name) {
    return "[" + name + "] Failed to update!";
}

} // namespace

// Each test function gets a fresh server, program folder and temporary folder from init, and
// cleanup drops them, so no file, request or box carries over between functions or data rows.
class TestFmUpdate : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdTest::TUpdateServer> FServer;
    // The installed program folder; Env points AppPath and ProgramFile into it, and tests read it
    // back to prove what a run did or left alone.
    std::unique_ptr<UpdTest::TProgramFolder> FApp;
    // Temporary folder handed to the form as TempPath; the fetched server manifest is saved there
    // under ServerVerFile, and tests check that it appears, is replaced or is removed.
    std::unique_ptr<QTemporaryDir> FTemp;
    // Boxes in the order they were raised; cleared in init and again before
    // failedRunChangesNothing retries, so counts cover one run only.
    QList<TBox> FBoxes;

    // Builds the start-up environment as a real launch would: the first argument is the updater
    // inside the program folder, the second the program's display name, then extraArgs such as
    // "-show" or "-p<pid>"; langId 1033 gives English texts, 2052 Chinese ones.
    TUpdateEnv Env(const QStringList& extraArgs = {}, int langId = 1033) const {
        TUpdateEnv env;
        env.AppPath = FApp->Path();
        env.TempPath = FTemp->path();
        env.ProgramFile = FApp->Path() + "/update";
        env.LangId = langId;
        env.Args = QStringList{FApp->Path() + "/update", "Pimo Note"} + extraArgs;
        return env;
    }

    // update.ini pointing at the HTTPS root, whose certificate it trusts.
    void UseHttps() const {
        // The arguments after the two addresses are, in order, the version to ignore, the public
        // key and the CA certificate file, as closingWritesUpdateIni reads them back; here there
        // is no ignored version and no key.
        FApp->WriteIni(FServer->HttpsRoot(), FServer->HttpsRoot() + "filever.xml", {}, {},
                       UpdTest::CertificatePath());
    }

    // The package on the server: its manifest and files (fetched in lower case).
    QByteArray Publish(int version, const QList<TTestFile>& files, bool silent = false) const {
        // The manifest bytes are returned so a test can check that a successful run copied them
        // into the program folder as its new filever.xml.
        const QByteArray manifest = UpdTest::MakeManifest(version, files, silent);
        FServer->Put("filever.xml", manifest);
        // Files go onto the server under lower-cased paths because the updater requests them that
        // way, as updateReplacesTheFiles shows with Sound/Meow.mp3 fetched as
        // /update/sound/meow.mp3.
        for (const TTestFile& f : files)
            FServer->Put(f.Src.toLower(), f.Content);
        return manifest;
    }

    // What is installed: files and their manifest.
    void Install(int version, const QList<TTestFile>& files) const {
        // The local manifest is made by the same helper, never marked silent, so local and server
        // manifests differ only in version and entries.
        FApp->Put("filever.xml", UpdTest::MakeManifest(version, files));
        for (const TTestFile& f : files)
            FApp->Put(f.Src, f.Content);
    }

    // Requests for package files alone, leaving out the manifest and its signature; an empty list
    // proves nothing was downloaded before approval or after a refusal.
    QStringList FileRequests() const {
        QStringList files;
        for (const QString& p : FServer->RequestedPaths())
            if (!p.endsWith("/filever.xml") && !p.endsWith("/filever.xml.sig")) files << p;
        return files;
    }

    // qFatal ends the whole test run when a control is missing, so a renamed object name is
    // reported by name instead of a null dereference in the check that follows.
    template <typename T> static T* Child(TFmUpdate& form, const char* name) {
        T* w = form.findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }

    // A missing cell becomes an empty string, so comparing a short or broken row reports a
    // difference instead of crashing.
    static QStringList Row(QTableWidget* list, int row) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << (list->item(row, c) ? list->item(row, c)->text() : QString());
        return cells;
    }

    // The run ended in the window with this status, everything reset.
    static void VerifyEndedWith(TFmUpdate& form, const QString& status) {
        // After a run ends, both progress bars drop to zero and the button that read "Stop" during
        // the download reads "Update" and is enabled again, so the user can start over.
        QCOMPARE(Child<QLabel>(form, "lblStatus")->text(), status);
        QCOMPARE(Child<QProgressBar>(form, "pbFile")->value(), 0);
        QCOMPARE(Child<QProgressBar>(form, "pbTotal")->value(), 0);
        QCOMPARE(Child<QPushButton>(form, "btnUpdate")->text(), QString("Update"));
        QVERIFY(Child<QPushButton>(form, "btnUpdate")->isEnabled());
    }

private slots:
    // The hook is in place before any form exists, so every box the form raises lands in FBoxes; a
    // server that cannot start fails the test function before any setup depends on it.
    void init() {
        FServer = std::make_unique<UpdTest::TUpdateServer>();
        QVERIFY(FServer->Start());
        FApp = std::make_unique<UpdTest::TProgramFolder>();
        FTemp = std::make_unique<QTemporaryDir>();
        FBoxes.clear();
        SetUpdMessageHook([this](TUpdBoxIcon icon, const QString& text) {
            FBoxes.append({icon, text});
        });
    }

    // The hook is removed first because its lambda captures this and appends to FBoxes; the server
    // and both folders are then destroyed.
    void cleanup() {
        SetUpdMessageHook({});
        FServer.reset();
        FApp.reset();
        FTemp.reset();
    }

    // One row per interface language, giving the question, the five column heads and the three
    // button captions the window must show.
    void windowListsTheWork_data() {
        QTest::addColumn<int>("langId");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("heads");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("English") << 1033 << "Pimo Note has new version, update now?"
                                 << QStringList{"File Name", "Local Version", "New Version",
                                                "File Size", "MD5"}
                                 << QStringList{"Update", "Ignore This Version", "Cancel"};
        QTest::newRow("Chinese") << 2052 << "Pimo Note 有新版本了，是否更新？"
                                 << QStringList{"文件名", "当前版本", "新版本", "文件大小", "MD5"}
                                 << QStringList{"更新", "对此版本不再提醒", "取消"};
    }

    // Locally version 2 is installed; version 3 changes orvalet, keeps Sound/Meow.mp3 as it is and
    // adds help.txt, so the list is expected to hold orvalet and help.txt only.
    void windowListsTheWork() {
        QFETCH(int, langId);
        UseHttps();
        Install(2, {{"orvalet", "1", "old"}, {"Sound/Meow.mp3", "1", "meow"}});
        const QByteArray manifest = Publish(3, {{"orvalet", "1.0.0.10", "new program"},
                                                {"Sound/Meow.mp3", "1", "meow"},
                                                {"help.txt", "5", "help"}});
        TFmUpdate form(Env({}, langId));
        // A newer package without -show still opens the window, and no box is raised on the way.
        QCOMPARE(form.FormCreate(), TStart::Show);
        QVERIFY(FBoxes.isEmpty());

        QCOMPARE(form.windowTitle(), QString("Auto Update"));
        // The height is fixed at 382 while the width is only bounded below by 442, since it grows
        // with the list.
        QCOMPARE(form.height(), 382);
        QVERIFY(form.width() >= 442);
        QTEST(Child<QLabel>(form, "lblUpdateTitle")->text(), "question");
        auto* list = Child<QTableWidget>(form, "lvFileList");
        QStringList heads;
        for (int c = 0; c < list->columnCount(); ++c)
            heads << list->horizontalHeaderItem(c)->text();
        QTEST(heads, "heads");
        QTEST((QStringList{Child<QPushButton>(form, "btnUpdate")->text(),
                           Child<QPushButton>(form, "btnIgnoreTheVersion")->text(),
                           Child<QPushButton>(form, "btnCanel")->text()}),
              "buttons");
        // Every text shows whole, the digests too: the window is as wide as the list needs.
        form.show();
        // Column widths are checked only after the window is exposed, when the layout has given
        // the table its real width.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        int columns = 0;
        for (int c = 0; c < list->columnCount(); ++c) {
            for (int r = 0; r < list->rowCount(); ++r) {
                const QTableWidgetItem* item = list->item(r, c);
                // Each cell's text must be narrower than its column, each column at least as wide
                // as its header needs, and all columns together must fit the viewport, so nothing
                // is cut off or scrolled.
                QVERIFY(QFontMetrics(item->font()).horizontalAdvance(item->text()) <
                        list->columnWidth(c));
            }
            QVERIFY(list->columnWidth(c) >= list->horizontalHeader()->sectionSizeHint(c));
            columns += list->columnWidth(c);
        }
        QVERIFY2(columns <= list->viewport()->width(),
                 qPrintable(QString("%1 > %2").arg(columns).arg(list->viewport()->width())));
        // Size is the byte count of the new content: "new program" is 11 bytes, "help" is 4, and
        // the last column is the MD5 of that content.
        QCOMPARE(list->rowCount(), 2);
        QCOMPARE(Row(list, 0),
                 QStringList({"orvalet", "1", "1.0.0.10", "11", UpdTest::Md5Hex("new program")}));
        // A file the installation lacks shows its new version twice.
        QCOMPARE(Row(list, 1), QStringList({"help.txt", "5", "5", "4", UpdTest::Md5Hex("help")}));

        // Only the manifest was fetched, with a random suffix and the updater's headers.
        QCOMPARE(FServer->Requests().size(), 1);
        // The single request so far must be the manifest's, since no file is fetched before the
        // user agrees.
        const UpdTest::TRequest& req = FServer->Requests().first();
        // The manifest lives under /update/ and carries a query of one to three digits, so no
        // cache returns an old copy; the Referer is the update root itself.
        QVERIFY2(
            QRegularExpression("^/update/filever\\.xml\\?rnd=\\d{1,3}$").match(req.Path).hasMatch(),
            qPrintable(req.Path));
        QCOMPARE(req.Referer, FServer->HttpsRoot().toUtf8());
        QCOMPARE(req.UserAgent, kUserAgent);
        // The server manifest waits in the temporary folder; the write test stays.
        QCOMPARE(form.ServerVerFile(), ServerVerFileName(FServer->HttpsRoot()));
        // The saved copy in the temporary folder holds the exact bytes the server sent.
        QFile saved(FTemp->filePath(form.ServerVerFile()));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), manifest);
        // UpdateTest.ini is left in the program folder; updateReplacesTheFiles also expects it in
        // the final listing.
        QVERIFY(FApp->Exists("UpdateTest.ini"));
    }

    // A symbolic link is placed under the name the saved manifest will get, pointing at a file in
    // another folder that holds "keep me".
    void serverManifestIsWrittenAfresh() {
        // Whatever waits under the manifest's temporary name, a link to
        // another file included, is replaced and never written through.
        UseHttps();
        Install(1, {{"a.txt", "1", "a"}});
        const QByteArray manifest = Publish(2, {{"a.txt", "2", "b"}});
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath("victim.txt");
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        const QString saved = FTemp->filePath(ServerVerFileName(FServer->HttpsRoot()));
        // QFile::link makes a symbolic link on this platform, so FormCreate meets a link rather
        // than a plain file.
        QVERIFY(QFile::link(victim, saved));

        TFmUpdate form(Env());
        QCOMPARE(form.FormCreate(), TStart::Show);
        // Afterwards the name is a plain file with the manifest, and the linked file still reads
        // "keep me".
        QVERIFY(!QFileInfo(saved).isSymLink());
        QFile copy(saved);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), manifest);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
    }

    // Columns: local and server manifest versions with the special values noted, whether a.txt
    // differs, whether the package is silent, the ignored version in update.ini, whether -show is
    // passed, whether update.ini exists at all, the expected TStartResult and the text of the one
    // expected box, empty for none.
    void startOutcomes_data() {
        QTest::addColumn<int>("localVersion");  // -1: no filever.xml, -2: a damaged one
        QTest::addColumn<int>("serverVersion"); // -1: no manifest on the server
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("ini");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("box");

        const int quit = int(TStart::Quit), show = int(TStart::Show),
                  silentWait = int(TStart::SilentWait);
        // An older package or the ignored version quits quietly even with -show; 13 is past the
        // ignored 12 and shows; an unchanged package only reports "newest version" when -show
        // asks.
        QTest::newRow("older package, even with -show")
            << 5 << 4 << true << false << "" << true << true << quit << "";
        QTest::newRow("skipped version, even with -show")
            << 11 << 12 << true << false << "12" << true << true << quit << "";
        QTest::newRow("a version after the skipped one")
            << 11 << 13 << true << false << "12" << false << true << show << "";
        QTest::newRow("nothing differs, -show") << 3 << 3 << false << false << "" << true << true
                                                << quit << "You are using the newest version now.";
        QTest::newRow("nothing differs")
            << 3 << 3 << false << false << "" << false << true << quit << "";
        // With no local manifest, or one that does not parse, each listed file counts as new, so
        // version 1 still shows.
        QTest::newRow("no local manifest: every file is new")
            << -1 << 1 << false << false << "" << false << true << show << "";
        QTest::newRow("damaged local manifest: every file is new")
            << -2 << 1 << false << false << "" << false << true << show << "";
        // Start-up failures raise a box only when update.ini is missing or -show is given; a
        // failed manifest fetch without -show quits silently.
        QTest::newRow("no update.ini") << 1 << 2 << true << false << "" << false << false << quit
                                       << "update.ini is not existed!";
        QTest::newRow("manifest not fetched, -show")
            << 1 << -1 << true << false << "" << true << true << quit
            << "Failed to download update information!";
        QTest::newRow("manifest not fetched")
            << 1 << -1 << true << false << "" << false << true << quit << "";
        // A silent package waits for the timer, but -show turns it into a normal window.
        QTest::newRow("silent package")
            << 1 << 2 << true << true << "" << false << true << silentWait << "";
        QTest::newRow("silent package, -show")
            << 1 << 2 << true << true << "" << true << true << show << "";
    }

    // Each row sets up update.ini, the local installation and the server, then checks the
    // decision, any box, the silent timer and that no file was fetched.
    void startOutcomes() {
        QFETCH(int, localVersion);
        QFETCH(int, serverVersion);
        QFETCH(bool, changed);
        QFETCH(bool, silent);
        QFETCH(QString, ignore);
        QFETCH(bool, show);
        QFETCH(bool, ini);
        QFETCH(int, result);
        QFETCH(QString, box);

        if (ini)
            FApp->WriteIni(FServer->HttpsRoot(), FServer->HttpsRoot() + "filever.xml", ignore, {},
                           UpdTest::CertificatePath());
        const QList<TTestFile> installed{{"orvalet", "1", "program"}, {"a.txt", "1", "a"}};
        // -1 installs nothing, so there is no filever.xml; -2 installs and then overwrites
        // filever.xml with a truncated tag.
        if (localVersion >= 0) Install(localVersion, installed);
        if (localVersion == -2) FApp->Put("filever.xml", "<FILELIST FileCount=");
        // orvalet is published unchanged, a.txt only when changed is set; -1 publishes nothing, so
        // the manifest request fails.
        if (serverVersion >= 0)
            Publish(serverVersion,
                    {installed[0], {"a.txt", changed ? "2" : "1", changed ? "new a" : "a"}},
                    silent);

        TFmUpdate form(Env(show ? QStringList{"-show"} : QStringList{}));
        QCOMPARE(int(form.FormCreate()), result);
        QCOMPARE(FBoxes.size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty()) QCOMPARE(FBoxes.first().Text, box);
        // The silent timer runs exactly when the decision is SilentWait, since it is what later
        // starts the silent run.
        QCOMPARE(Child<QTimer>(form, "tmrUpdateSilent")->isActive(),
                 result == int(TStart::SilentWait));
        // Nothing but the manifest is fetched before the user or the timer says so.
        QVERIFY(FileRequests().isEmpty());
    }

    // Columns: whether the root is HTTPS, whether update.ini names the test CA, the signature
    // code, whether update.ini holds the public key, and the expected error text, empty meaning
    // accepted.
    void authenticity_data() {
        QTest::addColumn<bool>("https");
        QTest::addColumn<bool>("trustCa");
        QTest::addColumn<int>("signature"); // 0 none, 1 good, 2 another key, 3 other bytes
        QTest::addColumn<bool>("key");
        QTest::addColumn<QString>("box"); // empty: accepted

        const QString notSecure = "The update information was neither fetched over a secure "
                                  "connection (HTTPS) nor signed, so nothing was installed.";
        const QString badSignature = "The signature of the update information is missing or not "
                                     "valid, so nothing was installed.";
        // Over trusted HTTPS no signature is needed; over untrusted HTTPS even a good signature
        // fails at the fetch; over HTTP the key and a valid signature are both required.
        QTest::newRow("https, certificate trusted through update.ini")
            << true << true << 0 << false << "";
        QTest::newRow("https, certificate not trusted")
            << true << false << 1 << true << "Failed to download update information!";
        QTest::newRow("http, unsigned, no key") << false << false << 0 << false << notSecure;
        QTest::newRow("http, signed, but no key to check it")
            << false << false << 1 << false << notSecure;
        QTest::newRow("http, key but no signature") << false << false << 0 << true << badSignature;
        QTest::newRow("http, signed by another key") << false << false << 2 << true << badSignature;
        QTest::newRow("http, signature of other bytes")
            << false << false << 3 << true << badSignature;
        QTest::newRow("http, signed") << false << false << 1 << true << "";
    }

    // The published package would replace orvalet with "evil program", so every refused row can
    // check that the old program is still in place.
    void authenticity() {
        QFETCH(bool, https);
        QFETCH(bool, trustCa);
        QFETCH(int, signature);
        QFETCH(bool, key);
        QFETCH(QString, box);

        // A second signer supplies a key that update.ini does not hold, for signature code 2.
        UpdTest::TSigner signer, other;
        const QString root = https ? FServer->HttpsRoot() : FServer->HttpRoot();
        FApp->WriteIni(root, root + "filever.xml", {}, key ? signer.PublicKeyBase64() : QString(),
                       trustCa ? UpdTest::CertificatePath() : QString());
        Install(1, {{"orvalet", "1", "program"}});
        const QByteArray manifest = Publish(2, {{"orvalet", "2", "evil program"}});
        // The signature sits beside the manifest as filever.xml.sig; code 3 signs the manifest
        // plus one trailing space, so it matches none of the served bytes.
        if (signature == 1) FServer->Put("filever.xml.sig", signer.SignBase64(manifest));
        if (signature == 2) FServer->Put("filever.xml.sig", other.SignBase64(manifest));
        if (signature == 3) FServer->Put("filever.xml.sig", signer.SignBase64(manifest + " "));

        // -show makes each refusal raise its box, so the box text tells the cases apart.
        TFmUpdate form(Env({"-show"}));
        const TStart result = form.FormCreate();
        if (box.isEmpty()) {
            QCOMPARE(result, TStart::Show);
            QVERIFY(FBoxes.isEmpty());
            return;
        }
        QCOMPARE(result, TStart::Quit);
        QCOMPARE(FBoxes.size(), 1);
        QCOMPARE(FBoxes.first().Icon, TUpdBoxIcon::Error);
        QCOMPARE(FBoxes.first().Text, box);
        // Nothing of the refused package is kept, fetched or installed.
        QVERIFY(!QFileInfo::exists(FTemp->filePath(form.ServerVerFile())));
        QVERIFY(FileRequests().isEmpty());
        QCOMPARE(FApp->Read("orvalet"), QByteArray("program"));
    }

    // Three entries change, keep.txt stays the same and new/extra.txt is new in a folder that does
    // not exist yet.
    void updateReplacesTheFiles() {
        UseHttps();
        Install(1, {{"orvalet", "1", "old program"},
                    {"Sound/Meow.mp3", "1", "old meow"},
                    {"keep.txt", "1", "keep"}});
        // orvalet is made executable before the run, so the check after it shows the replacement
        // keeps that permission.
        QFile::setPermissions(FApp->Path() + "/orvalet",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QList<TTestFile> package{{"orvalet", "2", "new program"},
                                 {"Sound/Meow.mp3", "2", "new meow"},
                                 {"keep.txt", "1", "keep"},
                                 {"new/extra.txt", "1", "extra"}};
        package[1].Sha256 = "auto";
        const QByteArray manifest = Publish(2, package);

        // No -show here; a newer package still opens the window, and clicking Update starts the
        // run.
        TFmUpdate form(Env());
        QSignalSpy end(&form, &TFmUpdate::ProgramEnd);
        QCOMPARE(form.FormCreate(), TStart::Show);
        Child<QPushButton>(form, "btnUpdate")->click();
        // ProgramEnd is emitted once when the run succeeds; QTRY_COMPARE spins the event loop
        // while the downloads proceed.
        QTRY_COMPARE(end.size(), 1);

        QCOMPARE(FApp->Read("orvalet"), QByteArray("new program"));
        QCOMPARE(FApp->Read("Sound/Meow.mp3"), QByteArray("new meow"));
        QCOMPARE(FApp->Read("new/extra.txt"), QByteArray("extra"));
        QCOMPARE(FApp->Read("filever.xml"), manifest);
        QVERIFY(QFileInfo(FApp->Path() + "/orvalet").isExecutable());
        // Fetched below UpdateRoot in lower case, installed with the manifest's case.
        QCOMPARE(FileRequests(), QStringList({"/update/orvalet", "/update/sound/meow.mp3",
                                              "/update/new/extra.txt"}));
        for (const UpdTest::TRequest& r : FServer->Requests())
            if (!r.Path.contains("filever.xml")) {
                QCOMPARE(r.Accept, QByteArray("text/html, */*"));
                QCOMPARE(r.Referer, FServer->HttpsRoot().toUtf8());
                QVERIFY2(!r.Path.contains('?'), qPrintable(r.Path));
            }
        // Success raises exactly one box, an Information one.
        QCOMPARE(FBoxes.size(), 1);
        QCOMPARE(FBoxes.first().Icon, TUpdBoxIcon::Information);
        QCOMPARE(FBoxes.first().Text, QString("Update finished!"));
        // The folder ends with exactly these files: keep.txt is not fetched again, and nothing of
        // the download is left behind.
        QCOMPARE(FApp->Files(),
                 QStringList({"Sound/Meow.mp3", "UpdateTest.ini", "filever.xml", "keep.txt",
                              "new/extra.txt", "orvalet", "update.ini"}));
    }

    // fault 0 and 1 put a path outside the folder into the third entry, 2 and 4 give it a wrong
    // MD5 or SHA-256, 3 leaves it off the server; mismatchBox marks the rows that raise the digest
    // box.
    void failedRunChangesNothing_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("mismatchBox");
        QTest::newRow("entry leaving the folder") << 0 << "../evil.sh" << false;
        QTest::newRow("absolute entry") << 1 << "/tmp/evil.sh" << false;
        QTest::newRow("digest mismatch") << 2 << "c.txt" << true;
        QTest::newRow("third of five not on the server") << 3 << "c.txt" << false;
        QTest::newRow("SHA-256 mismatch") << 4 << "c.txt" << true;
    }

    // Five entries where the third is the faulty one, so two files may already be fetched when the
    // run fails; the checks below demand that nothing in the folder changes anyway.
    void failedRunChangesNothing() {
        QFETCH(int, fault);
        QFETCH(QString, name);
        QFETCH(bool, mismatchBox);
        UseHttps();
        const QStringList names{"a.txt", "b/b.txt", "c.txt", "d.txt", "orvalet"};
        QList<TTestFile> installed, package;
        for (const QString& n : names) {
            installed.append({n, "1", "old " + n.toUtf8()});
            package.append({n, "2", "new " + n.toUtf8()});
        }
        package[2].Src = name;
        // The digest is of other bytes, so the served content "new c.txt" cannot match it.
        if (fault == 2) package[2].Md5 = UpdTest::Md5Hex("something else");
        if (fault == 4) package[2].Sha256 = UpdTest::Sha256Hex("something else");
        Install(1, installed);
        const QByteArray oldManifest = FApp->Read("filever.xml");
        const QByteArray manifest = UpdTest::MakeManifest(2, package);
        FServer->Put("filever.xml", manifest);
        // With fault 3 the third entry is not put on the server, so its download fails.
        for (const TTestFile& f : package)
            if (fault != 3 || f.Src != name) FServer->Put(f.Src.toLower(), f.Content);

        TFmUpdate form(Env());
        QSignalSpy end(&form, &TFmUpdate::ProgramEnd);
        QCOMPARE(form.FormCreate(), TStart::Show);
        // The snapshot is taken after FormCreate, so the comparison covers only what the failed
        // run did.
        const QStringList before = FApp->Files();
        Child<QPushButton>(form, "btnUpdate")->click();
        QTRY_COMPARE(Child<QLabel>(form, "lblStatus")->text(), Failed(name));
        VerifyEndedWith(form, Failed(name));
        // Both digest faults raise the same MD5 text with no icon; path faults and the missing
        // file raise nothing.
        QCOMPARE(FBoxes.size(), mismatchBox ? 1 : 0);
        if (mismatchBox) {
            QCOMPARE(FBoxes.first().Icon, TUpdBoxIcon::None);
            QCOMPARE(FBoxes.first().Text, "Failed to download " + name +
                                              ", the MD5 value is not right. Please try again!");
        }
        // A refused path is refused before anything is fetched.
        if (fault <= 1) QVERIFY(FileRequests().isEmpty());
        // A failed run does not emit ProgramEnd; the window stays open for another try.
        QCOMPARE(end.size(), 0);
        QCOMPARE(FApp->Files(), before);
        for (const TTestFile& f : installed)
            QCOMPARE(FApp->Read(f.Src), f.Content);
        QCOMPARE(FApp->Read("filever.xml"), oldManifest);
        // A path leaving the folder must not have created a file beside it.
        QVERIFY(!QFileInfo::exists(FApp->Path() + "/../evil.sh"));

        // Once the server holds what the manifest says, Update starts over and succeeds.
        if (fault >= 2) {
            // The server is made to match the manifest: fault 3 gets the real content, faults 2
            // and 4 get "something else", which both wrong digests were computed from; requests
            // are cleared so the second run is counted alone and fetches all five files again.
            const QByteArray mended = fault == 3 ? package[2].Content : "something else";
            FServer->Put(name, mended);
            FServer->ClearRequests();
            FBoxes.clear();
            Child<QPushButton>(form, "btnUpdate")->click();
            QTRY_COMPARE(end.size(), 1);
            QCOMPARE(FileRequests().size(), names.size());
            for (const TTestFile& f : package)
                QCOMPARE(FApp->Read(f.Src), f.Src == name ? mended : f.Content);
        }
    }

    // The update root points at the stall server while the manifest still comes from FServer.
    void stopDuringDownload() {
        UpdTest::TStallServer stall;
        FApp->WriteIni(stall.Root(), FServer->HttpsRoot() + "filever.xml", {}, {},
                       UpdTest::CertificatePath());
        Install(1, {{"big.bin", "1", "old big"}});
        // A file of 1,000,000 bytes, so the download is still running when Stop is clicked.
        Publish(2, {{"big.bin", "2", QByteArray(1000000, 'x')}});

        TFmUpdate form(Env());
        QCOMPARE(form.FormCreate(), TStart::Show);
        const QStringList before = FApp->Files();
        auto* button = Child<QPushButton>(form, "btnUpdate");
        button->click();
        // The button reads "Stop" as soon as the run starts.
        QCOMPARE(button->text(), QString("Stop"));
        // Waits until some bytes are counted; on a timeout the message shows the connection count,
        // the bar's maximum and the status.
        QTRY_VERIFY2(Child<QProgressBar>(form, "pbFile")->value() > 0,
                     qPrintable(QString("%1 %2 %3")
                                    .arg(stall.Connections())
                                    .arg(Child<QProgressBar>(form, "pbFile")->maximum())
                                    .arg(Child<QLabel>(form, "lblStatus")->text())));
        QCOMPARE(Child<QLabel>(form, "lblStatus")->text(), QString("Updating... big.bin"));
        // The second click is Stop: the run ends as a failure of big.bin, the folder is unchanged
        // and the file was requested over one connection only.
        button->click();
        VerifyEndedWith(form, Failed("big.bin"));
        QCOMPARE(FApp->Files(), before);
        QCOMPARE(FApp->Read("big.bin"), QByteArray("old big"));
        QCOMPARE(stall.Connections(), 1);
    }

    // which: 0 runs a copy of sleep named orvalet in the program folder, 1 runs sleep itself, 2
    // runs an orvalet copy from another folder; stopped says whether the run must end it.
    void hostProcess_data() {
        QTest::addColumn<int>("which"); // 0 this folder's note program, 1 another program,
                                        // 2 a note program of another folder
        QTest::addColumn<bool>("stopped");
        QTest::newRow("the note program of this folder") << 0 << true;
        QTest::newRow("a foreign process") << 1 << false;
        QTest::newRow("the note program of another folder") << 2 << false;
    }

    void hostProcess() {
        QFETCH(int, which);
        QFETCH(bool, stopped);
        const QString sleep = QStandardPaths::findExecutable("sleep");
        QVERIFY(!sleep.isEmpty());
        QTemporaryDir otherFolder;
        const QString program = which == 0   ? FApp->Path() + "/orvalet"
                                : which == 1 ? sleep
                                             : otherFolder.filePath("orvalet");
        if (which != 1) QVERIFY(QFile::copy(sleep, program));
        QProcess host;
        // Sleeping 120 seconds keeps the host running through the whole update.
        host.start(program, {"120"});
        QVERIFY(host.waitForStarted());

        UseHttps();
        Install(1, {{"data.txt", "1", "old"}});
        Publish(2, {{"data.txt", "2", "new"}});
        // The process id is passed as "-p<pid>", and FormCreate is expected to parse it into
        // Args().HostProcess.
        TFmUpdate form(Env({QStringLiteral("-p%1").arg(host.processId())}));
        QSignalSpy end(&form, &TFmUpdate::ProgramEnd);
        QCOMPARE(form.FormCreate(), TStart::Show);
        QCOMPARE(form.Args().HostProcess, quint32(host.processId()));
        Child<QPushButton>(form, "btnUpdate")->click();
        QTRY_COMPARE(end.size(), 1);
        QCOMPARE(FApp->Read("data.txt"), QByteArray("new"));
        // Only the program named orvalet inside this folder is ended; the others must still run
        // after 300 ms and are then killed so no process outlives the test.
        if (stopped) {
            QTRY_COMPARE(host.state(), QProcess::NotRunning);
            QCOMPARE(host.exitStatus(), QProcess::CrashExit); // ended by SIGTERM
        } else {
            QVERIFY(!host.waitForFinished(300));
            host.kill();
            host.waitForFinished();
        }
    }

    // Each script writes a ".ran" file next to its own path, so a script having run shows up as a
    // file.
    void autoRun() {
        UseHttps();
        const QByteArray script = "#!/bin/sh\necho ran > \"$0.ran\"\n";
        QTemporaryDir outside;
        // "linked" is a symbolic link to a folder outside, so linked/run.sh resolves outside the
        // program folder.
        QVERIFY(QFile::link(outside.path(), FApp->Path() + "/linked"));
        QList<TTestFile> installed{{"data.txt", "1", "old"},
                                   {"tools/same.sh", "1", script},
                                   {"tools/changed-here.sh", "1", script},
                                   {"linked/run.sh", "1", script}};
        // Three installed scripts are marked AutoRun; the package adds new.sh marked and
        // not-marked.sh unmarked.
        installed[1].AutoRun = installed[2].AutoRun = installed[3].AutoRun = true;
        Install(1, installed);
        // changed-here.sh is altered after install, so its content no longer matches the digest in
        // either manifest.
        FApp->Put("tools/changed-here.sh", script + "# changed\n");
        // The scripts are made executable so that one that is started can actually run.
        for (const char* s : {"tools/same.sh", "tools/changed-here.sh", "linked/run.sh"})
            QFile::setPermissions(FApp->Path() + "/" + QLatin1String(s),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QList<TTestFile> package = installed;
        package[0] = {"data.txt", "2", "new"};
        package.append({"tools/new.sh", "1", script, true});
        package.append({"tools/not-marked.sh", "1", script, false});
        Publish(2, package);

        TFmUpdate form(Env());
        QSignalSpy end(&form, &TFmUpdate::ProgramEnd);
        QCOMPARE(form.FormCreate(), TStart::Show);
        Child<QPushButton>(form, "btnUpdate")->click();
        QTRY_COMPARE(end.size(), 1);
        // Installed in this run, or unchanged and matching its digest: started.
        QTRY_VERIFY(FApp->Exists("tools/new.sh.ran"));
        QTRY_VERIFY(FApp->Exists("tools/same.sh.ran"));
        // Changed since, not marked, or outside the folder: not started.
        QTest::qWait(500);
        QVERIFY(!FApp->Exists("tools/changed-here.sh.ran"));
        QVERIFY(!FApp->Exists("tools/not-marked.sh.ran"));
        QVERIFY(!QFileInfo::exists(outside.filePath("run.sh.ran")));
    }

    // Ignore This Version stores the server's version, 7; Cancel and closing keep the 3 already in
    // update.ini.
    void closingWritesUpdateIni_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("ignore");
        QTest::newRow("Ignore This Version") << "ignore"
                                             << "7";
        QTest::newRow("Cancel") << "cancel"
                                << "3";
        QTest::newRow("closing the window") << "close"
                                            << "3";
    }

    // update.ini starts with an ignored version, a key and a CA, so the rewrite can be checked to
    // keep every setting but the ignored version.
    void closingWritesUpdateIni() {
        QFETCH(QString, how);
        UpdTest::TSigner signer;
        FApp->WriteIni(FServer->HttpsRoot(), FServer->HttpsRoot() + "filever.xml", "3",
                       signer.PublicKeyBase64(), UpdTest::CertificatePath());
        Install(1, {{"a.txt", "1", "a"}});
        Publish(7, {{"a.txt", "2", "b"}});
        TFmUpdate form(Env());
        QSignalSpy end(&form, &TFmUpdate::ProgramEnd);
        QCOMPARE(form.FormCreate(), TStart::Show);
        QVERIFY(QFileInfo::exists(FTemp->filePath(form.ServerVerFile())));
        form.show();
        if (how == "ignore") Child<QPushButton>(form, "btnIgnoreTheVersion")->click();
        if (how == "cancel") Child<QPushButton>(form, "btnCanel")->click();
        if (how == "close") form.close();
        // QCOMPARE rather than QTRY: ProgramEnd is emitted during the click or close itself, and
        // the window is hidden.
        QCOMPARE(end.size(), 1);
        QVERIFY(!form.isVisible());

        // update.ini is read back from disk, so the checks cover what was written, not the form's
        // memory.
        TUpdateConfig saved;
        saved.LoadFromFile(FApp->Path() + "/update.ini");
        QTEST(saved.IgnoreVersion(), "ignore");
        QCOMPARE(saved.UpdateUpdateRoot(), FServer->HttpsRoot());
        QCOMPARE(saved.PublicKey(), signer.PublicKeyBase64());
        QCOMPARE(saved.CaCertificates(), UpdTest::CertificatePath());
        // The saved manifest is removed and a.txt is untouched, since none of these ways installs
        // anything.
        QVERIFY(!QFileInfo::exists(FTemp->filePath(form.ServerVerFile())));
        QCOMPARE(FApp->Read("a.txt"), QByteArray("a"));
    }

    // One row installs a silent package; the other gives b.txt a wrong MD5 so the silent run
    // fails.
    void silentPackage_data() {
        QTest::addColumn<bool>("sound");
        QTest::newRow("installs without a word") << true;
        QTest::newRow("a failed silent run ends, changing nothing") << false;
    }

    // Without -show a silent package returns SilentWait and fetches nothing; the timer then runs
    // the update without showing the window, and ProgramEnd follows whether it succeeds or fails.
    void silentPackage() {
        QFETCH(bool, sound);
        UseHttps();
        Install(1, {{"a.txt", "1", "old a"}, {"b.txt", "1", "old b"}});
        const QByteArray oldManifest = FApp->Read("filever.xml");
        QList<TTestFile> package{{"a.txt", "2", "new a"}, {"b.txt", "2", "new b"}};
        if (!sound) package[1].Md5 = UpdTest::Md5Hex("other");
        const QByteArray manifest = Publish(2, package, true);

        TFmUpdate form(Env());
        QSignalSpy end(&form, &TFmUpdate::ProgramEnd);
        QCOMPARE(form.FormCreate(), TStart::SilentWait);
        QVERIFY(FileRequests().isEmpty());
        QTRY_COMPARE(end.size(), 1);
        QVERIFY(!form.isVisible());
        if (sound) {
            QVERIFY(FBoxes.isEmpty());
            QCOMPARE(FApp->Read("a.txt"), QByteArray("new a"));
            QCOMPARE(FApp->Read("b.txt"), QByteArray("new b"));
            QCOMPARE(FApp->Read("filever.xml"), manifest);
        } else {
            QCOMPARE(FBoxes.size(), 1); // the digest box
            QCOMPARE(FApp->Read("a.txt"), QByteArray("old a"));
            QCOMPARE(FApp->Read("b.txt"), QByteArray("old b"));
            QCOMPARE(FApp->Read("filever.xml"), oldManifest);
        }
        // Both files are requested in either row, so the failed run still downloads b.txt before
        // its digest is refused.
        QCOMPARE(FileRequests().size(), 2);
    }
};

// The .moc include that follows supplies the meta-object code for the Q_OBJECT class declared in
// this .cpp file.
PIMO_TEST_MAIN(TestFmUpdate)
#include "test_fmupdate.moc"
