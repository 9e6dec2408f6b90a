/*
 * Checks TLanguageObject, its table of texts (section, key, property name, English default) and
 * loading .lng files into it. The tests build language files in a temporary folder and compare
 * each text with Text(property) or a typed getter; VerifyDefaultsExcept confirms every other text
 * kept its default. In the tests, a property name is the section followed by the key, and sections
 * and keys are matched ignoring case. Loading a file fills the defaults first, then applies the
 * file. The shipped English and Chinese files under the source tree must list the table's keys in
 * table order. FormatLangText, which puts a value in place of the first "%s", is also checked.
 */
#include "common/testmain.h"

#include "core/inifile.h"
#include "i18n/languageobject.h"

#include <QSet>
#include <QStringEncoder>

namespace {

// Property name of the [Others] btnOK_Caption text, left out of the default checks by the tests
// that set it.
const QString kOk = QStringLiteral("OthersbtnOK_Caption");

// Every text of the object whose property is not in except must hold its default.
void VerifyDefaultsExcept(const TLanguageObject& lang, const QSet<QString>& except) {
    // Stops at the first text that differs and names its property and the text it holds, so a
    // failing load points at the one key that went astray.
    for (const TLanguageEntry& e : TLanguageObject::Table()) {
        if (except.contains(e.PropertyName())) continue;
        if (lang.Text(e.PropertyName()) != e.Default)
            QFAIL(qPrintable(e.PropertyName() + " is \"" + lang.Text(e.PropertyName()) + "\""));
    }
}

struct TFileLine {
    QString Section;
    QString Key;
    // Compares section and key with case, as the shipped-file check needs the exact spelling.
    bool operator==(const TFileLine& o) const { return Section == o.Section && Key == o.Key; }
};

// The keys of a language file in the order they stand, each with its section.
QList<TFileLine> KeysInFile(const QString& fileName) {
    QFile f(fileName);
    // A file that cannot be opened gives an empty list, so shippedFiles fails at index 0 with
    // "(end of file)".
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<TFileLine> keys;
    QString section;
    // DecodeText handles the byte-order mark and encoding. Trimming each line removes the '\r' of
    // CRLF files. Lines that are neither a header nor hold a '=' (blank lines, comments without
    // '=') are skipped. The key is the text before the first '=', with any spaces in front of the
    // '=' kept.
    for (const QString& raw : TIniFile::DecodeText(f.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            section = line.mid(1, line.size() - 2);
        else if (line.contains(QLatin1Char('=')))
            keys.append({section, line.left(line.indexOf(QLatin1Char('=')))});
    }
    return keys;
}

} // namespace

class TestLanguageObject : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = FDir.filePath(name);
        QFile f(path);
        // An empty path is returned on failure, so the later load finds no file.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
        f.write(bytes);
        return path;
    }

    // The shipped files live in the languages folder of the source tree, not the build folder.
    QString LanguagesDir() const { return PimoTest::SourceDir() + "/languages/"; }

private slots:
    void initTestCase() { QVERIFY(FDir.isValid()); }

    void tableShape() {
        const QList<TLanguageEntry>& table = TLanguageObject::Table();
        // The 195 texts every language file has always had come first, in
        // their order; the program's own messages follow in sections of their own.
        QVERIFY(table.size() >= 195);
        QStringList sections;
        QSet<QString> names;
        for (const TLanguageEntry& e : table) {
            // A new section is only recorded where it differs from the previous entry. The check
            // below fails if that section already appeared, so each section must occupy one
            // unbroken run of the table.
            if (sections.isEmpty() || sections.last() != e.Section) {
                QVERIFY2(!sections.contains(e.Section), qPrintable(e.Section + " split"));
                sections.append(e.Section);
            }
            QVERIFY2(!e.Default.isEmpty(), qPrintable(e.PropertyName()));
            // Names are compared lower-cased because lookups ignore case, so two names differing
            // only in case would hide one another.
            const QString lower = e.PropertyName().toLower();
            QVERIFY2(!names.contains(lower), qPrintable(e.PropertyName() + " twice"));
            names.insert(lower);
        }
        QCOMPARE(
            sections,
            QStringList({"FmMain",          "FmNote",           "FmDelAlert",   "FmSetTrans",
                         "FmFont",          "FmSetTextColor",   "FmAlertSetup", "FmNoteManager",
                         "FmFeedback",      "FmLogin",          "FmOptions",    "FmUserInfo",
                         "FmSelectWeekday", "FmSelectMonthday", "FmRegister",   "FmAlertWindow",
                         "FmLogout",        "FmHint",           "FmQrcodeDL",   "FmUpdateHistory",
                         "FmHandnote",      "Others",           "Errors",       "Desktop",
                         "Alerts",          "Menu",
                         "Accounts"}));
        QCOMPARE(table.first().PropertyName(), QString("FmMainactClose_Caption"));
        // Index 194 is the last of the first 195 texts, so this pins the end of that leading
        // block.
        QCOMPARE(table[194].PropertyName(), QString("Otherstitle_Sunday"));
    }

    void emptyUntilLoaded() {
        TLanguageObject lang;
        // A fresh object holds no text at all; the defaults come only from LoadDefaults or a load.
        for (const TLanguageEntry& e : TLanguageObject::Table())
            QVERIFY2(lang.Text(e.PropertyName()).isEmpty(), qPrintable(e.PropertyName()));
        lang.LoadDefaults();
        VerifyDefaultsExcept(lang, {});
        QCOMPARE(lang.FmMainactClose_Caption(), QString("Exit"));
        QCOMPARE(lang.FmLoginlseNoUser(),
                 QString("Failed to sign in, account is not exist or wrong password."));
        QCOMPARE(lang.FmNotehideNoteConfirm(),
                 QString("You will never see the note on THIS computer, confirm hide(You can "
                         "display it again in \"Note Manager\")?"));
    }

    // Each key lands in its own property: a file giving every key a distinct
    // text must show that text under the key's property and typed getter.
    void everyKeyReachesItsProperty() {
        // Writes the file in table order and emits a header only when the section changes, which
        // works because tableShape keeps sections contiguous. Each value is "<property>", so a key
        // that lands in another property shows up by name.
        QByteArray file;
        QString section;
        for (const TLanguageEntry& e : TLanguageObject::Table()) {
            if (e.Section != section) {
                section = e.Section;
                file += "[" + section.toUtf8() + "]\n";
            }
            file += e.Key.toUtf8() + "=<" + e.PropertyName().toUtf8() + ">\n";
        }
        TLanguageObject lang;
        lang.LoadFromFile(WriteFile("distinct.lng", file));
        for (const TLanguageEntry& e : TLanguageObject::Table())
            QCOMPARE(lang.Text(e.PropertyName()), "<" + e.PropertyName() + ">");
        QCOMPARE(lang.OthersbtnOK_Caption(), QString("<OthersbtnOK_Caption>"));
        QCOMPARE(lang.FmDelAlertbtnCopyNote_Caption(), QString("<FmDelAlertbtnCopyNote_Caption>"));
        QCOMPARE(lang.FmNotebtnCopyNote_Caption(), QString("<FmNotebtnCopyNote_Caption>"));
        QCOMPARE(lang.FmOptionsbtnCreateGreenVersion_Captino(),
                 QString("<FmOptionsbtnCreateGreenVersion_Captino>"));
    }

    void onlyOkButtonGiven() {
        TLanguageObject lang;
        lang.LoadFromFile(WriteFile("ok.lng", "[Others]\nbtnOK_Caption=Fine\n"));
        QCOMPARE(lang.OthersbtnOK_Caption(), QString("Fine"));
        VerifyDefaultsExcept(lang, {kOk});
        // Texts missing from the file keep their English defaults rather than staying empty.
        QCOMPARE(lang.OthersbtnCancel_Caption(), QString("Cancel"));
        QCOMPARE(lang.FmNoteblankNoteHint(),
                 QString("Double Click To Edit Note. Right Click To Add New Note."));
    }

    void namesIgnoreCase() {
        TLanguageObject lang;
        // Both the section headers and the keys are written in other cases than the table's.
        lang.LoadFromFile(WriteFile("case.lng", "[OTHERS]\nbtnok_caption=Fine\n"
                                                "[fmlogin]\nLSENOUSER=Nobody\n"));
        QCOMPARE(lang.OthersbtnOK_Caption(), QString("Fine"));
        QCOMPARE(lang.FmLoginlseNoUser(), QString("Nobody"));
        // Text lookup by property name ignores case as well.
        QCOMPARE(lang.Text("othersBTNok_caption"), QString("Fine"));
        VerifyDefaultsExcept(lang, {kOk, "FmLoginlseNoUser"});
    }

    void encodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QString::fromUtf8("[FmMain]\nactClose_Caption=退出\n"
                                               "[Others]\nbtnOK_Caption=确定\n");
        QTest::newRow("utf-8") << text.toUtf8();
        // The file bytes are UTF-8 with a BOM, UTF-16LE with a BOM, and UTF-8 with BOM and CRLF
        // line ends; every variant must give the same two Chinese texts.
        QTest::newRow("utf-8 bom") << "\xEF\xBB\xBF" + text.toUtf8();
        QStringEncoder utf16(QStringConverter::Utf16LE);
        const QByteArray wide = utf16.encode(text);
        QTest::newRow("utf-16le bom") << QByteArray("\xFF\xFE") + wide;
        QString crlf = text;
        crlf.replace("\n", "\r\n");
        QTest::newRow("utf-8 bom crlf") << "\xEF\xBB\xBF" + crlf.toUtf8();
    }
    void encodings() {
        QFETCH(QByteArray, bytes);
        TLanguageObject lang;
        lang.LoadFromFile(WriteFile("enc.lng", bytes));
        // The first section sits right behind the byte-order mark.
        QCOMPARE(lang.FmMainactClose_Caption(), QString::fromUtf8("退出"));
        QCOMPARE(lang.OthersbtnOK_Caption(), QString::fromUtf8("确定"));
        VerifyDefaultsExcept(lang, {kOk, "FmMainactClose_Caption"});
    }

    void oddlySpelledKeys_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("property");
        QTest::addColumn<bool>("takesText");
        QTest::newRow("Captino as spelled")
            << QByteArray("[FmOptions]\nbtnCreateGreenVersion_Captino=X\n")
            << "FmOptionsbtnCreateGreenVersion_Captino" << true;
        // Only the key spelled as in the table is matched: "_Caption" does not reach the
        // "_Captino" property, and "chkStartAutomatically" takes no "_Caption" suffix.
        QTest::newRow("Caption does not set the button")
            << QByteArray("[FmOptions]\nbtnCreateGreenVersion_Caption=X\n")
            << "FmOptionsbtnCreateGreenVersion_Captino" << false;
        QTest::newRow("chkStartAutomatically bare")
            << QByteArray("[FmOptions]\nchkStartAutomatically=X\n")
            << "FmOptionschkStartAutomatically" << true;
        QTest::newRow("chkStartAutomatically_Caption ignored")
            << QByteArray("[FmOptions]\nchkStartAutomatically_Caption=X\n")
            << "FmOptionschkStartAutomatically" << false;
        // Key names ignore case, so the lower-case "caption" is met either way.
        QTest::newRow("grpAlertSetup_Caption")
            << QByteArray("[FmAlertSetup]\ngrpAlertSetup_Caption=X\n")
            << "FmAlertSetupgrpAlertSetup_caption" << true;
    }
    void oddlySpelledKeys() {
        QFETCH(QByteArray, file);
        QFETCH(QString, property);
        QFETCH(bool, takesText);
        TLanguageObject lang;
        lang.LoadFromFile(WriteFile("odd.lng", file));
        if (takesText) {
            QCOMPARE(lang.Text(property), QString("X"));
            VerifyDefaultsExcept(lang, {property});
        } else {
            VerifyDefaultsExcept(lang, {});
        }
    }

    void unknownNamesIgnored() {
        TLanguageObject lang;
        // A key of [Others] under another section, an unknown key and an unknown section.
        lang.LoadFromFile(WriteFile("unknown.lng", "[FmMain]\nbtnOK_Caption=Wrong\nfoo=bar\n"
                                                   "[FmNowhere]\nCaption=Nowhere\n"));
        VerifyDefaultsExcept(lang, {});
        QVERIFY(lang.Text("NoSuchProperty").isEmpty());
        QVERIFY(lang.Text("").isEmpty());
        // SetText returns false when no property has that name and true when one does, matching
        // the name ignoring case.
        QVERIFY(!lang.SetText("FmNowhereCaption", "x"));
        QVERIFY(lang.SetText("fmmainactclose_caption", "Quit"));
        QCOMPARE(lang.FmMainactClose_Caption(), QString("Quit"));
    }

    void noReaderChangesNothing() {
        TLanguageObject lang;
        lang.SetText(kOk, "Kept");
        // A null reader is skipped without loading the defaults either: the text set before stays,
        // and texts never set stay empty.
        lang.LoadSettings(nullptr);
        QCOMPARE(lang.OthersbtnOK_Caption(), QString("Kept"));
        QVERIFY(lang.FmMainactClose_Caption().isEmpty());
    }

    void loadLanguage() {
        // LoadLanguage is given the folder that holds "languages/", with its trailing slash, and
        // finds the file as languages/<name>.lng.
        const QString app = FDir.filePath("app") + "/";
        QVERIFY(QDir().mkpath(app + "languages"));
        QFile f(app + "languages/Custom.lng");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[FmMain]\nactClose_Caption=Leave\n");
        f.close();

        TLanguageObject lang;
        QVERIFY(LoadLanguage(&lang, app, "Custom"));
        QCOMPARE(lang.FmMainactClose_Caption(), QString("Leave"));
        VerifyDefaultsExcept(lang, {"FmMainactClose_Caption"});

        TLanguageObject missing;
        // A missing language file returns false but still leaves the defaults in place, so the
        // object can be used either way.
        QVERIFY(!LoadLanguage(&missing, app, "Klingon"));
        VerifyDefaultsExcept(missing, {});

        // A null object gives false.
        QVERIFY(!LoadLanguage(nullptr, app, "Custom"));
    }

    void formatLangText_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("result");
        // Only the first "%s" is replaced. A "%s" inside the value is not expanded again, a
        // pattern without "%s" comes back unchanged, and an empty value removes the placeholder.
        QTest::newRow("logout") << "You have signed in with %s, are you sure to logout?"
                                << "ann@example.com"
                                << "You have signed in with ann@example.com, are you sure to "
                                   "logout?";
        QTest::newRow("at end") << "by email %s"
                                << "help@example.com"
                                << "by email help@example.com";
        QTest::newRow("only the first") << "%s and %s"
                                        << "a"
                                        << "a and %s";
        QTest::newRow("value holds %s") << "%s|%s"
                                        << "<%s>"
                                        << "<%s>|%s";
        QTest::newRow("no placeholder") << "plain"
                                        << "a"
                                        << "plain";
        QTest::newRow("empty value") << "[%s]"
                                     << ""
                                     << "[]";
        QTest::newRow("chinese") << QString::fromUtf8("您已使用 %s 登录")
                                 << QString::fromUtf8("张三")
                                 << QString::fromUtf8("您已使用 张三 登录");
    }
    void formatLangText() {
        QFETCH(QString, pattern);
        QFETCH(QString, value);
        QFETCH(QString, result);
        QCOMPARE(FormatLangText(pattern, value), result);
    }

    // A shipped file must give every text of the table, in table order and
    // under its exact spelling, and nothing else.
    void shippedFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("English") << "English";
        QTest::newRow("Chinese") << "Chinese";
    }
    void shippedFiles() {
        QFETCH(QString, name);
        const QString path = LanguagesDir() + name + ".lng";
        QVERIFY2(QFile::exists(path), qPrintable(path));

        QList<TFileLine> expected;
        for (const TLanguageEntry& e : TLanguageObject::Table())
            expected.append({e.Section, e.Key});
        const QList<TFileLine> found = KeysInFile(path);
        // Runs to the longer of the two lists so that an extra or missing key fails at its index,
        // showing "(end of table)" or "(end of file)" on the short side.
        for (int i = 0; i < qMax(expected.size(), found.size()); ++i) {
            const QString want = i < expected.size() ? expected[i].Section + "/" + expected[i].Key
                                                     : QString("(end of table)");
            const QString got =
                i < found.size() ? found[i].Section + "/" + found[i].Key : QString("(end of file)");
            QCOMPARE(got, want);
        }

        TLanguageObject lang;
        // The source tree root plus "/" is passed, since LoadLanguage adds "languages/" itself.
        QVERIFY(LoadLanguage(&lang, PimoTest::SourceDir() + "/", name));
        for (const TLanguageEntry& e : TLanguageObject::Table()) {
            const QString text = lang.Text(e.PropertyName());
            QVERIFY2(!text.isEmpty(), qPrintable(e.PropertyName()));
            // A translation must have a "%s" exactly where the English default has one, so
            // FormatLangText has a place for the value in every language.
            QCOMPARE(text.contains("%s"), e.Default.contains("%s"));
        }
    }

    void englishIsTheDefaults() {
        TLanguageObject lang;
        lang.LoadFromFile(LanguagesDir() + "English.lng");
        // The English file must repeat the defaults word for word, as VerifyDefaultsExcept
        // compares every text.
        VerifyDefaultsExcept(lang, {});
    }

    void chineseIsTranslated() {
        QFile f(LanguagesDir() + "Chinese.lng");
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The Chinese file must begin with a UTF-8 byte-order mark.
        QVERIFY(f.readAll().startsWith("\xEF\xBB\xBF"));

        TLanguageObject lang;
        lang.LoadFromFile(f.fileName());
        // Every text must differ from its English default, so a line left untranslated fails and
        // is named.
        for (const TLanguageEntry& e : TLanguageObject::Table())
            QVERIFY2(lang.Text(e.PropertyName()) != e.Default,
                     qPrintable(e.PropertyName() + " left in English"));
        QCOMPARE(lang.FmMainactClose_Caption(), QString::fromUtf8("退出"));
        QCOMPARE(lang.FmMainactNewNote_Caption(), QString::fromUtf8("新建便签"));
        QCOMPARE(lang.FmLoginbtnLogin_Caption(), QString::fromUtf8("登录"));
        QCOMPARE(lang.OthersbtnOK_Caption(), QString::fromUtf8("确定"));
        QVERIFY(lang.FmMainhint_CreateGreenVersion().contains(QString::fromUtf8("Pimo便签")));
    }
};

PIMO_TEST_MAIN(TestLanguageObject)
#include "test_languageobject.moc"
