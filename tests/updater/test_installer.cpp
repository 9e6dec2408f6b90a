// Files go into the program folder all together or not at all.

#include "common/testmain.h"
#include "updatefixture.h"

#include "updater/fileinstaller.h"

#include <QFile>

namespace {

// Tests TFileInstaller, which writes new files into a staging area and moves them into the program
// folder only on Commit. Each test builds a throwaway program folder with UpdTest::TProgramFolder,
// writes each new file through the QFile that Stage returns, then commits or lets the installer go
// out of scope. The checks cover four things: staged files stay out of the folder until Commit,
// and a rename failing at any position leaves every old file and no new folder or backup folder;
// Stage refuses names that leave the folder or clash with it; and the digest helpers behave as
// shown. StageBytes reports success only if Stage gave a file, every byte was written and the
// flush succeeded.
bool StageBytes(TFileInstaller& inst, const QString& name, const QByteArray& bytes) {
    std::unique_ptr<QFile> f = inst.Stage(name);
    return f && f->write(bytes) == bytes.size() && f->flush();
}

// Five names covering a top-level file, files in existing subfolders, a file under a folder that
// does not exist yet and update.ini; the failure test breaks the one at index 0, 2 or 4.
const QStringList kFive{"orvalet", "languages/English.lng", "sound/alarm.mp3", "new/helper.txt",
                        "update.ini"};

} // namespace

class TestInstaller : public QObject {
    Q_OBJECT
private slots:
    void commitPlacesEveryFile() {
        UpdTest::TProgramFolder app;
        app.Put("orvalet", "old program");
        // A mode with no group write and no rights for others, so the later check can tell kept
        // rights from the rights a new file would get.
        QFile::setPermissions(app.Path() + "/orvalet", QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadGroup |
                                                           QFile::ExeGroup);
        // An existing file in a subfolder, so replacing works below the top level too.
        app.Put("Sound/Meow.mp3", "old meow");

        TFileInstaller inst(app.Path());
        QVERIFY(inst.Begin());
        QVERIFY(StageBytes(inst, "orvalet", "new program"));
        QVERIFY(StageBytes(inst, "Sound/Meow.mp3", "new meow"));
        // The folder tools does not exist yet and must be created on commit; the script's content
        // starts with "#!" and the test expects it to end up executable while readme.txt does not.
        QVERIFY(StageBytes(inst, "tools/after.sh", "#!/bin/sh\ntrue\n"));
        QVERIFY(StageBytes(inst, "tools/readme.txt", "plain"));
        // Nothing is in place before the commit.
        QCOMPARE(app.Read("orvalet"), QByteArray("old program"));
        QVERIFY(!app.Exists("tools/after.sh"));

        QString failed;
        QVERIFY(inst.Commit(&failed));
        QCOMPARE(app.Read("orvalet"), QByteArray("new program"));
        QCOMPARE(app.Read("Sound/Meow.mp3"), QByteArray("new meow"));
        QCOMPARE(app.Read("tools/after.sh"), QByteArray("#!/bin/sh\ntrue\n"));
        // Installed lists the names in the order they were staged.
        QCOMPARE(inst.Installed(),
                 QStringList({"orvalet", "Sound/Meow.mp3", "tools/after.sh", "tools/readme.txt"}));
        // A replaced file keeps its rights; a new script can be run, a new text cannot.
        QCOMPARE(QFile::permissions(app.Path() + "/orvalet") & 0x7077, // owner, group, others
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::ExeGroup);
        QVERIFY(QFileInfo(app.Path() + "/tools/after.sh").isExecutable());
        QVERIFY(!QFileInfo(app.Path() + "/tools/readme.txt").isExecutable());
        // No temporary file and no backup is left behind.
        QCOMPARE(app.Files(),
                 QStringList({"Sound/Meow.mp3", "orvalet", "tools/after.sh", "tools/readme.txt"}));
    }

    // The rows make the failing file the first, a middle or the last of kFive, so rollback is
    // checked with none, some or nearly all files already moved.
    void failureLeavesOldFiles_data() {
        QTest::addColumn<int>("failAt");
        QTest::newRow("first of five") << 0;
        QTest::newRow("third of five") << 2;
        QTest::newRow("last of five") << 4;
    }

    void failureLeavesOldFiles() {
        QFETCH(int, failAt);
        UpdTest::TProgramFolder app;
        for (const QString& name : kFive)
            if (!name.startsWith("new/")) app.Put(name, "old " + name.toUtf8());
        const QStringList before = app.Files();

        TFileInstaller inst(app.Path());
        QVERIFY(inst.Begin());
        for (const QString& name : kFive)
            QVERIFY(StageBytes(inst, name, "new " + name.toUtf8()));
        // The file vanishes between download and commit, as when another run
        // cleared it: its rename fails.
        QVERIFY(QFile::remove(inst.StagedPath(kFive[failAt])));

        QString failed;
        QVERIFY(!inst.Commit(&failed));
        // On failure Commit reports through its out parameter the manifest name that could not be
        // placed.
        QCOMPARE(failed, kFive[failAt]);
        for (const QString& name : kFive) {
            if (name.startsWith("new/"))
                QVERIFY2(!app.Exists(name), qPrintable(name));
            else
                QCOMPARE(app.Read(name), "old " + name.toUtf8());
        }
        QCOMPARE(app.Files(), before);
        // The folder created for new/helper.txt must be gone again, and so must the backup folder
        // used during the commit.
        QVERIFY(!app.Exists("new"));
        QVERIFY(!app.Exists(TFileInstaller::BackupFolderName()));
    }

    void discardRemovesEverythingStaged() {
        UpdTest::TProgramFolder app;
        app.Put("a.txt", "old");
        {
            TFileInstaller inst(app.Path());
            QVERIFY(StageBytes(inst, "a.txt", "new"));
            QVERIFY(StageBytes(inst, "x/y/z.txt", "new"));
            QVERIFY(QFileInfo::exists(inst.StagedPath("x/y/z.txt")));
            // Staging a name again starts that file afresh.
            const QString first = inst.StagedPath("a.txt");
            // Staging a name again removes the earlier staged copy, so its old path no longer
            // exists.
            QVERIFY(StageBytes(inst, "a.txt", "newer"));
            QVERIFY(!QFileInfo::exists(first));
        } // a run that ends without a commit discards
        QCOMPARE(app.Files(), QStringList{"a.txt"});
        QVERIFY(!app.Exists("x"));
        QCOMPARE(app.Read("a.txt"), QByteArray("old"));
    }

    void refusedTargets_data() {
        QTest::addColumn<QString>("name");
        // "languages" is refused because a folder of that name exists, "orvalet/inner.txt" because
        // it would need a folder where a file stands.
        QTest::newRow("leaves the folder") << "../outside.txt";
        QTest::newRow("absolute") << "/tmp/outside.txt";
        QTest::newRow("a folder of that name") << "languages";
        QTest::newRow("below a file") << "orvalet/inner.txt";
    }

    void refusedTargets() {
        QFETCH(QString, name);
        UpdTest::TProgramFolder app;
        app.Put("orvalet", "program");
        app.Put("languages/English.lng", "texts");
        const QStringList before = app.Files();
        TFileInstaller inst(app.Path());
        QString why;
        // A refused name yields a null file and a non-empty reason, stages nothing and touches
        // nothing in the folder.
        QVERIFY(!inst.Stage(name, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(inst.StagedPath(name).isEmpty());
        QCOMPARE(app.Files(), before);
    }

    void staleBackupIsCleared() {
        UpdTest::TProgramFolder app;
        // A backup folder left from an earlier run that did not finish.
        app.Put(TFileInstaller::BackupFolderName() + "/orvalet", "left by a broken run");
        TFileInstaller inst(app.Path());
        // Begin removes such a leftover before any staging.
        QVERIFY(inst.Begin());
        QVERIFY(!app.Exists(TFileInstaller::BackupFolderName()));
    }

    void digests() {
        UpdTest::TProgramFolder app;
        app.Put("f", "content");
        const QString f = app.Path() + "/f";
        QVERIFY(FileMatchesDigest(f, UpdTest::Md5Hex("content"), {}));
        // Hex digests are compared with their case, so the upper-case form of the right MD5 fails.
        QVERIFY(!FileMatchesDigest(f, UpdTest::Md5Hex("content").toUpper(), {}));
        // Where a SHA-256 is given it decides, whatever the MD5 says.
        QVERIFY(FileMatchesDigest(f, "wrong", UpdTest::Sha256Hex("content")));
        QVERIFY(!FileMatchesDigest(f, UpdTest::Md5Hex("content"), UpdTest::Sha256Hex("other")));
        // A file that cannot be read has the digest of empty input.
        QCOMPARE(FileDigest(app.Path() + "/missing", QCryptographicHash::Md5),
                 QString("d41d8cd98f00b204e9800998ecf8427e"));
    }
};

PIMO_TEST_MAIN(TestInstaller)
#include "test_installer.moc"
