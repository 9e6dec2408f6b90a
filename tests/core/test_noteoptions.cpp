/*
 * Qt Test cases for TNoteOptions, the settings object loaded from and saved to an INI file,
 * together with the TIniFile reader and the Platform secret protection used for the stored
 * credential. Each test loads a path inside the fixture's temporary directory, and a missing file
 * gives the defaults. It then changes values through the Set_ methods or SetAccount, saves, and
 * checks both the raw bytes and a freshly loaded object. Several tests point XDG_CONFIG_HOME at
 * another temporary directory to swap the key file, and they put the variable back so that later
 * slots in the same process see the original.
 */
#include "common/testmain.h"

#include "core/inifile.h"
#include "core/noteoptions.h"
#include "platform/platform.h"

#include <QRegularExpression>
#include <sys/stat.h>

namespace {

// Writes the bytes, replacing any existing content. A failed open is recorded as a test failure,
// but QVERIFY only returns from this helper, so the calling test keeps running.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestNoteOptions : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    QString Path(const char* name) { return FDir.filePath(QLatin1String(name)); }

private slots:
    void defaultsWithoutFile() {
        // Before LoadFromFile the getters return empty strings and false. Loading a path that does
        // not exist fills in the defaults.
        TNoteOptions o;
        QCOMPARE(o.configLanguage(), QString()); // empty until loaded
        QVERIFY(!o.GeneralShowNotesOnDesk());
        o.LoadFromFile(Path("none.ini"));
        QCOMPARE(o.configLanguage(), QString("Chinese"));
        QVERIFY(o.GeneralShowNotesOnDesk());
        QVERIFY(!o.configAutoHideNote());
        QVERIFY(!o.configInsertDateAuto());
        QCOMPARE(o.configInsertDateFormat(), QString("mm.dd"));
        QVERIFY(o.GeneralShowHideNoteHint());
        QVERIFY(o.configUserID().isEmpty());
        QVERIFY(o.configPcID().isEmpty());
    }

    // Each value is written both to a key whose default is false and to one whose default is true,
    // which tells a value read as 0 apart from one that is not understood. Decimal and 0x hex
    // integers are parsed and blanks around them are ignored. Any non-zero value is true. Words,
    // trailing garbage and an empty value fall back to the key's default.
    void booleanReading_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("autoHide");  // default false
        QTest::addColumn<bool>("showNotes"); // default true
        QTest::newRow("one") << "1" << true << true;
        QTest::newRow("zero") << "0" << false << false;
        QTest::newRow("true reads default") << "true" << false << true;
        QTest::newRow("false reads default") << "false" << false << true;
        QTest::newRow("hex") << "0x10" << true << true;
        QTest::newRow("hex zero") << "0x0" << false << false;
        QTest::newRow("negative") << "-1" << true << true;
        QTest::newRow("spaces") << "  2  " << true << true;
        QTest::newRow("garbage") << "12ab" << false << true;
        QTest::newRow("empty") << "" << false << true;
    }
    void booleanReading() {
        QFETCH(QString, value);
        QFETCH(bool, autoHide);
        QFETCH(bool, showNotes);
        // The same value goes under [config] for AutoHideNote and under [General] for
        // ShowNotesOnDesk.
        WriteFile(Path("bool.ini"), ("[config]\nAutoHideNote=" + value +
                                     "\n[General]\n"
                                     "ShowNotesOnDesk=" +
                                     value + "\n")
                                        .toUtf8());
        TNoteOptions o;
        o.LoadFromFile(Path("bool.ini"));
        QCOMPARE(o.configAutoHideNote(), autoHide);
        QCOMPARE(o.GeneralShowNotesOnDesk(), showNotes);
    }

    // A save from defaults writes every known key, even ones never set, grouped under their two
    // sections in a fixed order.
    void newFileHasEveryKeyInOrder() {
        TNoteOptions o;
        o.LoadFromFile(Path("fresh.ini"));
        o.Set_configPcID("PC");
        QVERIFY(o.SaveToFile(Path("fresh.ini")));
        const QString text = QString::fromUtf8(ReadFile(Path("fresh.ini")));
        const QStringList keys = {"[config]",        "Language=Chinese",  "AffId=",
                                  "PcID=PC",         "UserID=",           "UserName=",
                                  "UserPass=",       "RefererID=",        "Version=0",
                                  "AutoHideNote=0",  "InsertDateAuto=0",  "InsertDateFormat=mm.dd",
                                  "[General]",       "ShowNotesOnDesk=1", "ShowHideNoteHint=1",
                                  "ShowNoTrayHint=1"};
        // at starts before the text. indexOf from at+1 returns -1 for a missing key, and it also
        // returns -1 for a key found only earlier, so next > at checks both presence and order.
        int at = -1;
        for (const QString& k : keys) {
            const int next = text.indexOf(k, at + 1);
            QVERIFY2(next > at, qPrintable("missing or out of order: " + k));
            at = next;
        }
        // Masking with 0x0FFF drops Qt's owner bits and keeps the user, group and other bits, so
        // the file must allow exactly user read and write.
        QCOMPARE(QFile::permissions(Path("fresh.ini")) & 0x0FFF,
                 QFileDevice::ReadUser | QFileDevice::WriteUser);
    }

    void existingKeysUpdatedInPlace() {
        // Mixed case names, a comment and an unknown key survive; RefererID and
        // Version appear although they were missing.
        WriteFile(Path("old.ini"), "; kept comment\n[CONFIG]\nlanguage=English\nOther=x\n"
                                   "USERID=42\n\n[general]\nshownotesondesk=0\n");
        // Section and key names match regardless of case, so [CONFIG], language and USERID are all
        // read.
        TNoteOptions o;
        o.LoadFromFile(Path("old.ini"));
        QCOMPARE(o.configLanguage(), QString("English"));
        QCOMPARE(o.configUserID(), QString("42"));
        QVERIFY(!o.GeneralShowNotesOnDesk());
        o.Set_configLanguage(QString::fromUtf8("简体中文"));
        QVERIFY(o.SaveToFile(Path("old.ini")));
        const QString text = QString::fromUtf8(ReadFile(Path("old.ini")));
        // The save keeps the leading comment and the original [CONFIG] header where they were and
        // rewrites the Language line in place, hence the case-insensitive prefix check. The counts
        // that follow show no section or key was duplicated.
        QVERIFY(
            text.startsWith("; kept comment\n[CONFIG]\nLanguage=" + QString::fromUtf8("简体中文"),
                            Qt::CaseInsensitive));
        QVERIFY(text.contains("Other=x"));
        QCOMPARE(text.count("[general]", Qt::CaseInsensitive), 1);
        QCOMPARE(text.count("language=", Qt::CaseInsensitive), 1);
        QVERIFY(text.contains("RefererID=\n"));
        QVERIFY(text.contains("Version=0\n"));
        // A second object loading the saved file reads the UTF-8 value and the UserID left
        // untouched.
        TNoteOptions again;
        again.LoadFromFile(Path("old.ini"));
        QCOMPARE(again.configLanguage(), QString::fromUtf8("简体中文"));
        QCOMPARE(again.configUserID(), QString("42"));
    }

    void signOutKeepsKeysEmpty() {
        TNoteOptions o;
        o.LoadFromFile(Path("acct.ini"));
        // The account holds an id, a user name and a 32-character hex digest.
        o.SetAccount({"7", "me@example.com", "0123456789abcdef0123456789abcdef"});
        QVERIFY(o.SaveToFile(Path("acct.ini")));
        // An empty account keeps the three account keys in the file with empty values instead of
        // removing them.
        o.SetAccount({});
        QVERIFY(o.SaveToFile(Path("acct.ini")));
        const QString text = QString::fromUtf8(ReadFile(Path("acct.ini")));
        QVERIFY(text.contains("UserID=\n"));
        QVERIFY(text.contains("UserName=\n"));
        QVERIFY(text.contains("UserPass=\n"));
    }

    void credentialIsStoredProtected() {
        const QString digest = "0123456789abcdef0123456789abcdef";
        TNoteOptions o;
        o.LoadFromFile(Path("cred.ini"));
        o.SetAccount({"7", "me", digest});
        QVERIFY(o.SaveToFile(Path("cred.ini")));
        const QByteArray raw = ReadFile(Path("cred.ini"));
        // The file must not contain the digest as plain text, yet a new load returns it, so the
        // stored form is reversible with the user's key.
        QVERIFY(!raw.contains(digest.toLatin1()));
        TNoteOptions back;
        back.LoadFromFile(Path("cred.ini"));
        QCOMPARE(back.configUserPass(), digest);
    }

    // A 32-character hex digest stored as plain text, in mixed case, is accepted as it is on load.
    // The next save replaces it with the protected form.
    void legacyDigestIsUsedThenProtected() {
        const QString legacy = "ABCDEF0123456789abcdef0123456789";
        WriteFile(Path("legacy.ini"),
                  ("[config]\nUserID=9\nUserName=u\nUserPass=" + legacy + "\n").toUtf8());
        TNoteOptions o;
        o.LoadFromFile(Path("legacy.ini"));
        QCOMPARE(o.configUserPass(), legacy);
        QVERIFY(o.SaveToFile(Path("legacy.ini")));
        QVERIFY(!ReadFile(Path("legacy.ini")).contains(legacy.toLatin1()));
        TNoteOptions back;
        back.LoadFromFile(Path("legacy.ini"));
        QCOMPARE(back.configUserPass(), legacy);
    }

    void foreignCredentialReadsEmpty_data() {
        // Each row is a stored form that must read as empty while the other account keys still
        // load. One is a "pn1:" value that does not open with this user's key. One is text in
        // neither form, and one is hex one character short of the plain digest length.
        QTest::addColumn<QString>("stored");
        // Protected by another key: what a file copied from another user or computer holds.
        QTest::newRow("other key") << "pn1:" + QString::fromLatin1(QByteArray(60, 'A').toBase64());
        QTest::newRow("garbage") << "not a protected value";
        QTest::newRow("31 digits") << "0123456789abcdef0123456789abcde";
    }
    void foreignCredentialReadsEmpty() {
        QFETCH(QString, stored);
        WriteFile(Path("foreign.ini"),
                  ("[config]\nUserID=9\nUserName=u\nUserPass=" + stored + "\n").toUtf8());
        TNoteOptions o;
        o.LoadFromFile(Path("foreign.ini"));
        QCOMPARE(o.configUserID(), QString("9"));
        QCOMPARE(o.configUserName(), QString("u"));
        QCOMPARE(o.configUserPass(), QString());
    }

    void protectionIsBoundToTheUserKey() {
        // UnprotectSecret succeeds with the key under the current XDG_CONFIG_HOME and fails while
        // the variable points to an empty directory. Restoring the variable makes the value
        // readable again.
        const QString protectedText = Platform::ProtectSecret("secret");
        QByteArray plain;
        QVERIFY(Platform::UnprotectSecret(protectedText, &plain));
        QCOMPARE(plain, QByteArray("secret"));
        // Another user (another key file) cannot read it.
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        QTemporaryDir other;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
        QVERIFY(!Platform::UnprotectSecret(protectedText, &plain));
        qputenv("XDG_CONFIG_HOME", oldConfig);
        QVERIFY(Platform::UnprotectSecret(protectedText, &plain));
        // The key file path is built from the XDG_CONFIG_HOME value saved before the swap.
        const QString keyFile = QString::fromLocal8Bit(oldConfig) + "/Pimo/secret.key";
        QCOMPARE(QFile::permissions(keyFile) & 0x0FFF,
                 QFileDevice::ReadUser | QFileDevice::WriteUser);
    }

    // The file is UTF-16 with a BOM and CRLF line ends, built by copying QString's 16-bit code
    // units after the FF FE mark. Section and key lookups ignore case, quotes around a value are
    // stripped, and a missing key gives the default.
    void iniEncodingsAndProfileRules() {
        const QString zh = QString::fromUtf8("中文");
        QByteArray utf16 = "\xFF\xFE";
        const QString text = "[S]\r\nk=" + zh + "\r\nk=second\r\nq=\"quoted\"\r\n";
        utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        WriteFile(Path("u16.ini"), utf16);
        TIniFile a(Path("u16.ini"));
        QCOMPARE(a.ReadString("s", "K", "d"), zh); // first of two equal keys wins
        QCOMPARE(a.ReadString("s", "q", "d"), QString("quoted"));
        QCOMPARE(a.ReadString("s", "none", "d"), QString("d"));
        // A UTF-8 file with its BOM also reads. ReadInteger falls back to its default when the
        // value is not a number.
        WriteFile(Path("bom.ini"), "\xEF\xBB\xBF[S]\nk=" + zh.toUtf8() + "\n");
        QCOMPARE(TIniFile(Path("bom.ini")).ReadString("S", "k", "d"), zh);
        QCOMPARE(TIniFile(Path("bom.ini")).ReadInteger("S", "k", 5), 5);
    }

    // Every value reads back as it was written, and no value can end its
    // line: a name holding a line break cannot set another key.
    void valuesRoundTrip_data() {
        // The rows cover values an INI writer could spoil: blanks at the ends, surrounding quotes
        // that the reader would strip, and a lone quote. They also cover backslashes that look
        // like escapes, control characters, and line breaks that would start a new section or key.
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "Alice";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks around") << "  padded  ";
        QTest::newRow("double quoted") << "\"quoted\"";
        QTest::newRow("single quoted") << "'single'";
        QTest::newRow("one quote") << "\"";
        QTest::newRow("line break injects a key") << "me\n[General]\nShowNotesOnDesk=0";
        QTest::newRow("carriage return") << "a\r\nShowNotesOnDesk=0";
        QTest::newRow("backslashes") << "C:\\new\\x41";
        QTest::newRow("tab and control") << QString("a\tb") + QChar(1);
        QTest::newRow("escapes in quotes") << "\"\\n\"";
        QTest::newRow("chinese") << QString::fromUtf8(" 中文 ");
    }
    void valuesRoundTrip() {
        QFETCH(QString, value);
        TNoteOptions o;
        o.LoadFromFile(Path("round.ini"));
        // Two string keys take the value and ShowNotesOnDesk is set to true. An injected
        // ShowNotesOnDesk=0 line would therefore read back as false.
        o.Set_configUserName(value);
        o.Set_configInsertDateFormat(value);
        o.Set_GeneralShowNotesOnDesk(true);
        QVERIFY(o.SaveToFile(Path("round.ini")));
        TNoteOptions back;
        back.LoadFromFile(Path("round.ini"));
        QCOMPARE(back.configUserName(), value);
        QCOMPARE(back.configInsertDateFormat(), value);
        QVERIFY(back.GeneralShowNotesOnDesk());
        // One line per key, whatever the values hold.
        const QStringList lines = QString::fromUtf8(ReadFile(Path("round.ini"))).split('\n');
        // Exactly one line may start with the key and exactly two may start with '[', the [config]
        // and [General] headers.
        QCOMPARE(lines.filter(QRegularExpression("^ShowNotesOnDesk=")).size(), 1);
        QCOMPARE(lines.filter(QRegularExpression("^\\[")).size(), 2);
    }

    // A credential that cannot be protected is never dropped: the save fails,
    // says why, and the old file stays.
    void credentialNeverDropped() {
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        QTemporaryDir other;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
        // A fresh config folder whose key file holds only a few bytes, so the stored "pn1:"
        // credential cannot be opened with it.
        QDir(other.path()).mkpath("Pimo");
        const QString keyFile = other.path() + "/Pimo/secret.key";
        WriteFile(keyFile, "short"); // damaged: must not be replaced
        WriteFile(Path("keep.ini"), "[config]\nUserID=7\nUserName=me\nUserPass=pn1:AAAA\n");
        const QByteArray before = ReadFile(Path("keep.ini"));
        TNoteOptions o;
        o.LoadFromFile(Path("keep.ini"));
        QCOMPARE(o.configUserPass(), QString()); // unreadable today
        // Saved unchanged: the stored credential is written back as it was.
        o.Set_configLanguage("English");
        // The save succeeds because the unreadable credential is written back byte for byte, and
        // an unrelated change therefore loses nothing.
        QVERIFY(o.SaveToFile(Path("keep.ini")));
        QVERIFY(ReadFile(Path("keep.ini")).contains("UserPass=pn1:AAAA\n"));
        // A new credential needs the key: the save fails and nothing changes.
        const QByteArray kept = ReadFile(Path("keep.ini"));
        o.SetAccount({"7", "me", "0123456789abcdef0123456789abcdef"});
        QString error;
        // The error string must name the key file. The settings file and the key file both stay
        // byte for byte as they were.
        QVERIFY(!o.SaveToFile(Path("keep.ini"), &error));
        QVERIFY2(error.contains("secret.key"), qPrintable(error));
        QCOMPARE(ReadFile(Path("keep.ini")), kept);
        QCOMPARE(ReadFile(keyFile), QByteArray("short"));
        // Signing out clears it without any key.
        o.SetAccount({"", "", ""});
        // An empty credential needs no protection, so this save succeeds even with the damaged
        // key.
        QVERIFY(o.SaveToFile(Path("keep.ini")));
        QVERIFY(ReadFile(Path("keep.ini")).contains("UserPass=\n"));
        // Restores the environment for the slots that follow.
        qputenv("XDG_CONFIG_HOME", oldConfig);
        Q_UNUSED(before);
    }

    void keyFolderAndFileArePrivate() {
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        QTemporaryDir other;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
        // With umask 0 nothing narrows the creation modes, so the 0700 folder and the 0600 key
        // file must come from the code itself. The umask is put back right after the call.
        const mode_t oldMask = umask(0);
        QVERIFY(!Platform::ProtectSecret("x").isEmpty());
        umask(oldMask);
        const QString folder = other.path() + "/Pimo";
        struct stat st {};
        QCOMPARE(stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QCOMPARE(stat(QFile::encodeName(folder + "/secret.key").constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        // A key an older installation left readable is tightened, not replaced.
        const QByteArray key = ReadFile(folder + "/secret.key");
        // Loosening the key to 0644 and protecting again must restore 0600 and leave the key's
        // content identical.
        QCOMPARE(chmod(QFile::encodeName(folder + "/secret.key").constData(), 0644), 0);
        QVERIFY(!Platform::ProtectSecret("y").isEmpty());
        QCOMPARE(stat(QFile::encodeName(folder + "/secret.key").constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QCOMPARE(ReadFile(folder + "/secret.key"), key);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    // The save replaces a link with the file itself; what the link points
    // to is never written, and a dangling link makes nothing elsewhere.
    void saveNeverWritesThroughALink() {
        QTemporaryDir outside;
        const QString target = outside.filePath("victim.txt");
        WriteFile(target, "precious");
        // The settings path is a symbolic link to a file outside the fixture folder.
        QVERIFY(QFile::link(target, Path("linked.ini")));
        TNoteOptions o;
        o.LoadFromFile(Path("linked.ini"));
        // After the save the target keeps its bytes and the settings path is a regular file that
        // holds the settings.
        QVERIFY(o.SaveToFile(Path("linked.ini")));
        QCOMPARE(ReadFile(target), QByteArray("precious"));
        QVERIFY(!QFileInfo(Path("linked.ini")).isSymLink());
        QVERIFY(ReadFile(Path("linked.ini")).contains("[config]"));

        const QString nowhere = outside.filePath("made.txt");
        // A link to a path that does not exist: the save must not create that path, and it must
        // leave a regular file in place of the link.
        QVERIFY(QFile::link(nowhere, Path("dangling.ini")));
        QVERIFY(o.SaveToFile(Path("dangling.ini")));
        QVERIFY(!QFile::exists(nowhere));
        QVERIFY(!QFileInfo(Path("dangling.ini")).isSymLink());
    }

    void saveReplacesTheFileWhole() {
        // The new settings are written beside the old file and renamed over
        // it, so a crash mid-save leaves the old file, never a truncated one.
        WriteFile(Path("atomic.ini"), "[config]\nLanguage=English\n");
        struct stat before {};
        QCOMPARE(stat(QFile::encodeName(Path("atomic.ini")).constData(), &before), 0);
        TNoteOptions o;
        o.LoadFromFile(Path("atomic.ini"));
        QVERIFY(o.SaveToFile(Path("atomic.ini")));
        struct stat after {};
        QCOMPARE(stat(QFile::encodeName(Path("atomic.ini")).constData(), &after), 0);
        // A new inode shows the file was replaced by a rename rather than rewritten in place. No
        // atomic.ini.* sibling may remain, hidden ones included.
        QVERIFY(before.st_ino != after.st_ino);
        QVERIFY(
            QDir(FDir.path()).entryList({"atomic.ini.*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
};

// Expands to this test program's main for the class.
PIMO_TEST_MAIN(TestNoteOptions)
#include "test_noteoptions.moc"
