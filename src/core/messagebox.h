#pragma once
// Every message box and modal dialog of the program goes through here, so
// that tests can answer them without a blocking dialog.

#include <QMessageBox>
#include <QString>
#include <functional>

class QDialog;

namespace MsgBox {

// Shows a modal message box and returns the button the user chose.
QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                 const QString& text,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// The title-bearing shorthands of the program: titles come from the language object.
void Information(QWidget* parent, const QString& text);
void Error(QWidget* parent, const QString& text);
void Hint(QWidget* parent, const QString& text);
bool Question(QWidget* parent, const QString& text);
// A hint that does not wait for the user: the program goes on while it shows.
void HintModeless(const QString& text);

// Titles and button texts of the boxes, from the language object once it is loaded.
struct TBoxTexts {
    QString Information = QStringLiteral("Information");
    QString Question = QStringLiteral("Question");
    QString Error = QStringLiteral("Error");
    QString Hint = QStringLiteral("Hint");
    QString OK = QStringLiteral("OK");
    QString Cancel = QStringLiteral("Cancel");
};
void SetTexts(const TBoxTexts& texts);
const TBoxTexts& Texts();

// Runs a dialog modally and returns its result code.
int Exec(QDialog* dialog);

// Test hooks. A queued answer is taken by the next box instead of showing it;
// a dialog handler runs instead of the next modal dialog and gives its result.
void SetNextAnswer(QMessageBox::StandardButton answer);
void SetNextDialogHandler(std::function<int(QDialog*)> handler);
// Title and text of the last box shown or answered.
QString LastTitle();
QString LastText();
int PendingAnswers();
void ResetHooks();

} // namespace MsgBox
