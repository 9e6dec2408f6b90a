#pragma once
// Paragraph formats that a note applies to its whole text. Both keep the
// plain text, the modified flag and the caret rules of the editor: the caret
// ends at the start of the text with nothing selected.

#include <QString>

class TTransRichEdit;

// Every line of the text gets the fixed pitch TextHeight + LineSpace of the
// editor, so the laid-out height of the text is exactly lines x pitch.
void ApplyLineSpacing(TTransRichEdit* edit);

// List numbering of the whole text as one list starting at 1:
// 0 none, 1 bullet, 2 "1.", 3 "a.", 4 "A.", 5 "i.", 6 "I."; other values mean
// none. Every paragraph starts 4 pixels in; a list marker stands there and the
// text follows it.
void ApplyListStyle(TTransRichEdit* edit, int showAsList);

// Both of the above in one step, laying the text out once.
void ApplyTextFormat(TTransRichEdit* edit, int showAsList);

// Puts a note's text in place with both formats: the text is laid out once,
// and it is not an edit (nothing to undo, not modified).
void SetFormattedText(TTransRichEdit* edit, const QString& text, int showAsList);

// Left indent of every paragraph in pixels.
constexpr int ListStartIndent = 4;
