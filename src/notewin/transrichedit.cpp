#include "transrichedit.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>

namespace {

// Shows web addresses as links through the layout's extra formats, so the
// document's own formats, its undo history and its modified flag stay as they
// are.
class TUrlHighlighter : public QSyntaxHighlighter {
public:
    TUrlHighlighter(QTextDocument* document, const QColor& linkColor)
        : QSyntaxHighlighter(document) {
        FLinkFormat.setForeground(linkColor);
        FLinkFormat.setFontUnderline(true);
    }

protected:
    void highlightBlock(const QString& text) override {
        for (const auto& url : TTransRichEdit::FindUrls(text))
            setFormat(url.first, url.second, FLinkFormat);
    }

private:
    QTextCharFormat FLinkFormat;
};

} // namespace

TTransRichEdit::TTransRichEdit(QWidget* parent) : QTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a margin the text starts at the control's edge and its laid-out
    // height is exactly the sum of its lines.
    document()->setDocumentMargin(0);
    // Notes hold plain text; see insertFromMimeData.
    setAcceptRichText(false);
    MeasureTextHeight();
    KeepDisabledLook();
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (FAutoHeight) RecomputeHeight();
    });
}

void TTransRichEdit::SetTransparent(bool value) {
    FTransparent = value;
    viewport()->setAutoFillBackground(!value);
    viewport()->update();
}

void TTransRichEdit::SetAutoHeight(bool value) {
    FAutoHeight = value;
    if (value) RecomputeHeight();
}

void TTransRichEdit::SetAutoUrlDetect(bool value) {
    if (value == AutoUrlDetect()) return;
    if (value) {
        FUrlHighlighter = new TUrlHighlighter(document(), palette().color(QPalette::Link));
        FUrlHighlighter->rehighlight();
    } else {
        delete FUrlHighlighter;
        FUrlHighlighter = nullptr;
    }
}

QList<QPair<int, int>> TTransRichEdit::FindUrls(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![\w.@/])(?:(?:https?|ftp|file)://|mailto:|www\.)[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QString trailing = QStringLiteral(".,;:!?'\")]}");
    QList<QPair<int, int>> result;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        int length = int(match.capturedLength());
        // Punctuation that ends a sentence is not part of the address.
        while (length > 0 && trailing.contains(text.at(match.capturedStart() + length - 1)))
            --length;
        const QString head = match.captured().left(length).toLower();
        if (head.endsWith(QLatin1String("://")) || head == QLatin1String("mailto:") ||
            head == QLatin1String("www."))
            continue;
        result.append({int(match.capturedStart()), length});
    }
    return result;
}

bool TTransRichEdit::LinkAt(const QPoint& viewportPos, int* start, int* end) const {
    if (!AutoUrlDetect()) return false;
    QTextDocument* doc = document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const QPointF docPos = QPointF(viewportPos) +
                           QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int hit = layout->hitTest(docPos, Qt::FuzzyHit);
    if (hit < 0) return false;
    const QTextBlock block = doc->findBlock(hit);
    const QTextLayout* blockLayout = block.layout();
    if (!block.isValid() || !blockLayout) return false;
    const QPointF inBlock = docPos - layout->blockBoundingRect(block).topLeft();
    for (int i = 0; i < blockLayout->lineCount(); ++i) {
        const QTextLine line = blockLayout->lineAt(i);
        if (inBlock.y() < line.y() || inBlock.y() >= line.y() + line.height()) continue;
        if (inBlock.x() < line.x() || inBlock.x() >= line.x() + line.naturalTextWidth())
            return false;
        const int column = line.xToCursor(inBlock.x(), QTextLine::CursorOnCharacter);
        for (const auto& url : FindUrls(block.text())) {
            if (column >= url.first && column < url.first + url.second) {
                if (start) *start = block.position() + url.first;
                if (end) *end = block.position() + url.first + url.second;
                return true;
            }
        }
        return false;
    }
    return false;
}

int TTransRichEdit::LineCount() const {
    SyncLayoutWidth();
    QTextDocument* doc = document();
    // Asking for the size finishes a layout that may still run in steps.
    doc->documentLayout()->documentSize();
    int lines = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.isVisible() && block.layout()) lines += block.layout()->lineCount();
    }
    // The line after a closing line break holds nothing and does not count.
    if (lines > 0 && doc->lastBlock().length() <= 1) --lines;
    return lines;
}

void TTransRichEdit::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        MeasureTextHeight();
        if (FAutoHeight) RecomputeHeight();
    } else if (event->type() == QEvent::PaletteChange && !FAdjustingPalette) {
        KeepDisabledLook();
    }
}

void TTransRichEdit::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // A new width wraps the text into a different number of lines.
    if (FAutoHeight && event->size().width() != event->oldSize().width()) RecomputeHeight();
}

void TTransRichEdit::mousePressEvent(QMouseEvent* event) {
    int start = 0;
    int end = 0;
    if (event->button() == Qt::LeftButton && OnLinkClick &&
        LinkAt(event->position().toPoint(), &start, &end))
        OnLinkClick(this, start, end);
    QTextEdit::mousePressEvent(event);
}

void TTransRichEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    // Typed like keyboard input, every pasted line takes the paragraph format
    // of the place it goes to, so the line pitch and the list carry over.
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A long word pasted keeps the note breaking anywhere until its text is set anew.
    if (HasLongWord(text)) setWordWrapMode(QTextOption::WrapAnywhere);
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

bool TTransRichEdit::HasLongWord(const QString& text) {
    // Longer than any note is wide, in any font.
    constexpr int kLongWord = 400;
    int run = 0;
    for (QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongWord) return true;
    }
    return false;
}

void TTransRichEdit::FitWrapMode(const QString& text) {
    const auto mode = HasLongWord(text) ? QTextOption::WrapAnywhere : QTextOption::WordWrap;
    if (wordWrapMode() != mode) setWordWrapMode(mode);
}

void TTransRichEdit::SetListStyle(int style) {
    FListStyle = style >= 1 && style <= 6 ? style : 0;
    viewport()->update();
}

namespace {

QString Letters(int n, char first) {
    // a .. z, aa, ab ...: counting without a zero digit.
    QString out;
    while (n > 0) {
        --n;
        out.prepend(QLatin1Char(char(first + n % 26)));
        n /= 26;
    }
    return out;
}

QString Roman(int n, bool upper) {
    static const struct {
        int value;
        const char* text;
    } parts[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                 {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                 {5, "v"},    {4, "iv"},   {1, "i"}};
    QString out;
    for (const auto& p : parts)
        for (; n >= p.value; n -= p.value)
            out += QLatin1String(p.text);
    return upper ? out.toUpper() : out;
}

} // namespace

QString TTransRichEdit::MarkerText(int style, int number) {
    if (number <= 0) return QString();
    switch (style) {
    case 2:
        return QString::number(number) + QLatin1Char('.');
    case 3:
        return Letters(number, 'a') + QLatin1Char('.');
    case 4:
        return Letters(number, 'A') + QLatin1Char('.');
    case 5:
    case 6:
        // Beyond 3999 there are no roman numerals: the number is written.
        return (number > 3999 ? QString::number(number) : Roman(number, style == 6)) +
               QLatin1Char('.');
    default:
        return QString();
    }
}

void TTransRichEdit::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    if (FListStyle == 0) return;
    QTextDocument* doc = document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRect visible = event->rect();
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Text));
    // From the first paragraph on screen to the last.
    QTextBlock block = cursorForPosition(QPoint(0, visible.top())).block();
    for (; block.isValid(); block = block.next()) {
        const QRectF r = layout->blockBoundingRect(block).translated(offset);
        if (r.top() > visible.bottom()) break;
        const QTextLayout* lines = block.layout();
        if (!block.isVisible() || !lines || lines->lineCount() == 0) continue;
        const QTextLine first = lines->lineAt(0);
        const QFont font = block.charFormat().font();
        const QFontMetricsF metrics(font);
        const qreal right = r.left() + block.blockFormat().leftMargin() -
                            metrics.horizontalAdvance(QLatin1Char(' '));
        const qreal baseline = r.top() + first.y() + first.ascent();
        if (FListStyle == 1) {
            // A disc a third of the line high, centred on the x-height.
            const qreal size = std::floor(metrics.lineSpacing()) / 3;
            const QRectF disc(right - size, baseline - metrics.xHeight() / 2 - size / 2, size,
                              size);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(p.pen().color());
            p.drawEllipse(disc);
            continue;
        }
        const QString marker = MarkerText(FListStyle, block.blockNumber() + 1);
        p.setFont(font);
        p.drawText(QPointF(right - metrics.horizontalAdvance(marker), baseline), marker);
    }
}

void TTransRichEdit::MeasureTextHeight() {
    FTextHeight = QFontMetrics(font()).height();
}

// Every paragraph is at least one line of the fixed pitch, and no line holds
// more characters than the control is wide in pixels: a lower bound of the
// height that needs no layout.
bool TTransRichEdit::SurelyTallerThanLimit() const {
    if (FHeightLimit <= 0) return false;
    const QTextDocument* doc = document();
    const qint64 pitch = FTextHeight + FLineSpace;
    const qint64 width = qMax(1, viewport()->width());
    const qint64 lines = qMax<qint64>(doc->blockCount(), doc->characterCount() / width);
    return lines * pitch > FHeightLimit;
}

void TTransRichEdit::RecomputeHeight() {
    // The handler resizes the owner, which may give this control a new width
    // and so ask again; that request is served once the current one is done.
    if (FInRecompute) {
        FRecomputeAgain = true;
        return;
    }
    FInRecompute = true;
    for (int pass = 0; pass < 3; ++pass) {
        FRecomputeAgain = false;
        const int pitch = FTextHeight + FLineSpace;
        int newH = SurelyTallerThanLimit() ? FHeightLimit + pitch : LineCount() * pitch;
        if (newH != height() && OnHeightChange) {
            OnHeightChange(this, newH);
            resize(width(), newH);
        }
        if (!FRecomputeAgain) break;
    }
    FInRecompute = false;
}

void TTransRichEdit::KeepDisabledLook() {
    // A note shows its text with the editor disabled; the text keeps its
    // colours then instead of turning grey.
    QPalette pal = palette();
    bool changed = false;
    for (const auto role : {QPalette::Text, QPalette::Base}) {
        const QColor active = pal.color(QPalette::Active, role);
        if (pal.color(QPalette::Disabled, role) != active) {
            pal.setColor(QPalette::Disabled, role, active);
            changed = true;
        }
    }
    if (!changed) return;
    FAdjustingPalette = true;
    setPalette(pal);
    FAdjustingPalette = false;
}

void TTransRichEdit::SyncLayoutWidth() const {
    // A hidden control gets its resize event only when it is shown; until then
    // the text is wrapped at the width it will have.
    if (lineWrapMode() != QTextEdit::WidgetWidth) return;
    const QMargins margins = viewportMargins();
    const qreal width = contentsRect().width() - margins.left() - margins.right();
    QTextDocument* doc = document();
    if (doc->pageSize().width() != width) doc->setPageSize(QSizeF(width, -1));
}
