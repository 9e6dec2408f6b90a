// The updater's parts that need no network: the manifest reader, the update
// decision, the server manifest's temporary name, the command line, manifest
// paths, update.ini, the text table and manifest signatures.

#include "common/testmain.h"
#include "updatefixture.h"

#include "updater/commandline.h"
#include "updater/fileinstaller.h"
#include "updater/manifestsignature.h"
#include "updater/updateconfig.h"
#include "updater/updatetexts.h"
#include "updater/updinifile.h"
#include "updater/versionfile.h"

namespace {

// Tests the updater's pure functions, each against a table of rows: the filever.xml reader,
// DecideUpdate's choice and list of rows, the server manifest's file name, command line parsing,
// TargetPath's checks, update.ini loading and saving, the text table and VerifyManifestSignature.
// Doc wraps children in a FILELIST root with the given attributes after an XML declaration, and
// Entry builds one entry with srcFile and FileVersion children. Manifest builds a TFileVersionData
// straight from "name:version" strings so decision rows need no XML. Names lists the entries'
// srcFileName values in order.
QByteArray Doc(const QByteArray& rootAttrs, const QByteArray& children) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILELIST " + rootAttrs + ">" + children +
           "</FILELIST>\n";
}

// The version defaults to "1" so most rows only name the file.
QByteArray Entry(const QByteArray& tag, const QByteArray& src, const QByteArray& version = "1") {
    return "<" + tag + "><srcFile>" + src + "</srcFile><FileVersion>" + version +
           "</FileVersion></" + tag + ">";
}

QStringList Names(const TFileVersionData& d) {
    QStringList names;
    for (const TFileItem& f : d.FileData)
        names << f.srcFileName;
    return names;
}

// "name:version" pairs to a manifest record.
TFileVersionData Manifest(int version, const QStringList& files) {
    TFileVersionData d;
    d.Version = version;
    for (const QString& f : files) {
        TFileItem item;
        item.srcFileName = f.section(QLatin1Char(':'), 0, 0);
        item.FileVersion = f.section(QLatin1Char(':'), 1);
        item.FileSize = QStringLiteral("10");
        // The digest is derived from the name, so each entry has its own MD5 and the decision test
        // can check that a row carries its server entry's value.
        item.MD5Value = UpdTest::Md5Hex(item.srcFileName.toUtf8());
        d.FileData << item;
    }
    d.FileCount = int(d.FileData.size());
    return d;
}

} // namespace

class TestManifest : public QObject {
    Q_OBJECT
private slots:
    // "names" lists srcFileName of each kept entry in order, with "" for an entry whose name was
    // not read; version and silent are only checked when ok is true.
    void readVersionFile_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("names");

        const QByteArray three = Entry("FILE", "a") + Entry("FILE", "b") + Entry("FILE", "c");
        // Entries are found by tag name regardless of case, while a FILE nested inside another
        // child is not counted.
        QTest::newRow("FILE in any case; other children skipped")
            << Doc("FileCount=\"3\" PackVersion=\"7\"", Entry("file", "a") +
                                                            "<Other><FILE/></Other>" +
                                                            Entry("File", "b") + Entry("FILE", "c"))
            << true << 7 << false << QStringList{"a", "b", "c"};
        // Child names inside an entry are matched with their case, so "srcfile" is not read and
        // the entry's name stays empty.
        QTest::newRow("wrong-case child is not found")
            << Doc("FileCount=\"1\"", "<FILE><srcfile>a</srcfile></FILE>") << true << 0 << false
            << QStringList{""};
        // FileCount decides how many entries are kept: extra ones are dropped here, and in the
        // next row missing ones are filled with empty entries.
        QTest::newRow("more entries than FileCount are dropped")
            << Doc("FileCount=\"1\" PackVersion=\"2\"", three) << true << 2 << false
            << QStringList{"a"};
        QTest::newRow("fewer entries than FileCount leave empty ones")
            << Doc("FileCount=\"3\"", Entry("FILE", "a")) << true << 0 << false
            << QStringList{"a", "", ""};
        // A missing or non-numeric PackVersion reads as 0 without failing the whole read.
        QTest::newRow("PackVersion missing")
            << Doc("FileCount=\"0\"", "") << true << 0 << false << QStringList{};
        QTest::newRow("PackVersion not a number") << Doc("FileCount=\"0\" PackVersion=\"12a\"", "")
                                                  << true << 0 << false << QStringList{};
        // UpdateSilent is true only for the exact text "Y"; "y" leaves it false.
        QTest::newRow("UpdateSilent only for exactly Y")
            << Doc("FileCount=\"0\" PackVersion=\"5\" UpdateSilent=\"y\"", "") << true << 5 << false
            << QStringList{};
        QTest::newRow("UpdateSilent Y")
            << Doc("FileCount=\"0\" UpdateSilent=\"Y\"", "") << true << 0 << true << QStringList{};
        // Neither the declaration nor the root's name FILELIST is required; the attributes are
        // read from whatever the root is.
        QTest::newRow("no XML declaration")
            << QByteArray("<list FileCount=\"1\" PackVersion=\"3\">" + Entry("FILE", "a") +
                          "</list>")
            << true << 3 << false << QStringList{"a"};
        // From here on, the rows make ReadVersionFile return false: FileCount missing,
        // non-numeric, negative or as large as 2147483647, or the text not well-formed XML.
        QTest::newRow("no FileCount")
            << Doc("PackVersion=\"1\"", three) << false << 0 << false << QStringList{};
        QTest::newRow("FileCount not a number")
            << Doc("FileCount=\"three\"", three) << false << 0 << false << QStringList{};
        QTest::newRow("FileCount negative")
            << Doc("FileCount=\"-1\"", "") << false << 0 << false << QStringList{};
        QTest::newRow("FileCount beyond any real package")
            << Doc("FileCount=\"2147483647\"", "") << false << 0 << false << QStringList{};
        QTest::newRow("not well-formed")
            << QByteArray(Doc("FileCount=\"3\"", three).replace("</FILELIST>", "</FILE>")) << false
            << 0 << false << QStringList{};
        QTest::newRow("not XML") << QByteArray("FileCount=3") << false << 0 << false
                                 << QStringList{};
    }

    void readVersionFile() {
        QFETCH(QByteArray, xml);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        const QString path = dir.filePath("filever.xml");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(xml);
        f.close();

        TFileVersionData data;
        QCOMPARE(ReadVersionFile(path, data), ok);
        // For a failed read the test checks only the return value, not what was left in data.
        if (!ok) return;
        QFETCH(int, version);
        QFETCH(bool, silent);
        QFETCH(QStringList, names);
        QCOMPARE(data.Version, version);
        QCOMPARE(data.SilentUpdate, silent);
        QCOMPARE(Names(data), names);
        // After a successful read FileCount always equals the number of entries actually held.
        QCOMPARE(data.FileCount, int(names.size()));
    }

    // Reads every field of an entry from a byte array; DestFile keeps its backslash as written,
    // and the flag children are spelled SlientUpdate as the reader expects.
    void entryFieldsAndFlags() {
        const QByteArray xml =
            Doc("FileCount=\"2\" PackVersion=\"4\" NecessaryUpdate=\"Y\"",
                "<FILE><srcFile>Sound/Meow.mp3</srcFile><DestFile>Sound\\Meow.mp3</DestFile>"
                "<FileVersion>1.0.0.10</FileVersion><FileSize>12 KB</FileSize>"
                "<SlientUpdate>Y</SlientUpdate><AutoRun>Y</AutoRun>"
                "<MD5Value>0123456789abcdef0123456789abcdef</MD5Value>"
                "<SHA256Value>ab12</SHA256Value></FILE>"
                "<FILE><srcFile>b</srcFile><SlientUpdate>yes</SlientUpdate><AutoRun>N</AutoRun>"
                "</FILE>");
        TFileVersionData d;
        QVERIFY(ReadVersionData(xml, d));
        QCOMPARE(d.FileCount, 2);
        QVERIFY(d.NecessaryUpdate);
        const TFileItem& a = d.FileData[0];
        QCOMPARE(a.srcFileName, QString("Sound/Meow.mp3"));
        QCOMPARE(a.dstFileName, QString("Sound\\Meow.mp3"));
        QCOMPARE(a.FileVersion, QString("1.0.0.10"));
        QCOMPARE(a.FileSize, QString("12 KB"));
        QVERIFY(a.SlientUpdate);
        QVERIFY(a.AutoRun);
        QCOMPARE(a.MD5Value, QString("0123456789abcdef0123456789abcdef"));
        QCOMPARE(a.SHA256Value, QString("ab12"));
        // Missing children read as empty, and flags are true only for "Y".
        const TFileItem& b = d.FileData[1];
        QVERIFY(!b.SlientUpdate);
        QVERIFY(!b.AutoRun);
        QVERIFY(b.FileVersion.isEmpty());
        QVERIFY(b.MD5Value.isEmpty());
        QVERIFY(b.SHA256Value.isEmpty());

        // ClearVersionData resets the counts, the package version and both package-wide flags.
        ClearVersionData(d);
        QCOMPARE(d.FileCount, 0);
        QCOMPARE(d.Version, 0);
        QVERIFY(!d.SilentUpdate && !d.NecessaryUpdate);
    }

    void decision_data() {
        QTest::addColumn<int>("localVersion");
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<int>("serverVersion");
        QTest::addColumn<QStringList>("server");
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<int>("decision");
        // rows holds, per file offered, "name|local version|new version".
        QTest::addColumn<QStringList>("rows"); // name|local version|new version

        // The enum values are stored as int so they fit a test data column.
        const int skip = int(TUpdateDecision::Skip), none = int(TUpdateDecision::UpToDate),
                  update = int(TUpdateDecision::Update);
        QTest::newRow("same package, one file differs")
            << 5 << QStringList{"a:1", "b:1"} << 5 << QStringList{"a:1", "b:2"} << "" << update
            << QStringList{"b|1|2"};
        // A server package older than the local one is skipped and lists no rows even though a
        // file's version differs.
        QTest::newRow("older package lists nothing though files differ")
            << 6 << QStringList{"a:1"} << 5 << QStringList{"a:2"} << "" << skip << QStringList{};
        // Skip also when the server version equals the ignored version; row 346 shows that only
        // that exact version is ignored, not newer ones.
        QTest::newRow("skipped version") << 11 << QStringList{"a:1"} << 12 << QStringList{"a:2"}
                                         << "12" << skip << QStringList{};
        QTest::newRow("a newer version than the skipped one")
            << 11 << QStringList{"a:1"} << 13 << QStringList{"a:2"} << "12" << update
            << QStringList{"a|1|2"};
        // Versions are compared as text, so "2.0" to "1.9" still counts as a change and is
        // offered.
        QTest::newRow("any difference in the text counts")
            << 1 << QStringList{"a:1.0.0.9", "b:2.0"} << 2 << QStringList{"a:1.0.0.10", "b:1.9"}
            << "" << update << QStringList{"a|1.0.0.9|1.0.0.10", "b|2.0|1.9"};
        // A file missing from the local manifest gives a row whose local column repeats the
        // server's version, here n|3|3.
        QTest::newRow("a new file shows the new version twice")
            << 1 << QStringList{"a:1"} << 1 << QStringList{"a:1", "n:3"} << "" << update
            << QStringList{"n|3|3"};
        QTest::newRow("no local manifest: every file is new")
            << 0 << QStringList{} << 0 << QStringList{"a:1", "b:2"} << "" << update
            << QStringList{"a|1|1", "b|2|2"};
        QTest::newRow("nothing differs")
            << 3 << QStringList{"a:1"} << 3 << QStringList{"a:1"} << "" << none << QStringList{};
        // Local a:1 and a:2 against server a:2 still give the row a|1|2, so a local entry with a
        // differing version yields a row even when another entry of that name matches.
        QTest::newRow("every local entry of that name counts")
            << 1 << QStringList{"a:1", "a:2"} << 1 << QStringList{"a:2"} << "" << update
            << QStringList{"a|1|2"};
        // Names are compared with their case, so sound/meow.mp3 is taken as a new file and shows
        // its version twice.
        QTest::newRow("names are compared with their case")
            << 1 << QStringList{"Sound/Meow.mp3:1"} << 1 << QStringList{"sound/meow.mp3:1"} << ""
            << update << QStringList{"sound/meow.mp3|1|1"};
    }

    void decision() {
        QFETCH(int, localVersion);
        QFETCH(QStringList, local);
        QFETCH(int, serverVersion);
        QFETCH(QStringList, server);
        QFETCH(QString, ignore);
        QFETCH(int, decision);
        QFETCH(QStringList, rows);

        QList<TUpdateRow> got;
        const TFileVersionData s = Manifest(serverVersion, server);
        QCOMPARE(int(DecideUpdate(Manifest(localVersion, local), s, ignore, &got)), decision);
        QStringList gotRows;
        for (const TUpdateRow& r : got) {
            gotRows << r.Name + "|" + r.LocalVersion + "|" + r.NewVersion;
            // Size and digest always come from the server's entry.
            const auto it =
                std::find_if(s.FileData.begin(), s.FileData.end(),
                             [&](const TFileItem& f) { return f.srcFileName == r.Name; });
            QVERIFY(it != s.FileData.end());
            QCOMPARE(r.MD5Value, it->MD5Value);
            QCOMPARE(r.FileSize, it->FileSize);
        }
        QCOMPARE(gotRows, rows);
    }

    void serverManifestName_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("name");
        QTest::newRow("host and folder") << "http://updates.pimo.test/pimonote/"
                                         << "updates.pimo.testpimonote.serverfilever.xml";
        QTest::newRow("address and port") << "http://127.0.0.1:47080/update/"
                                          << "127.0.0.147080update.serverfilever.xml";
        QTest::newRow("https keeps its s") << "https://127.0.0.1:47443/update/"
                                           << "s127.0.0.147443update.serverfilever.xml";
        // "httpd.test/httpfiles/" loses both "http"s, leaving "d.testfiles".
        QTest::newRow("every http goes") << "http://httpd.test/httpfiles/"
                                         << "d.testfiles.serverfilever.xml";
        QTest::newRow("empty root") << ""
                                    << ".serverfilever.xml";
    }

    void serverManifestName() {
        QFETCH(QString, root);
        QFETCH(QString, name);
        QCOMPARE(ServerVerFileName(root), name);
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("show");
        QTest::addColumn<uint>("pid");
        // The first argument is the program's own path and is never taken as the host name; the
        // second is the host name.
        const QString self = "/opt/pimo/update";
        QTest::newRow("started by the note program")
            << QStringList{self, "Pimo Note"} << "Pimo Note" << false << 0u;
        QTest::newRow("restarted with rights: no arguments")
            << QStringList{self} << "" << false << 0u;
        // Arguments are trimmed before use, and "-show" counts in any position after the host
        // name.
        QTest::newRow("blanks trimmed, -show anywhere")
            << QStringList{self, "  Pimo Note ", " -show "} << "Pimo Note" << true << 0u;
        // Only the exact lower-case "-show" sets ShowMode.
        QTest::newRow("-show is exact")
            << QStringList{self, "Pimo Note", "-showx", "-SHOW"} << "Pimo Note" << false << 0u;
        QTest::newRow("-p with a number")
            << QStringList{self, "Pimo Note", "-p4242"} << "Pimo Note" << false << 4242u;
        QTest::newRow("-p without digits")
            << QStringList{self, "Pimo Note", "-pabc"} << "Pimo Note" << false << 0u;
        // A bare "-p" gives 0; the number in the next argument is not taken.
        QTest::newRow("bare -p, number apart")
            << QStringList{self, "Pimo Note", "-p", "4242"} << "Pimo Note" << false << 0u;
        QTest::newRow("the last -p wins") << QStringList{self, "Pimo Note", "-p12", "-show", "-p34"}
                                          << "Pimo Note" << true << 34u;
        // The last "-p" argument decides even when it holds no digits, so "-pxyz" resets 12 to 0.
        QTest::newRow("the last -p wins even without a number")
            << QStringList{self, "Pimo Note", "-p12", "-pxyz"} << "Pimo Note" << false << 0u;
        // Every "-p" in the argument is removed and the rest read, so "-p1-p2" gives 12.
        QTest::newRow("every -p in the argument goes")
            << QStringList{self, "x", "-p1-p2"} << "x" << false << 12u;
    }

    void commandLine() {
        QFETCH(QStringList, args);
        const TUpdateArgs a = ParseUpdateArgs(args);
        QTEST(a.HostName, "host");
        QTEST(a.ShowMode, "show");
        QTEST(uint(a.HostProcess), "pid");
    }

    // Only relative names using '/' with non-empty parts, no "." or "..", no drive and no control
    // characters are accepted.
    void manifestPaths_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("file in a folder") << "Sound/Meow.mp3" << true;
        QTest::newRow("dots inside a name") << "lib/libpimo.so.6" << true;
        QTest::newRow("new folder") << "new/deeper/file.txt" << true;
        QTest::newRow("parent") << "../evil" << false;
        QTest::newRow("parent later") << "Sound/../../evil" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash") << "Sound\\Meow.mp3" << false;
        QTest::newRow("drive") << "C:/Windows/evil.exe" << false;
        QTest::newRow("drive-relative") << "c:evil" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("empty part") << "Sound//Meow.mp3" << false;
        QTest::newRow("dot part") << "./orvalet" << false;
        QTest::newRow("folder only") << "Sound/" << false;
        QTest::newRow("control character") << "a\nb" << false;
        // "linked" is a symbolic link to a folder outside the program folder, so a name through it
        // is refused even though it looks relative.
        QTest::newRow("through a linked folder") << "linked/evil" << false;
    }

    void manifestPaths() {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QTemporaryDir outside;
        UpdTest::TProgramFolder app;
        app.Put("Sound/old.mp3", "x");
        QVERIFY(QFile::link(outside.path(), app.Path() + "/linked"));

        const QString target = TargetPath(app.Path(), name);
        QCOMPARE(!target.isEmpty(), safe);
        // An accepted name is joined to the folder's canonical path, so links in the folder's own
        // path are resolved while the name is kept as given.
        if (safe) QCOMPARE(target, QFileInfo(app.Path()).canonicalFilePath() + "/" + name);
    }

    void configFile() {
        UpdTest::TProgramFolder app;
        const QString ini = app.Path() + "/update.ini";
        // Key names are written as updateroot and VERSIONFILE, differing in case from each other,
        // and both are read.
        app.Put("update.ini",
                "; written by the publisher\n"
                "[update]\nupdateroot=http://h/u/\nVERSIONFILE=http://h/u/filever.xml\n"
                "PublicKey=AAAA\n\n[Other]\nKeep=1\n");
        TUpdateConfig c;
        c.LoadFromFile(ini);
        QCOMPARE(c.UpdateUpdateRoot(), QString("http://h/u/"));
        QCOMPARE(c.UpdateVersionFile(), QString("http://h/u/filever.xml"));
        QCOMPARE(c.IgnoreVersion(), QString());
        QCOMPARE(c.PublicKey(), QString("AAAA"));
        QCOMPARE(c.CaCertificates(), QString());

        c.SetIgnoreVersion("12");
        QVERIFY(c.SaveToFile(ini));
        TUpdateConfig again;
        again.LoadFromFile(ini);
        QCOMPARE(again.IgnoreVersion(), QString("12"));
        QCOMPARE(again.UpdateUpdateRoot(), QString("http://h/u/"));
        // The publisher's lines stay as they were.
        const QString text = QString::fromUtf8(app.Read("update.ini"));
        QVERIFY2(text.contains("; written by the publisher") && text.contains("PublicKey=AAAA") &&
                     text.contains("[Other]\nKeep=1"),
                 qPrintable(text));
        QVERIFY(text.contains("IgnoreVersion=12\n\n[Other]"));

        // A missing file or no file at all changes nothing.
        again.LoadFromFile(app.Path() + "/missing.ini");
        again.LoadSettings(nullptr);
        QCOMPARE(again.IgnoreVersion(), QString("12"));
    }

    void textTable_data() {
        QTest::addColumn<int>("langId");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("question");
        // Rows give Windows language IDs; only the two columns of the table have their own texts
        // and any other ID falls back to the English ones.
        QTest::newRow("Simplified Chinese") << 2052 << "更新"
                                            << "停止更新"
                                            << "Pimo Note 有新版本了，是否更新？";
        QTest::newRow("US English") << 1033 << "Update"
                                    << "Stop"
                                    << "Pimo Note has new version, update now?";
        // Languages the table has no column for get the English texts.
        QTest::newRow("Traditional Chinese") << 1028 << "Update"
                                             << "Stop"
                                             << "Pimo Note has new version, update now?";
        QTest::newRow("German") << 1031 << "Update"
                                << "Stop"
                                << "Pimo Note has new version, update now?";
    }

    void textTable() {
        QFETCH(int, langId);
        const TUpdateTexts t = LoadUpdateTexts(langId);
        QTEST(t.UpdateCaption, "update");
        QTEST(t.StopCaption, "stop");
        // FillIn puts the host name into the question text.
        QTEST(FillIn(t.Question, "Pimo Note"), "question");
        // A name holding "%1" or "%s" is put in as it is.
        QCOMPARE(FillIn(t.Md5Mismatch, "a%1%s").count("a%1%s"), 1);
    }

    // Each fault number selects one change made in the switch of the test below; only 0 leaves
    // everything intact.
    void signature_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << 0 << true;
        QTest::newRow("one byte of the manifest changed") << 1 << false;
        QTest::newRow("another key") << 2 << false;
        QTest::newRow("signature not base64") << 3 << false;
        QTest::newRow("signature cut short") << 4 << false;
        QTest::newRow("key of the wrong length") << 5 << false;
        QTest::newRow("no key") << 6 << false;
    }

    void signature() {
        QFETCH(int, fault);
        UpdTest::TSigner signer, other;
        QByteArray manifest = UpdTest::MakeManifest(3, {{"a", "1", "abc"}});
        // A trailing newline is added, and the valid row shows that it is accepted.
        QByteArray sig = signer.SignBase64(manifest) + "\n";
        QString key = signer.PublicKeyBase64();
        switch (fault) {
        case 1:
            // Flips the lowest bit of the middle byte of the manifest after signing.
            manifest[manifest.size() / 2] = manifest[manifest.size() / 2] ^ 1;
            break;
        case 2:
            key = other.PublicKeyBase64();
            break;
        case 3:
            // Characters that are not base64 put in front of the signature.
            sig = "%%%" + sig;
            break;
        case 4:
            // The signature is decoded, cut to its first 63 bytes and encoded again, which also
            // drops the trailing newline.
            sig = QByteArray::fromBase64(sig).left(63).toBase64();
            break;
        case 5:
            // A key of 31 bytes, encoded in base64.
            key = QString::fromLatin1(QByteArray(31, 'k').toBase64());
            break;
        case 6:
            key.clear();
            break;
        }
        QTEST(VerifyManifestSignature(manifest, sig, key), "valid");
    }
};

PIMO_TEST_MAIN(TestManifest)
#include "test_manifest.moc"
