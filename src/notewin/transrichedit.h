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

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void MeasureTextHeight();
    void RecomputeHeight();
    void KeepDisabledLook();
    void SyncLayoutWidth() const;

    int FTextHeight = 0;
    bool FTransparent = false;
    bool FAutoHeight = true;
    int FLineSpace = 2;
    bool FInRecompute = false;
    bool FRecomputeAgain = false;
    bool FAdjustingPalette = false;
    QSyntaxHighlighter* FUrlHighlighter = nullptr;
};
