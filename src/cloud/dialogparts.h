#pragma once
// Small pieces the account, feedback and about dialogs share: the program's
// picture, link labels, the red marking of required fields and placing a
// dialog on the screen.

#include <QLabel>
#include <QPixmap>
#include <functional>

// The program's picture: a yellow note with its darker strip.
QPixmap PimoPicture(int size);

// A label that reads and behaves like a link: underlined, hand pointer,
// reachable with the keyboard. `clicked` runs on activation.
QLabel* MakeLinkLabel(QWidget* parent, std::function<void()> clicked);
void SetLinkText(QLabel* label, const QString& text, const QColor& color = QColor());

// Red text for the labels of fields that must be filled in.
void MarkRequired(QLabel* label);

// Puts a top-level window in the middle of the primary screen.
void CenterOnScreen(QWidget* window);

// A message box with the warning icon, as the account and feedback dialogs
// show their results.
void WarningBox(QWidget* parent, const QString& title, const QString& text);

// Writes config.ini; a failure is told to the user with the program's
// "could not save its settings" text. False when it failed.
bool SaveSettingsOrReport(QWidget* parent);
