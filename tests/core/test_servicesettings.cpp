/*
 * Checks how TServiceSettings reads the [Service] section of an ini file: built-in values, each
 * key, rejected values falling back to the defaults, number ranges, reloading, and that saving the
 * program's options leaves that section byte for byte as written. Most tests go through Load,
 * which writes a config.ini holding a [config] section ahead of [Service], so the reader has to
 * find its section after other content. The getters are compared against literal strings or
 * against the static Default* accessors, so a change to a default shows up in builtInValues and in
 * the fallback rows.
 */
#include "common/testmain.h"

#include "core/inifile.h"
#include "core/noteoptions.h"
#include "core/servicesettings.h"

namespace {

// Truncates on open, so each test starts from only the bytes it passes in.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as an empty array, which then fails the section
    // comparison instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of one section, as they stand in the file.
QByteArray SectionText(const QByteArray& file, const QByteArray& section) {
    const int start = file.indexOf("[" + section + "]");
    if (start < 0) return QByteArray();
    // Searches from start + 1 so the section's own bracket is not matched. For "[A]\nx=1\n[B]\n"
    // and section "A" the result is "[A]\nx=1": the newline in front of the next header is left
    // out. For the last section, next is -1 and mid returns the rest of the file.
    const int next = file.indexOf("\n[", start + 1);
    return file.mid(start, next < 0 ? -1 : next - start);
}

} // namespace

class TestServiceSettings : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    QString Path(const char* name) { return FDir.filePath(QLatin1String(name)); }

    // Every call overwrites the same config.ini, so only the lines of the current test are ever
    // read.
    TServiceSettings Load(const QByteArray& serviceLines) {
        WriteFile(Path("config.ini"), "[config]\nLanguage=English\n[Service]\n" + serviceLines);
        TServiceSettings s;
        s.LoadFromFile(Path("config.ini"));
        return s;
    }

private slots:
    // CaCertificates is expected under XDG_DATA_HOME as read at test time, so the default follows
    // the environment rather than a fixed path. NoteServiceBaseUrl is not read by itself: it is
    // NoteSiteUrl with "/api/ovo13/" appended, and the same holds in everyKeyIsRead.
    void builtInValues() {
        // Both a fresh object and a load without file give the shared defaults.
        TServiceSettings fresh, loaded;
        loaded.LoadFromFile(Path("missing.ini"));
        for (const TServiceSettings* s : {&fresh, &loaded}) {
            QCOMPARE(s->NoteSiteUrl(), QString("http://127.0.0.1:47080"));
            QCOMPARE(s->NoteServiceBaseUrl(), QString("http://127.0.0.1:47080/api/ovo13/"));
            QCOMPARE(s->SignOnBaseUrl(), QString("https://127.0.0.1:47443/v3/"));
            QCOMPARE(s->AdServiceUrl(), QString("http://127.0.0.1:47080/getad.php"));
            QCOMPARE(s->MakerSiteUrl(), QString("http://127.0.0.1:47080"));
            QCOMPARE(s->SupportEmail(), QString("support@localhost"));
            QCOMPARE(s->PushServerHost(), QString("127.0.0.1"));
            QCOMPARE(s->PushServerPort(), uint16_t(50001));
            QCOMPARE(s->PushCommandPass(), uint32_t(1346981199u));
            QCOMPARE(s->CaCertificates(),
                     qEnvironmentVariable("XDG_DATA_HOME") + "/Pimo/Server/cert.pem");
        }
    }

    // Every key the section knows is given a non-default value at once, so a key read into the
    // wrong field would show. PushCommandPass is written in decimal and compared in hex; 305419896
    // and 0x12345678 are the same number.
    void everyKeyIsRead() {
        const TServiceSettings s = Load("NoteSiteUrl=https://notes.example.org:8443\n"
                                        "SignOnBaseUrl=https://sign.example.org/v3/\n"
                                        "AdServiceUrl=https://ads.example.org/getad.php\n"
                                        "MakerSiteUrl=http://maker.example.org\n"
                                        "SupportEmail=help@example.org\n"
                                        "PushServerHost=10.1.2.3\n"
                                        "PushServerPort=6000\n"
                                        "PushCommandPass=305419896\n"
                                        "CaCertificates=/etc/pimo/ca.pem\n");
        QCOMPARE(s.NoteSiteUrl(), QString("https://notes.example.org:8443"));
        QCOMPARE(s.NoteServiceBaseUrl(), QString("https://notes.example.org:8443/api/ovo13/"));
        QCOMPARE(s.SignOnBaseUrl(), QString("https://sign.example.org/v3/"));
        QCOMPARE(s.AdServiceUrl(), QString("https://ads.example.org/getad.php"));
        QCOMPARE(s.MakerSiteUrl(), QString("http://maker.example.org"));
        QCOMPARE(s.SupportEmail(), QString("help@example.org"));
        QCOMPARE(s.PushServerHost(), QString("10.1.2.3"));
        QCOMPARE(s.PushServerPort(), uint16_t(6000));
        QCOMPARE(s.PushCommandPass(), uint32_t(0x12345678));
        QCOMPARE(s.CaCertificates(), QString("/etc/pimo/ca.pem"));
    }

    // Each row: the key, the value written, and what the setting reads.
    void oneKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        const QString site = TServiceSettings::DefaultNoteSiteUrl();
        QTest::newRow("site: one trailing slash dropped") << "NoteSiteUrl"
                                                          << "http://h:1/"
                                                          << "http://h:1";
        QTest::newRow("site: path kept") << "NoteSiteUrl"
                                         << "http://h/notes/"
                                         << "http://h/notes";
        QTest::newRow("site: empty") << "NoteSiteUrl"
                                     << "" << site;
        QTest::newRow("site: other scheme") << "NoteSiteUrl"
                                            << "ftp://h" << site;
        QTest::newRow("site: no host") << "NoteSiteUrl"
                                       << "http://" << site;
        QTest::newRow("site: not an address") << "NoteSiteUrl"
                                              << "notes server" << site;
        QTest::newRow("site: relative") << "NoteSiteUrl"
                                        << "/api" << site;
        QTest::newRow("sign-on: slash added") << "SignOnBaseUrl"
                                              << "https://h/v3"
                                              << "https://h/v3/";
        QTest::newRow("sign-on: plain http allowed") << "SignOnBaseUrl"
                                                     << "http://h/v3/"
                                                     << "http://h/v3/";
        QTest::newRow("sign-on: garbage") << "SignOnBaseUrl"
                                          << "x" << TServiceSettings::DefaultSignOnBaseUrl();
        QTest::newRow("maker: slash dropped") << "MakerSiteUrl"
                                              << "https://m/"
                                              << "https://m";
        QTest::newRow("email: no at") << "SupportEmail"
                                      << "nobody" << TServiceSettings::DefaultSupportEmail();
        QTest::newRow("email: space") << "SupportEmail"
                                      << "a b@c" << TServiceSettings::DefaultSupportEmail();
        QTest::newRow("host: name") << "PushServerHost"
                                    << "push.example.org"
                                    << "push.example.org";
        QTest::newRow("host: blank") << "PushServerHost"
                                     << "  " << TServiceSettings::DefaultPushServerHost();
        QTest::newRow("host: inner space") << "PushServerHost"
                                           << "a b" << TServiceSettings::DefaultPushServerHost();
        // A relative CaCertificates is resolved against the folder of the ini file, here FDir, not
        // against the working directory.
        QTest::newRow("ca: relative to the file's folder")
            << "CaCertificates"
            << "certs/ca.pem" << FDir.filePath("certs/ca.pem");
    }
    void oneKey() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const TServiceSettings s = Load((key + "=" + value + "\n").toUtf8());
        // Maps each key to its getter so one table of rows can cover several settings. A key
        // missing from this hash reads as an empty string.
        const QHash<QString, QString> read{
            {"NoteSiteUrl", s.NoteSiteUrl()},       {"SignOnBaseUrl", s.SignOnBaseUrl()},
            {"MakerSiteUrl", s.MakerSiteUrl()},     {"SupportEmail", s.SupportEmail()},
            {"PushServerHost", s.PushServerHost()}, {"CaCertificates", s.CaCertificates()}};
        QCOMPARE(read.value(key), expected);
    }

    // Port and pass are kept apart: port 0 and negative ports fall back to 50001, but pass 0 is
    // kept. A pass of -1 is expected to read as 0xFFFFFFFF. Values one past the top of each type
    // fall back to the defaults.
    void numbers_data() {
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<QByteArray>("pass");
        QTest::addColumn<int>("expectedPort");
        QTest::addColumn<quint32>("expectedPass");
        QTest::newRow("plain") << QByteArray("1") << QByteArray("1") << 1 << 1u;
        QTest::newRow("highest") << QByteArray("65535") << QByteArray("4294967295") << 65535
                                 << 0xFFFFFFFFu;
        QTest::newRow("zero port") << QByteArray("0") << QByteArray("0") << 50001 << 0u;
        QTest::newRow("too large")
            << QByteArray("65536") << QByteArray("4294967296") << 50001 << 1346981199u;
        QTest::newRow("negative") << QByteArray("-1") << QByteArray("-1") << 50001 << 0xFFFFFFFFu;
        QTest::newRow("not numbers")
            << QByteArray("http") << QByteArray("secret") << 50001 << 1346981199u;
        QTest::newRow("empty") << QByteArray("") << QByteArray("") << 50001 << 1346981199u;
    }
    void numbers() {
        QFETCH(QByteArray, port);
        QFETCH(QByteArray, pass);
        QFETCH(int, expectedPort);
        QFETCH(quint32, expectedPass);
        const TServiceSettings s =
            Load("PushServerPort=" + port + "\nPushCommandPass=" + pass + "\n");
        // The port is widened to int so QCOMPARE compares it with the int column.
        QCOMPARE(int(s.PushServerPort()), expectedPort);
        QCOMPARE(s.PushCommandPass(), expectedPass);
    }

    void reloadForgetsEarlierValues() {
        TServiceSettings s = Load("NoteSiteUrl=http://first\nPushServerPort=7\n");
        QCOMPARE(s.NoteSiteUrl(), QString("http://first"));
        WriteFile(Path("other.ini"), "[Service]\nPushServerPort=junk\n");
        s.LoadFromFile(Path("other.ini"));
        QCOMPARE(s.NoteSiteUrl(), TServiceSettings::DefaultNoteSiteUrl());
        QCOMPARE(s.PushServerPort(), TServiceSettings::DefaultPushServerPort);
    }

    // The program writes config.ini through its settings object; the service
    // section must come back exactly as the user wrote it.
    void savingTheSettingsLeavesTheSectionAlone() {
        // The section holds a comment, spaces around '=', a trailing space, a hex number and an
        // unknown key. TServiceSettings must trim and parse these (the URL loses its spaces and
        // slash, "0x10" reads as 16), while the saved file must keep them untouched.
        const QByteArray service = "[Service]\n"
                                   "; my own server\n"
                                   "NoteSiteUrl = https://notes.example.org/ \n"
                                   "PushCommandPass=0x10\n"
                                   "Unknown=kept\n";
        WriteFile(Path("keep.ini"), "[config]\nLanguage=English\n\n" + service);
        TNoteOptions options;
        options.LoadFromFile(Path("keep.ini"));
        TServiceSettings s;
        s.LoadFromFile(Path("keep.ini"));
        QCOMPARE(s.NoteSiteUrl(), QString("https://notes.example.org"));
        QCOMPARE(s.PushCommandPass(), 16u);
        // Changes a [config] value so SaveToFile has something to write into the same file.
        options.Set_configPcID("PC");
        QVERIFY(options.SaveToFile(Path("keep.ini")));
        // Service is the last section, so SectionText returns everything to the end of the file,
        // including the final newline that the literal ends with.
        QCOMPARE(SectionText(ReadFile(Path("keep.ini")), "Service"), service);
    }
};

PIMO_TEST_MAIN(TestServiceSettings)
#include "test_servicesettings.moc"
