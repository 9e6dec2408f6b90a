/*
 * Exercises TTransRichEdit, the note editor, through QtTest: its defaults, the height it requests
 * from its owner, wrapping, list markers, pasting, undo, transparency, address detection and link
 * clicks. Most tests build a THost, which places the editor in a shown window and records every
 * height passed to OnHeightChange. Text is normally set the way a note sets it, with setPlainText
 * followed by ApplyTextFormat. Expected heights are counts of display lines times the pitch, which
 * is the font's line height plus the editor's line spacing. Tests that depend on a particular font
 * size or family skip themselves when no installed font qualifies.
 */
#include "common/testmain.h"

#include "notewin/textformat.h"
#include "notewin/transrichedit.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>

namespace {

// Sets the size in pixels rather than points, so the measured line height does not depend on the
// screen's resolution.
QFont PixelFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// A word wider than half the line and narrower than the line: every word of a
// paragraph of such words takes exactly one display line.
const QString Word = QStringLiteral("mmmmmm");

// Joins each paragraph's words with spaces and the paragraphs with line breaks; for example {3, 1}
// gives three words on the first line and one word on the second.
QString Paragraphs(const QList<int>& wordsPerParagraph) {
    QStringList paragraphs;
    for (int words : wordsPerParagraph)
        paragraphs << QStringList(QList<QString>(words, Word)).join(QLatin1Char(' '));
    return paragraphs.join(QLatin1Char('\n'));
}

// Rows of the rendered editor that hold something other than the base colour.
QPair<int, int> InkRows(const QImage& image, QRgb base) {
    // Both rows stay -1 when no pixel differs from the base colour. After the first differing
    // pixel in a row the scan moves on to the next row, because one pixel is enough to mark that
    // row as inked.
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != base) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

// An editor inside a shown window, the way a note holds it.
struct THost {
    // The window is a member and the editor is its child, so the window's destructor also frees
    // the editor.
    QWidget window;
    TTransRichEdit* edit;
    // Each height the editor asks for, in order. The default handler only records the request and
    // leaves newH unchanged, so the editor takes the height it asked for.
    QList<int> requests;

    // withHandler false leaves OnHeightChange unset, for tests of an editor whose owner does not
    // respond to height requests.
    explicit THost(bool withHandler = true) : edit(new TTransRichEdit(&window)) {
        window.resize(400, 700);
        edit->setGeometry(10, 15, 300, 100);
        if (withHandler)
            edit->OnHeightChange = [this](TTransRichEdit*, int& newH) { requests << newH; };
        window.show();
    }
    // As the note sets its text: both formats in one step.
    void SetNoteText(const QString& text, int listStyle = 0) {
        edit->setPlainText(text);
        ApplyTextFormat(edit, listStyle);
    }
    // Height of one display line. With a 15-pixel font and the default spacing of 2 this is 17.
    int Pitch() const { return edit->TextHeight() + edit->LineSpace(); }
};

} // namespace

// Every slot runs as its own QtTest case. Slots ending in _data provide table rows for the slot of
// the same name without that suffix.
class TestTransRichEdit : public QObject {
    Q_OBJECT
private:
    // A font whose lines are 15 pixels high, as the spacing rule is usually
    // worked through with.
    static QFont FontOfHeight15() {
        // Tries pixel sizes 8 to 24 until one gives a 15-pixel line. If none does, it returns a
        // default QFont, and callers compare its height against 15 before relying on it.
        for (int px = 8; px <= 24; ++px) {
            const QFont font = PixelFont(QStringLiteral("DejaVu Sans"), px);
            if (QFontMetrics(font).height() == 15) return font;
        }
        return QFont();
    }

private slots:
    // The test expects a line spacing of 2, no document margin, no frame and no scroll bars. It
    // also expects the disabled text colour to equal the active one.
    void defaults() {
        TTransRichEdit edit;
        QCOMPARE(edit.LineSpace(), 2);
        QVERIFY(edit.AutoHeight());
        QVERIFY(!edit.Transparent());
        QCOMPARE(edit.TextHeight(), QFontMetrics(edit.font()).height());
        QCOMPARE(edit.document()->documentMargin(), 0.0);
        QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(edit.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(edit.frameWidth(), 0);
        QCOMPARE(edit.palette().color(QPalette::Disabled, QPalette::Text),
                 edit.palette().color(QPalette::Active, QPalette::Text));
    }

    // Expected values assume 17 pixels per line. "one\ntwo\nthree\n\n" has four blocks; the last
    // empty one is not counted, so it expects 3 lines plus 1 blank line, which is 4 × 17 = 68. A
    // lone "\n" counts as one line, and only empty text gives 0.
    void requestedHeight_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("three lines") << "one\ntwo\nthree" << 51;
        QTest::newRow("closing break not counted") << "one\ntwo\nthree\n" << 51;
        QTest::newRow("two closing breaks") << "one\ntwo\nthree\n\n" << 68;
        QTest::newRow("blank line inside counts") << "one\n\nthree" << 51;
        QTest::newRow("one line") << "one" << 17;
        QTest::newRow("only a break") << "\n" << 17;
        QTest::newRow("empty") << "" << 0;
    }
    void requestedHeight() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const QFont font = FontOfHeight15();
        if (QFontMetrics(font).height() != 15)
            QSKIP("no installed font size has lines 15 pixels high");
        THost host;
        host.edit->setFont(font);
        QCOMPARE(host.edit->TextHeight(), 15);
        // Five lines first, so that every expected height differs from the current one. A request
        // equal to the current height never reaches the handler, so without this step no request
        // might be recorded.
        host.SetNoteText(QStringLiteral("x\ny\nz\nw\nv"));
        host.requests.clear();
        host.SetNoteText(text);
        QVERIFY(!host.requests.isEmpty());
        QCOMPARE(host.requests.last(), expected);
        QCOMPARE(host.edit->height(), expected);
    }

    // With auto height off the editor still re-measures its font but sends no request. The height
    // is applied only once auto height is switched back on.
    void heightStaysWithoutAutoHeightOrHandler() {
        THost off;
        off.edit->SetAutoHeight(false);
        off.edit->resize(300, 100);
        off.requests.clear();
        const int oldTextHeight = off.edit->TextHeight();
        off.SetNoteText(QStringLiteral("a\nb\nc"));
        off.edit->setFont(PixelFont(QStringLiteral("DejaVu Serif"), 30));
        QVERIFY(off.requests.isEmpty());
        QCOMPARE(off.edit->height(), 100);
        // The font is measured even though the height does not follow it.
        QCOMPARE(off.edit->TextHeight(), QFontMetrics(off.edit->font()).height());
        QVERIFY(off.edit->TextHeight() > oldTextHeight);
        // Switching auto height on applies it at once.
        off.edit->SetAutoHeight(true);
        QCOMPARE(off.requests, QList<int>{3 * off.Pitch()});
        QCOMPARE(off.edit->height(), 3 * off.Pitch());

        // An editor with no handler keeps whatever height it is given, even after its text and
        // font grow.
        THost nobody(false);
        nobody.SetNoteText(QStringLiteral("a\nb\nc"));
        nobody.edit->setFont(PixelFont(QStringLiteral("DejaVu Serif"), 30));
        nobody.edit->resize(200, 100);
        QCOMPARE(nobody.edit->height(), 100);
    }

    // The handler may change newH; the editor takes the changed value. Here it caps the height at
    // 40 while the recorded request is still 5 pitches.
    void handlerDecidesTheHeight() {
        THost host;
        host.edit->OnHeightChange = [&host](TTransRichEdit* sender, int& newH) {
            QCOMPARE(sender, host.edit);
            host.requests << newH;
            newH = qMin(newH, 40);
        };
        host.SetNoteText(QStringLiteral("1\n2\n3\n4\n5"));
        QCOMPARE(host.requests.last(), 5 * host.Pitch());
        QCOMPARE(host.edit->height(), 40);

        // A request equal to the current height does not reach the handler.
        host.edit->OnHeightChange = [&host](TTransRichEdit*, int& newH) { host.requests << newH; };
        host.SetNoteText(QStringLiteral("1\n2"));
        QCOMPARE(host.edit->height(), 2 * host.Pitch());
        host.requests.clear();
        host.SetNoteText(QStringLiteral("3\n4"));
        // The closing break adds no line, so the height is still two pitches and no request is
        // sent.
        host.edit->setPlainText(QStringLiteral("3\n4\n"));
        QVERIFY(host.requests.isEmpty());
    }

    void widthChangeRewraps() {
        THost host;
        const QFontMetricsF metrics(host.edit->font());
        // One and a half words fit one word per line, because two words need twice the width plus
        // a space. Three times that width, four and a half words, holds all three words on one
        // line.
        const int oneWord = int(std::ceil(metrics.horizontalAdvance(Word) * 1.5));
        host.edit->resize(oneWord, host.edit->height());
        host.SetNoteText(Paragraphs({3}));
        QCOMPARE(host.edit->height(), 3 * host.Pitch());
        host.edit->resize(oneWord * 3, host.edit->height());
        QCOMPARE(host.edit->height(), host.Pitch());

        // An owner that narrows the editor while it grows: the new width is
        // served after the request that caused it.
        host.edit->OnHeightChange = [&host, oneWord](TTransRichEdit* sender, int& newH) {
            host.requests << newH;
            sender->resize(oneWord, sender->height());
        };
        host.SetNoteText(Paragraphs({3, 1}));
        QCOMPARE(host.edit->height(), 4 * host.Pitch());

        // A hidden editor wraps at the width it was given before it is shown.
        TTransRichEdit hidden;
        // An empty handler is needed because, without one, the editor would not change its own
        // height (see heightStaysWithoutAutoHeightOrHandler).
        hidden.OnHeightChange = [](TTransRichEdit*, int&) {};
        hidden.resize(oneWord, 10);
        hidden.setPlainText(Paragraphs({3}));
        ApplyLineSpacing(&hidden);
        QCOMPARE(hidden.LineCount(), 3);
        QCOMPARE(hidden.height(), 3 * (hidden.TextHeight() + hidden.LineSpace()));
    }

    // Rows cover two fonts (one sized in points, one in pixels) and list styles none, arabic and
    // upper roman. The paragraphs 4+1+6+1+1+7 give 20 display lines once each word has a line of
    // its own.
    void heightMatchesLayout_data() {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QList<int>>("paragraphs");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("listStyle");
        QFont small(QStringLiteral("DejaVu Sans"));
        small.setPointSize(9);
        const QFont large = PixelFont(QStringLiteral("DejaVu Serif"), 21);
        const QList<QPair<const char*, QFont>> fonts = {{"sans 9pt", small}, {"serif 21px", large}};
        for (const auto& [name, font] : fonts) {
            for (int style : {0, 2, 6}) {
                const QByteArray tail = QByteArray(name) + " list " + QByteArray::number(style);
                QTest::newRow(("1 line, " + tail).constData())
                    << font << QList<int>{1} << 1 << style;
                QTest::newRow(("3 lines, " + tail).constData())
                    << font << QList<int>{3} << 3 << style;
                QTest::newRow(("20 lines, " + tail).constData())
                    << font << QList<int>{4, 1, 6, 1, 1, 7} << 20 << style;
            }
        }
    }
    void heightMatchesLayout() {
        QFETCH(QFont, font);
        QFETCH(QList<int>, paragraphs);
        QFETCH(int, lines);
        QFETCH(int, listStyle);
        if (!QFontDatabase::hasFamily(font.family())) QSKIP("font not installed");
        THost host;
        TTransRichEdit* edit = host.edit;
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Text, Qt::black);
        edit->setPalette(pal);
        edit->setFont(font);
        host.SetNoteText(Paragraphs(paragraphs), listStyle);
        // Room for one word per line beside the paragraph's indent.
        const qreal indent = edit->document()->begin().blockFormat().leftMargin();
        QVERIFY(indent >= ListStartIndent);
        edit->resize(int(indent + std::ceil(QFontMetricsF(font).horizontalAdvance(Word) * 1.5)),
                     edit->height());

        const int pitch = host.Pitch();
        QCOMPARE(edit->TextHeight(), QFontMetrics(font).height());
        QCOMPARE(edit->LineCount(), lines);
        QCOMPARE(edit->height(), lines * pitch);
        QCOMPARE(host.requests.last(), lines * pitch);
        QTextDocument* doc = edit->document();
        // The document's own layout height must equal the editor's count of lines times the pitch,
        // so the height reported by the editor is the height the text actually takes.
        QCOMPARE(doc->size().height(), qreal(lines * pitch));

        // What is painted lies within the measured height and reaches its
        // last line.
        edit->SetAutoHeight(false);
        // Three spare lines below the text let the image show whether anything is painted past the
        // measured height.
        edit->resize(edit->width(), lines * pitch + 3 * pitch);
        const QImage image = edit->grab().toImage();
        const auto [first, last] = InkRows(image, QColor(Qt::white).rgb());
        QVERIFY(first >= 0);
        // The first ink must appear within the first line, and the last within the band of the
        // last line.
        QVERIFY2(first < pitch, qPrintable(QString::number(first)));
        QVERIFY2(last < lines * pitch && last >= (lines - 1) * pitch,
                 qPrintable(QString::number(last)));
    }

    // Uses arabic numbering (style 2) so markers can be checked as "3." and "5.".
    void typedLinesKeepPitchAndList() {
        THost host;
        host.SetNoteText(QStringLiteral("one\ntwo"), 2);
        QTextCursor cursor = host.edit->textCursor();
        cursor.movePosition(QTextCursor::End);
        host.edit->setTextCursor(cursor);
        QTest::keyClick(host.edit, Qt::Key_Return);
        QTest::keyClicks(host.edit, QStringLiteral("three"));
        const QTextBlock typed = host.edit->document()->lastBlock();
        QCOMPARE(typed.text(), QStringLiteral("three"));
        // A line typed after Return gets the same fixed line height as the formatted lines.
        QCOMPARE(typed.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
        // Typed lines join the list: same margin, numbered by their place.
        QCOMPARE(typed.blockFormat().leftMargin(),
                 host.edit->document()->begin().blockFormat().leftMargin());
        QCOMPARE(TTransRichEdit::MarkerText(host.edit->ListStyle(), typed.blockNumber() + 1),
                 QStringLiteral("3."));
        QCOMPARE(host.edit->height(), 3 * host.Pitch());
        QCOMPARE(host.edit->document()->size().height(), qreal(3 * host.Pitch()));

        // Pasted rich text arrives as plain lines of the note's own format.
        auto* mime = new QMimeData;
        mime->setHtml(QStringLiteral("<p style='line-height:50px'>four</p><h1>five</h1>"));
        mime->setText(QStringLiteral("four\nfive"));
        QGuiApplication::clipboard()->setMimeData(mime);
        QTest::keyClick(host.edit, Qt::Key_Return);
        host.edit->paste();
        QCOMPARE(host.edit->toPlainText(), QStringLiteral("one\ntwo\nthree\nfour\nfive"));
        const QTextBlock pasted = host.edit->document()->lastBlock();
        // The pasted block keeps the pitch as its line height, not the 50px from the HTML.
        QCOMPARE(pasted.blockFormat().lineHeight(), qreal(host.Pitch()));
        QCOMPARE(pasted.blockFormat().leftMargin(),
                 host.edit->document()->begin().blockFormat().leftMargin());
        QCOMPARE(TTransRichEdit::MarkerText(host.edit->ListStyle(), pasted.blockNumber() + 1),
                 QStringLiteral("5."));
        QCOMPARE(host.edit->height(), 5 * host.Pitch());
        QCOMPARE(host.edit->document()->size().height(), qreal(5 * host.Pitch()));
    }

    // Style 1 draws bullets, so MarkerText gives it no text. Styles 2 to 6 number the paragraphs.
    void listStyles_data() {
        QTest::addColumn<int>("showAsList");
        QTest::addColumn<QString>("firstMarker");
        QTest::addColumn<QString>("fourthMarker");
        QTest::newRow("bullet") << 1 << QString() << QString();
        QTest::newRow("arabic") << 2 << QString("1.") << QString("4.");
        QTest::newRow("lower letters") << 3 << QString("a.") << QString("d.");
        QTest::newRow("upper letters") << 4 << QString("A.") << QString("D.");
        QTest::newRow("lower roman") << 5 << QString("i.") << QString("iv.");
        QTest::newRow("upper roman") << 6 << QString("I.") << QString("IV.");
    }
    void listStyles() {
        QFETCH(int, showAsList);
        QFETCH(QString, firstMarker);
        QFETCH(QString, fourthMarker);
        THost host;
        host.edit->setFont(PixelFont("DejaVu Sans", 14));
        const QString text = QStringLiteral("alpha\nbeta\n\ndelta http://x.org/a");
        // Style 3 is applied first, so the test shows that ApplyListStyle replaces an existing
        // list rather than adding to it.
        host.SetNoteText(text, 3); // a list in place already is replaced
        ApplyListStyle(host.edit, showAsList);
        QTextDocument* doc = host.edit->document();
        QCOMPARE(host.edit->ListStyle(), showAsList);
        const qreal margin = doc->begin().blockFormat().leftMargin();
        // Every list style, bullets included, indents past ListStartIndent, and every block shares
        // that margin and the pitch.
        QVERIFY(margin > ListStartIndent);
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            QCOMPARE(block.blockFormat().leftMargin(), margin);
            QCOMPARE(block.blockFormat().lineHeight(), qreal(host.Pitch()));
        }
        QCOMPARE(TTransRichEdit::MarkerText(showAsList, 1), firstMarker);
        QCOMPARE(TTransRichEdit::MarkerText(showAsList, 4), fourthMarker);
        QCOMPARE(host.edit->toPlainText(), text);
        // After formatting the cursor is back at 0 with no selection, and the text is unchanged.
        QCOMPARE(host.edit->textCursor().position(), 0);
        QVERIFY(!host.edit->textCursor().hasSelection());
        // The markers are drawn in the margin, one on each paragraph's line,
        // the empty third one included.
        host.edit->SetAutoHeight(false);
        host.edit->resize(host.edit->width(), 6 * host.Pitch());
        const QImage shown = host.edit->grab().toImage();
        // The bottom-right pixel lies below the four lines and outside any marker, so it gives the
        // background colour.
        const QRgb base = shown.pixel(shown.width() - 1, shown.height() - 1);
        // Looks for ink in the margin columns of one line's band, stopping one pixel short of the
        // margin so the text itself is never sampled.
        auto inkInMargin = [&](int row) {
            for (int y = row * host.Pitch(); y < (row + 1) * host.Pitch(); ++y)
                for (int x = 0; x < int(margin) - 1; ++x)
                    if (shown.pixel(x, y) != base) return true;
            return false;
        };
        for (int row = 0; row < 4; ++row)
            QVERIFY2(inkInMargin(row), qPrintable(QString("row %1").arg(row)));
        // Only four paragraphs exist, so the fifth band must have no marker. The empty third
        // paragraph is still expected to get one.
        QVERIFY(!inkInMargin(4));

        // Style 0 keeps ListStartIndent as the margin, so the text still has an indent without a
        // list.
        ApplyListStyle(host.edit, 0);
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            QCOMPARE(block.blockFormat().leftMargin(), qreal(ListStartIndent));
            QCOMPARE(block.blockFormat().lineHeight(), qreal(host.Pitch()));
        }
        QCOMPARE(host.edit->toPlainText(), text);
    }

    void markerTexts_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("marker");
        // Letters count like spreadsheet columns: 27 gives "aa", and 52 = 1×26 + 26 gives "AZ".
        // Roman numerals stop at 3999, and 4000 falls back to digits. Styles 0 and 1 give no text.
        QTest::newRow("27th letter") << 3 << 27 << "aa.";
        QTest::newRow("52nd letter") << 4 << 52 << "AZ.";
        QTest::newRow("roman 1994") << 6 << 1994 << "MCMXCIV.";
        QTest::newRow("roman 3999") << 5 << 3999 << "mmmcmxcix.";
        QTest::newRow("roman runs out") << 5 << 4000 << "4000.";
        QTest::newRow("no list") << 0 << 3 << "";
        QTest::newRow("bullet") << 1 << 3 << "";
    }
    void markerTexts() {
        QFETCH(int, style);
        QFETCH(int, number);
        QFETCH(QString, marker);
        QCOMPARE(TTransRichEdit::MarkerText(style, number), marker);
    }

    // Thousands of numbered lines carry their markers without a list object,
    // and a word longer than any note breaks anywhere.
    void longTexts() {
        THost host(false);
        host.edit->SetAutoHeight(false);
        // 20000 lines that each end in a break give 20001 blocks, the last of them empty. Its
        // marker still carries its full number.
        SetFormattedText(host.edit, QStringLiteral("line\n").repeated(20000), 2);
        QCOMPARE(host.edit->document()->blockCount(), 20001);
        QCOMPARE(
            TTransRichEdit::MarkerText(2, host.edit->document()->lastBlock().blockNumber() + 1),
            QStringLiteral("20001."));
        const QString word(50000, QLatin1Char('w'));
        SetFormattedText(host.edit, word, 0);
        // A single 50000-character word switches wrapping to WrapAnywhere so the text stays within
        // the viewport width. Short words switch back to WordWrap.
        QCOMPARE(host.edit->wordWrapMode(), QTextOption::WrapAnywhere);
        QVERIFY(host.edit->document()->size().width() <= host.edit->viewport()->width());
        SetFormattedText(host.edit, QStringLiteral("short words again"), 0);
        QCOMPARE(host.edit->wordWrapMode(), QTextOption::WordWrap);
    }

    void formattingIsNotAnEdit() {
        THost host;
        TTransRichEdit* edit = host.edit;
        QTextDocument* doc = edit->document();
        host.SetNoteText(QStringLiteral("one\ntwo"), 2);
        // Setting the note's text with its formats leaves the document unmodified and with no undo
        // steps.
        QVERIFY(!doc->isModified());
        // Fresh text cannot be undone back to unformatted lines.
        QCOMPARE(doc->availableUndoSteps(), 0);

        // The cursor starts at 0, so the typed "x" goes before "one".
        QTest::keyClicks(edit, QStringLiteral("x"));
        QVERIFY(doc->isModified());
        // Formatting after an edit neither clears the modified flag nor drops the user's undo
        // steps. The test also expects the cursor at 0 afterwards.
        ApplyListStyle(edit, 5);
        ApplyLineSpacing(edit);
        QVERIFY(doc->isModified());
        // The user's own typing stays undoable.
        QVERIFY(doc->availableUndoSteps() > 0);
        QCOMPARE(edit->toPlainText(), QStringLiteral("xone\ntwo"));
        QCOMPARE(edit->textCursor().position(), 0);
    }

    void transparency() {
        QWidget window;
        window.resize(200, 100);
        QPalette back = window.palette();
        back.setColor(QPalette::Window, QColor(200, 0, 0));
        window.setPalette(back);
        window.setAutoFillBackground(true);
        auto* edit = new TTransRichEdit(&window);
        edit->setGeometry(10, 10, 100, 50);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Base, QColor(0, 0, 200));
        pal.setColor(QPalette::Text, QColor(0, 120, 0));
        edit->setPalette(pal);
        window.show();

        // (60, 50) in window coordinates lies inside the editor's geometry of (10, 10) to (110,
        // 60), so this pixel shows either the editor's blue base or, once transparent, the
        // window's red.
        const QPoint inside(60, 50);
        QCOMPARE(window.grab().toImage().pixelColor(inside), QColor(0, 0, 200));
        edit->SetTransparent(true);
        QVERIFY(edit->Transparent());
        QCOMPARE(window.grab().toImage().pixelColor(inside), QColor(200, 0, 0));
        edit->SetTransparent(false);
        QCOMPARE(window.grab().toImage().pixelColor(inside), QColor(0, 0, 200));

        // Viewing a note disables its editor; the text keeps its colour.
        edit->setEnabled(false);
        QCOMPARE(edit->palette().color(QPalette::Disabled, QPalette::Text), QColor(0, 120, 0));
        QCOMPARE(edit->palette().color(QPalette::Disabled, QPalette::Base), QColor(0, 0, 200));
        pal.setColor(QPalette::Text, QColor(90, 0, 90));
        edit->setPalette(pal);
        QCOMPARE(edit->palette().color(QPalette::Disabled, QPalette::Text), QColor(90, 0, 90));
    }

    // Each range is a pair of start and length. Trailing punctuation and surrounding brackets are
    // excluded, "www" matches in any case, and a bare scheme or a "www" inside a word yields no
    // range.
    void findUrls_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("ranges");
        QTest::newRow("sentence end") << "see http://a.org/x." << QList<int>{4, 14};
        QTest::newRow("secure with query") << "https://a.org/p?q=1&r=2 ok" << QList<int>{0, 23};
        QTest::newRow("www") << "(www.a.org)" << QList<int>{1, 9};
        QTest::newRow("mail") << "mailto:me@a.org" << QList<int>{0, 15};
        QTest::newRow("two") << "ftp://a.b and WWW.c.d" << QList<int>{0, 9, 14, 7};
        QTest::newRow("scheme only") << "http:// here" << QList<int>{};
        QTest::newRow("inside a word") << "xwww.a.org" << QList<int>{};
        QTest::newRow("plain") << "no address here" << QList<int>{};
    }
    void findUrls() {
        QFETCH(QString, text);
        QFETCH(QList<int>, ranges);
        QList<int> found;
        for (const auto& url : TTransRichEdit::FindUrls(text))
            found << url.first << url.second;
        QCOMPARE(found, ranges);
    }

    void linkClick() {
        THost host;
        TTransRichEdit* edit = host.edit;
        host.SetNoteText(QStringLiteral("first line\ngo http://a.org/x now"));
        edit->SetAutoUrlDetect(true);
        QVERIFY(edit->AutoUrlDetect());
        QList<QPair<int, int>> clicks;
        edit->OnLinkClick = [&clicks](TTransRichEdit*, int start, int end) {
            clicks << qMakePair(start, end);
        };
        // "first line\n" is 11 positions and "go " is 3 more, so the address starts at document
        // position 14. Its 14 characters end at 28.
        const int urlStart = 11 + 3;
        auto pointAt = [edit](int position) {
            QTextCursor cursor(edit->document());
            cursor.setPosition(position);
            const QRect caret = edit->cursorRect(cursor);
            // Two pixels right of the caret lands inside the character at that position rather
            // than on the boundary before it.
            return QPoint(caret.x() + 2, caret.center().y());
        };
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, pointAt(urlStart + 4));
        // OnLinkClick receives document positions, start and end, not a start and a length.
        QCOMPARE(clicks, (QList<QPair<int, int>>{{urlStart, urlStart + 14}}));
        // A left click outside the address and a right click on it must not report a link.
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, pointAt(11));
        QTest::mouseClick(edit->viewport(), Qt::RightButton, {}, pointAt(urlStart + 4));
        QCOMPARE(clicks.size(), 1);

        // The address is shown as a link without touching the text or its formats.
        QTextCursor inUrl(edit->document());
        inUrl.setPosition(urlStart + 2);
        QVERIFY(!inUrl.charFormat().fontUnderline());
        // The underline lives only in the block layout's extra formats, at 3 within the block, so
        // the character format and the modified flag stay untouched.
        const QList<QTextLayout::FormatRange> shown = inUrl.block().layout()->formats();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().start, 3);
        QCOMPARE(shown.first().length, 14);
        QVERIFY(shown.first().format.fontUnderline());
        QVERIFY(!edit->document()->isModified());
        // With detection off, a click on the same spot no longer reports a link.
        edit->SetAutoUrlDetect(false);
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, pointAt(urlStart + 4));
        QCOMPARE(clicks.size(), 1);
    }
};

PIMO_TEST_MAIN(TestTransRichEdit)
#include "test_transrichedit.moc"
