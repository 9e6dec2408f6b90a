#pragma once
// The text control of a note: a rich-text editor that can let the note's
// surface show through, keeps a fixed line pitch and grows or shrinks with its
// text after asking its owner.

#include <QTextEdit>
#include <functional>

class QSyntaxHighlighter;

class TTransRichEdit : public QTextEdit {
    Q_OBJECT
public:
    // The handler may lower newH; the editor then takes the lowered height.
    using TOnHeightChange = std::function<void(TTransRichEdit* sender, int& newH)>;
    // Start and end (exclusive) character positions of the web address that
    // was pressed.
    using TOnLinkClick = std::function<void(TTransRichEdit* sender, int start, int end)>;

    explicit TTransRichEdit(QWidget* parent = nullptr);

    // Extra pixels below every line.
    int LineSpace() const { return FLineSpace; }
    void SetLineSpace(int value) { FLineSpace = value; }

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);

    bool AutoHeight() const { return FAutoHeight; }
    void SetAutoHeight(bool value);

    // Height in pixels of a line of text in the control's font (ascent plus
    // descent), measured again on every font change.
    int TextHeight() const { return FTextHeight; }

    TOnHeightChange OnHeightChange;

    // Display lines of the text as laid out at the control's width, not
    // counting an empty last line; 0 for an empty control.
    int LineCount() const;

    // Web addresses in the text are shown as links and reported through
    // OnLinkClick when pressed with the left button. The text itself and
    // its formats stay as they are.
    bool AutoUrlDetect() const { return FUrlHighlighter != nullptr; }
    void SetAutoUrlDetect(bool value);
    TOnLinkClick OnLinkClick;
    // The web address at a point of the viewport: true with its character
    // range, false when there is none or detection is off.
    bool LinkAt(const QPoint& viewportPos, int* start, int* end) const;

    // Web addresses in one line of text, as (start, length) pairs.
    static QList<QPair<int, int>> FindUrls(const QString& text);

    // Lines break between words. A text holding a word too long for any note
    // breaks anywhere instead: laying out such a word between word
    // boundaries takes time that grows with the square of its length (a
    // megabyte would take minutes). Called whenever the text is set or pasted.
    void FitWrapMode(const QString& text);
    static bool HasLongWord(const QString& text);

    // List markers of the whole text: 0 none, 1 bullet, 2 "1.", 3 "a.",
    // 4 "A.", 5 "i.", 6 "I.". Every paragraph is one item, numbered by its
    // place in the text, so typed and pasted lines number themselves. The
    // markers are drawn in the paragraphs' left margin for the lines on
    // screen only: a text of any length costs nothing more to number.
    int ListStyle() const { return FListStyle; }
    void SetListStyle(int style);
    // The marker of an item ("3.", "c."); empty for a bullet or no list.
    static QString MarkerText(int style, int number);

    // Auto height never asks for more than this (the owner's cap): a text
    // that is surely taller is not laid out whole just to learn its height.
    void SetHeightLimit(int pixels) { FHeightLimit = pixels; }

    // A hidden control gets its resize event only when it is shown; this
    // wraps the text at the width it will have, so it is laid out once.
    void SyncLayoutWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void MeasureTextHeight();
    void RecomputeHeight();
    void KeepDisabledLook();
    bool SurelyTallerThanLimit() const;

    int FTextHeight = 0;
    bool FTransparent = false;
    bool FAutoHeight = true;
    int FLineSpace = 2;
    int FListStyle = 0;
    int FHeightLimit = 0;
    bool FInRecompute = false;
    bool FRecomputeAgain = false;
    bool FAdjustingPalette = false;
    QSyntaxHighlighter* FUrlHighlighter = nullptr;
};
