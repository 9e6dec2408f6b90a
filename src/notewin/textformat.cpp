#include "textformat.h"

#include "transrichedit.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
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

QTextListFormat::Style ListStyleOf(int showAsList) {
    switch (showAsList) {
    case 1:
        return QTextListFormat::ListDisc;
    case 2:
        return QTextListFormat::ListDecimal;
    case 3:
        return QTextListFormat::ListLowerAlpha;
    case 4:
        return QTextListFormat::ListUpperAlpha;
    case 5:
        return QTextListFormat::ListLowerRoman;
    case 6:
        return QTextListFormat::ListUpperRoman;
    default:
        return QTextListFormat::ListStyleUndefined;
    }
}

// Width of the widest marker of the list plus the gap the layout leaves
// between a marker and its text: the markers are drawn in the paragraph's
// left margin.
qreal MarkerRoom(QTextList* list) {
    qreal room = 0;
    const bool bullet = list->format().style() == QTextListFormat::ListDisc;
    for (int i = 0; i < list->count(); ++i) {
        const QTextBlock block = list->item(i);
        const QFontMetricsF metrics(block.charFormat().font());
        const qreal marker = bullet ? std::floor(metrics.lineSpacing()) / 3
                                    : metrics.horizontalAdvance(list->itemText(block));
        room = qMax(room, marker + metrics.horizontalAdvance(QLatin1Char(' ')));
    }
    return std::ceil(room);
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

void ListStyleIn(QTextDocument* doc, int showAsList) {
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (QTextList* list = block.textList()) list->remove(block);
        QTextBlockFormat format = block.blockFormat();
        format.setIndent(0);
        format.setLeftMargin(ListStartIndent);
        QTextCursor(block).setBlockFormat(format);
    }
    const QTextListFormat::Style style = ListStyleOf(showAsList);
    if (style != QTextListFormat::ListStyleUndefined) {
        QTextListFormat listFormat;
        listFormat.setStyle(style);
        listFormat.setIndent(0);
        listFormat.setNumberPrefix(QString());
        listFormat.setNumberSuffix(QStringLiteral("."));
        cursor.select(QTextCursor::Document);
        QTextList* list = cursor.createList(listFormat);
        QTextBlockFormat margin;
        margin.setLeftMargin(ListStartIndent + MarkerRoom(list));
        cursor.mergeBlockFormat(margin);
    }
    cursor.endEditBlock();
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
        ListStyleIn(edit->document(), showAsList);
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
        ListStyleIn(doc, showAsList);
        batch.endEditBlock();
    }
    CaretToStart(edit);
}
