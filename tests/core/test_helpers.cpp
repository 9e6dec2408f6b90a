/*
 * Qt Test cases for the core helper functions: colour conversion between hex text, packed integers
 * and QColor, URL encoding, e-mail checks, upload field bit sets, note XML reading and writing,
 * GUID text and version lookup. Each data-driven slot pairs a _data function, which adds named
 * rows under typed columns, with the slot of the same name, which fetches one row with QFETCH. Qt
 * Test runs that slot once per row. The XML tests place a QXmlStreamReader on a start element
 * before handing it to XmlNodeToNoteItem, and they parse NotesToXml output with the same reader
 * class to prove it is well formed.
 */
#include "common/testmain.h"

#include "core/helpers.h"
#include "core/queryresult.h"

#include <QXmlStreamReader>

class TestHelpers : public QObject {
    Q_OBJECT
private slots:
    void hexAndLighten() {
        // The six digits are read as RR GG BB and packed with red in the low byte: "feea3e" gives
        // red 0xFE, green 0xEA and blue 0x3E, so the integer is 0x3EEAFE.
        QCOMPARE(HexToColor("feea3e"), 0x3EEAFE);
        QCOMPARE(HexToColor("FFFFFF"), 0xFFFFFF);
        // A non-hex character and a string shorter than six digits both throw
        // std::invalid_argument instead of returning a value.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, HexToColor("zzea3e"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, HexToColor("fee"));
        // Each channel gains the amount and stops at 0xFF. Here 0xFE+0x20 and 0xEA+0x20 clamp to
        // 0xFF and 0x3E+0x20 is 0x5E, which gives 0x5EFFFF.
        QCOMPARE(LightenColor(0x3EEAFE, 0x20), 0x5EFFFF);
        QCOMPARE(LightenColor(0x01020304, 0), 0x020304); // top byte dropped
        // ToQColor and FromQColor undo each other, and the low byte maps to QColor's red
        // component.
        QCOMPARE(ToQColor(0x3EEAFE), QColor(0xFE, 0xEA, 0x3E));
        QCOMPARE(FromQColor(QColor(0xFE, 0xEA, 0x3E)), 0x3EEAFE);
    }

    // Each row pairs raw bytes with their expected encoding. ASCII letters and digits pass through
    // unchanged and a space becomes '+'. Every other byte becomes %XX in upper-case hex, including
    // '-', '.', '_' and '~'.
    void urlEncode_data() {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("e-acute") << QByteArray("\xC3\xA9") << "%C3%A9";
        QTest::newRow("space") << QByteArray(" ") << "+";
        QTest::newRow("tilde") << QByteArray("~") << "%7E";
        QTest::newRow("unreserved encoded") << QByteArray("a-b c") << "a%2Db+c";
        QTest::newRow("dot underscore") << QByteArray("._") << "%2E%5F";
        QTest::newRow("alnum") << QByteArray("Az09") << "Az09";
        QTest::newRow("empty") << QByteArray() << "";
        // The explicit length keeps the NUL byte, where a plain C string literal would end, and
        // that byte encodes as %00.
        QTest::newRow("high byte") << QByteArray("\xFF\x00", 2) << "%FF%00";
    }
    void urlEncode() {
        QFETCH(QByteArray, in);
        QFETCH(QString, out);
        QCOMPARE(UrlEncode(in), out);
    }

    // The rows pin down what IsValidEmail accepts. There must be exactly one '@' with a non-empty
    // local part and a dot in the domain. Two dots in a row fail on either side, and '+' and
    // non-ASCII characters fail. One character after the domain's dot fails while two pass.
    void email_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("shortest valid") << "a@b.cd" << true;
        QTest::newRow("ordinary") << "user.name@mail-host.example.com" << true;
        QTest::newRow("no at") << "user.example.com" << false;
        QTest::newRow("domain too short") << "a@b.c" << false;
        QTest::newRow("one char after dot") << "ab@host.c" << false;
        QTest::newRow("first dot leaves two") << "ab@hostxx.co" << true;
        QTest::newRow("no dot in domain") << "ab@hostname" << false;
        QTest::newRow("double dot local") << "a..b@host.com" << false;
        QTest::newRow("double dot domain") << "ab@host..com" << false;
        QTest::newRow("empty local") << "@host.com" << false;
        QTest::newRow("plus") << "a+b@host.com" << false;
        QTest::newRow("second at") << "a@b@host.com" << false;
        QTest::newRow("non ascii") << QString::fromUtf8("é@host.com") << false;
        // An empty address is invalid.
        QTest::newRow("empty") << "" << false;
    }
    void email() {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(IsValidEmail(address), valid);
    }

    // IsValidEmailChars judges characters only. An empty string passes, as do letters, digits,
    // '-', '.' and '_', while a space fails.
    void emailChars() {
        QVERIFY(IsValidEmailChars(""));
        QVERIFY(IsValidEmailChars("a-b.c_d9"));
        QVERIFY(!IsValidEmailChars("a b"));
    }

    // Each row gives a bit set and the 20-character string of '0' and '1' flags that
    // UploadFieldsToString builds from it. An empty set (bits 0) yields all ones. In every row the
    // last nine flags stay '1', so only the first eleven positions follow the selection.
    void uploadFields_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty means all") << 0 << "11111111111111111111";
        QTest::newRow("alert") << int(TUploadFields{utAlert}.Bits()) << "00000001000111111111";
        QTest::newRow("note") << int(TUploadFields{utNote}.Bits()) << "10000000000111111111";
        // Three fields in one initializer list set three flags at once, at positions 2 to 4.
        QTest::newRow("font trio") << int(TUploadFields{utFontName, utFontSize, utFontBold}.Bits())
                                   << "00111000000111111111";
        QTest::newRow("font colour")
            << int(TUploadFields{utFontColor}.Bits()) << "00000000001111111111";
    }
    void uploadFields() {
        QFETCH(int, bits);
        QFETCH(QString, text);
        // Bits() packs the set into an integer and FromBits rebuilds it. The int column carries
        // the value through QFETCH, and it is narrowed back to uint16_t here.
        QCOMPARE(UploadFieldsToString(TUploadFields::FromBits(uint16_t(bits))), text);
    }

    void xmlToNote() {
        // The lambda wraps the inner XML in a NoteItem element and moves the reader onto that
        // start element, which is where XmlNodeToNoteItem begins reading.
        auto read = [](const QString& inner) {
            QXmlStreamReader r("<NoteItem>" + inner + "</NoteItem>");
            r.readNextStartElement();
            return XmlNodeToNoteItem(r);
        };
        // With no child elements the item keeps its defaults: FmTrans, FmW and ShowNote are 0, and
        // FontSize is 9.
        TNoteItem none = read("");
        QCOMPARE(none.FmTrans, 0);
        QCOMPARE(none.FontSize, 9);
        QCOMPARE(none.FmW, 0);
        QCOMPARE(none.ShowNote, 0);

        // A value that is present but empty or not a number does not give 0. FormTrans, FormW,
        // FormH and shownote fall back to 160, 220, 100 and 1, while FontSize stays 9 and
        // BGColorIndex stays 0.
        TNoteItem bad =
            read("<FormTrans>x</FormTrans><FormW>?</FormW><FormH></FormH>"
                 "<shownote>y</shownote><FontSize>z</FontSize><BGColorIndex>q</BGColorIndex>");
        QCOMPARE(bad.FmTrans, 160);
        QCOMPARE(bad.FmW, 220);
        QCOMPARE(bad.FmH, 100);
        QCOMPARE(bad.ShowNote, 1);
        QCOMPARE(bad.FontSize, 9);
        QCOMPARE(bad.BGColorIdx, 0);

        // Every tag appears at once. ID occurs twice and the first value is the one kept, and the
        // CDATA text comes back verbatim with its markup characters.
        TNoteItem full =
            read("<ID>abc</ID><MyNote><![CDATA[hello <b> & ]]></MyNote><NoteType>1</NoteType>"
                 "<FormTrans>200</FormTrans><FormX>-5</FormX><FormY>7</FormY><FormW>300</FormW>"
                 "<FormH>120</FormH><shownote>0</shownote><FontColor>255</FontColor>"
                 "<FontSize>0</FontSize><FontBold>1</FontBold><BGColorIndex>3</BGColorIndex>"
                 "<FontName>Tahoma</FontName><AlertType>2</AlertType><AlertValue1>a</AlertValue1>"
                 "<AlertValue2>b</AlertValue2><AlertValue3>c</AlertValue3><IsTopMost>1</IsTopMost>"
                 "<AutoHeight>1</AutoHeight><ShowAsList>4</ShowAsList><FileMd5>d41d</FileMd5>"
                 "<Deleted>1</Deleted><ShowNote>1</ShowNote><ID>second</ID>");
        QCOMPARE(full.NoteID, QString("abc"));
        QCOMPARE(full.NNote, QString("hello <b> & "));
        QCOMPARE(full.NoteType, 1);
        QCOMPARE(full.FmTrans, 200);
        QCOMPARE(full.FmX, -5);
        QCOMPARE(full.FmY, 7);
        QCOMPARE(full.FmW, 300);
        QCOMPARE(full.FmH, 120);
        QCOMPARE(full.ShowNote, 0); // the tag is lower case; "ShowNote" is not read
        QCOMPARE(full.FontColor, 255);
        QCOMPARE(full.FontSize, 9); // 0 becomes 9
        QCOMPARE(full.FontBold, 1);
        QCOMPARE(full.BGColorIdx, 3);
        QCOMPARE(full.AlertType, 2);
        QCOMPARE(full.AlertValue3, QString("c"));
        QCOMPARE(full.IsTopMost, 1);
        QCOMPARE(full.AutoHeight, 1);
        QCOMPARE(full.ShowAsList, 4);
        // The FileMd5 tag fills the VoiceMd5 field.
        QCOMPARE(full.VoiceMd5, QString("d41d"));
        // Deleted=1 in the XML still leaves Deleted at 0.
        QCOMPARE(full.Deleted, 0);
    }

    // XmlNodeToNoteItem must leave the reader at the end of its own element, so that the next
    // readNextStartElement finds the following sibling. The first call moves onto NoteList, and
    // the loop then reads each NoteItem in turn.
    void xmlReaderStopsAtItsElement() {
        QXmlStreamReader r("<NoteList><NoteItem><ID>1</ID></NoteItem><NoteItem><ID>2</ID>"
                           "</NoteItem></NoteList>");
        QStringList ids;
        r.readNextStartElement();
        while (r.readNextStartElement())
            ids << XmlNodeToNoteItem(r).NoteID;
        QCOMPARE(ids, QStringList({"1", "2"}));
    }

    void notesToXml() {
        TQueryResult q;
        QString out = "unchanged";
        // NotesToXml leaves its output string untouched when the query is closed, and also when it
        // has columns but no rows.
        NotesToXml(q, out); // closed query
        QCOMPARE(out, QString("unchanged"));
        q.Open = true;
        q.Columns = {"id", "mynote", "form_x", "filemd5"};
        NotesToXml(q, out); // no rows
        QCOMPARE(out, QString("unchanged"));

        // The first row carries ']]>' and markup in its text and a null filemd5. The second
        // carries non-ASCII text and a negative integer.
        q.Rows = {
            {QVariant("n1"), QVariant("a ]]> b <c>"), QVariant(5), QVariant()},
            {QVariant("n2"), QVariant(QString::fromUtf8("中文")), QVariant(-1), QVariant("ff")}};
        NotesToXml(q, out);
        QVERIFY(out.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        QVERIFY(out.contains("<![CDATA["));
        QXmlStreamReader r(out);
        QVERIFY(r.readNextStartElement());
        QCOMPARE(r.name().toString(), QString("NoteList"));
        QList<QStringList> rows;
        // The outer loop steps over each row element under NoteList. The inner loop steps over
        // that row's column elements and pairs each tag name with its text.
        while (r.readNextStartElement()) {
            QStringList values;
            while (r.readNextStartElement())
                values << r.name().toString() + "=" + r.readElementText();
            rows << values;
        }
        QVERIFY(!r.hasError());
        QCOMPARE(rows.size(), 2);
        // Column names become tag names in column order, a null value becomes empty text, and
        // ']]>' inside the note text comes back intact.
        QCOMPARE(rows[0], QStringList({"id=n1", "mynote=a ]]> b <c>", "form_x=5", "filemd5="}));
        QCOMPARE(rows[1][1], QString::fromUtf8("mynote=中文"));
    }

    // Whatever a note holds, its XML is well formed; characters XML cannot
    // carry are left out of the XML only.
    void notesToXmlAlwaysWellFormed_data() {
        // Each row puts the same text into both mynote and fontname, and expected is what must be
        // read back. C0 controls other than tab and line feed are dropped, as are NUL, unpaired
        // surrogates, U+FFFE and U+FFFF. A valid surrogate pair, DEL and repeated ']]>' are kept.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Splitting the literal stops "\x01b" and "\x08c" from being read as single longer hex
        // escapes, since b and c are hex digits.
        QTest::newRow("controls") << QString("a\x01"
                                             "b\x08"
                                             "c\x1F")
                                  << QString("abc");
        QTest::newRow("tab and breaks kept") << QString("a\tb\nc") << QString("a\tb\nc");
        QTest::newRow("nul") << QString(QChar(0)) + "x" << QString("x");
        QTest::newRow("lone high surrogate") << QString("a") + QChar(0xD800) + "b" << QString("ab");
        QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) + "b" << QString("b");
        QTest::newRow("pair kept")
            << QString::fromUtf8("\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("non-characters")
            << QString("x") + QChar(0xFFFE) + QChar(0xFFFF) << QString("x");
        QTest::newRow("cdata end twice") << QString("]]>]]>") << QString("]]>]]>");
        QTest::newRow("delete char kept") << QString("a\x7F") << QString("a\x7F");
    }
    void notesToXmlAlwaysWellFormed() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        TQueryResult q;
        q.Open = true;
        q.Columns = {"id", "mynote", "fontname"};
        q.Rows = {{QVariant("n1"), QVariant(text), QVariant(text)}};
        QString out;
        NotesToXml(q, out);
        QXmlStreamReader r(out);
        QStringList values;
        // The loop scans every token instead of nesting reads, and it picks out only the two text
        // columns.
        while (!r.atEnd()) {
            if (r.readNext() == QXmlStreamReader::StartElement &&
                (r.name() == QLatin1String("mynote") || r.name() == QLatin1String("fontname")))
                values << r.readElementText();
        }
        // On failure the reader's error string is printed, naming where the XML broke.
        QVERIFY2(!r.hasError(), qPrintable(r.errorString()));
        QCOMPARE(values, QStringList({expected, expected}));
    }

    void guidText() {
        // The GUID has no braces, uses upper-case hex in the 8-4-4-4-12 grouping, and is 36
        // characters long.
        const QString g = NewGuidText();
        QCOMPARE(g.size(), 36);
        QCOMPARE(g, g.toUpper());
        QVERIFY(!g.contains('{'));
        QVERIFY(
            QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$").match(g).hasMatch());
    }

    void fileVersion() {
        // GetAppVersion must be four dot-separated numbers.
        QVERIFY(
            QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(GetAppVersion()).hasMatch());
        // Our program files carry the version; a file without the marker has none.
        QCOMPARE(GetFileVersionString(QCoreApplication::applicationFilePath()), GetAppVersion());
        QTemporaryFile plain;
        QVERIFY(plain.open());
        plain.write("no version in here");
        // Closing flushes the bytes to disk before GetFileVersionString reads the file.
        // QTemporaryFile still deletes the file when plain goes out of scope.
        plain.close();
        QCOMPARE(GetFileVersionString(plain.fileName()), QString());
        // A path that does not exist gives an empty string rather than an error.
        QCOMPARE(GetFileVersionString("/nonexistent/file"), QString());
    }
};

// Expands to this test program's main for the class. The moc include supplies the Q_OBJECT
// metadata that the private slots need.
PIMO_TEST_MAIN(TestHelpers)
#include "test_helpers.moc"
