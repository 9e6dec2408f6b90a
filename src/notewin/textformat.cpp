#include "textformat.h"

#include "transrichedit.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace {

// Formatting is not an edit of the user: the modified flag stays as it was,
// and text that was just set cannot be undone back to unformatted lines.
class TFormatScope {
public:
    explicit TFormatScope(QTextDocument* doc)
        : FDoc(doc), FWasModified(doc->isModified()),
          FSuspendUndo(doc->isUndoRedoEnabled() && doc->availableUndoSteps() == 0 &&
                       doc->availableRedoSteps() == 0) {
        if (FSuspendUndo) FDoc->setUndoRedoEnabled(false);
    }
    ~TFormatScope() {
        if (FSuspendUndo) FDoc->setUndoRedoEnabled(true);
        FDoc->setModified(FWasModified);
    }
    TFormatScope(const TFormatScope&) = delete;
    TFormatScope& operator=(const TFormatScope&) = delete;

private:
    QTextDocument* FDoc;
    bool FWasModified;
    bool FSuspendUndo;
};

void CaretToStart(TTransRichEdit* edit) {
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(0);
    edit->setTextCursor(cursor);
}

// Room for the widest marker of a list of `count` items plus the gap the text
// keeps from its marker: the markers stand in the paragraphs' left margin.
qreal MarkerRoom(const TTransRichEdit* edit, int style, int count) {
    const QFontMetricsF metrics(edit->document()->defaultFont());
    const qreal gap = metrics.horizontalAdvance(QLatin1Char(' '));
    if (style == 1) return std::ceil(std::floor(metrics.lineSpacing()) / 3 + gap);
    // Every marker up to a few thousand is measured; beyond, the last
    // marker's length in the widest of its characters is surely enough.
    constexpr int kMeasured = 4000;
    qreal room = 0;
    for (int n = 1; n <= qMin(count, kMeasured); ++n)
        room = qMax(room, metrics.horizontalAdvance(TTransRichEdit::MarkerText(style, n)));
    if (count > kMeasured) {
        const QString last = TTransRichEdit::MarkerText(style, count);
        qreal widest = 0;
        for (QChar c :
             QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            widest = qMax(widest, metrics.horizontalAdvance(c));
        room = qMax(room, widest * last.size());
    }
    return std::ceil(room + gap);
}

QTextBlockFormat NoteBlockFormat(const TTransRichEdit* edit, int style, int count) {
    QTextBlockFormat format;
    format.setLineHeight(edit->TextHeight() + edit->LineSpace(), QTextBlockFormat::FixedHeight);
    format.setIndent(0);
    format.setLeftMargin(ListStartIndent + (style > 0 ? MarkerRoom(edit, style, count) : 0));
    return format;
}

} // namespace

namespace {

void LineSpacingIn(QTextDocument* doc, const TTransRichEdit* edit) {
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(edit->TextHeight() + edit->LineSpace(), QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(format);
}

void ListStyleIn(QTextDocument* doc, TTransRichEdit* edit, int showAsList) {
    edit->SetListStyle(showAsList);
    const int style = edit->ListStyle();
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setIndent(0);
    format.setLeftMargin(NoteBlockFormat(edit, style, doc->blockCount()).leftMargin());
    cursor.mergeBlockFormat(format);
}

} // namespace

void ApplyLineSpacing(TTransRichEdit* edit) {
    {
        TFormatScope scope(edit->document());
        LineSpacingIn(edit->document(), edit);
    }
    CaretToStart(edit);
}

void ApplyListStyle(TTransRichEdit* edit, int showAsList) {
    {
        TFormatScope scope(edit->document());
        ListStyleIn(edit->document(), edit, showAsList);
    }
    CaretToStart(edit);
}

void ApplyTextFormat(TTransRichEdit* edit, int showAsList) {
    QTextDocument* doc = edit->document();
    {
        TFormatScope scope(doc);
        // One edit block: the text is laid out once, not once per step.
        QTextCursor batch(doc);
        batch.beginEditBlock();
        LineSpacingIn(doc, edit);
        ListStyleIn(doc, edit, showAsList);
        batch.endEditBlock();
    }
    CaretToStart(edit);
}

void SetFormattedText(TTransRichEdit* edit, const QString& text, int showAsList) {
    edit->FitWrapMode(text);
    edit->SetListStyle(showAsList);
    edit->SyncLayoutWidth();
    QTextDocument* doc = edit->document();
    // The paragraph formats are in place before the text arrives and all of
    // it is one change, so the text is laid out once, at its final width.
    const QTextCharFormat chars = edit->currentCharFormat();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setBlockFormat(
        NoteBlockFormat(edit, edit->ListStyle(), int(text.count(QLatin1Char('\n'))) + 1));
    cursor.setBlockCharFormat(chars);
    cursor.insertText(text, chars);
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
    CaretToStart(edit);
}
