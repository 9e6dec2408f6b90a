/*
 * Routes every message box and modal dialog of the program through Show or Exec, each of which
 * first checks a test queue. Show and HintModeless take a queued button answer instead of showing
 * a box, and Exec takes a queued handler instead of running the dialog. Each queue is first-in
 * first-out, one entry per box or dialog. The title and text of every box, shown or answered, are
 * kept for LastTitle and LastText. gTexts supplies the titles of the shorthand boxes and the OK
 * and Cancel labels.
 */
#include "messagebox.h"

#include <QAbstractButton>
#include <QDialog>
#include <QQueue>

namespace {
QQueue<QMessageBox::StandardButton> gAnswers;
QQueue<std::function<int(QDialog*)>> gDialogHandlers;
QString gLastTitle;
QString gLastText;
MsgBox::TBoxTexts gTexts;
} // namespace

QMessageBox::StandardButton MsgBox::Show(QWidget* parent, QMessageBox::Icon icon,
                                         const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons) {
    // Recorded before the queue is checked, so a box answered by a test still leaves its title and
    // text behind.
    gLastTitle = title;
    gLastText = text;
    if (!gAnswers.isEmpty()) return gAnswers.dequeue();
    QMessageBox box(icon, title, text, buttons, parent);
    // Only Ok and Cancel are relabelled from gTexts; Yes, No and any other button keep Qt's own
    // texts.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setText(gTexts.OK);
    if (QAbstractButton* cancel = box.button(QMessageBox::Cancel)) cancel->setText(gTexts.Cancel);
    // exec() gives the StandardButton value of the button that was chosen, which is cast back
    // here.
    return QMessageBox::StandardButton(box.exec());
}

void MsgBox::Information(QWidget* parent, const QString& text) {
    Show(parent, QMessageBox::Information, gTexts.Information, text);
}

void MsgBox::Error(QWidget* parent, const QString& text) {
    Show(parent, QMessageBox::Critical, gTexts.Error, text);
}

void MsgBox::Hint(QWidget* parent, const QString& text) {
    Show(parent, QMessageBox::Information, gTexts.Hint, text);
}

void MsgBox::HintModeless(const QString& text) {
    gLastTitle = gTexts.Hint;
    gLastText = text;
    // A queued answer is used up as if the user had clicked, and no box appears.
    if (!gAnswers.isEmpty()) {
        gAnswers.dequeue();
        return;
    }
    // Created with no parent and not modal, so the call returns at once; WA_DeleteOnClose frees
    // the box when the user closes it.
    auto* box = new QMessageBox(QMessageBox::Information, gTexts.Hint, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->setText(gTexts.OK);
    box->show();
}

bool MsgBox::Question(QWidget* parent, const QString& text) {
    return Show(parent, QMessageBox::Question, gTexts.Question, text,
                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int MsgBox::Exec(QDialog* dialog) {
    // Each handler answers exactly one dialog, in the order the handlers were queued, and its
    // return value stands for the dialog's result code.
    if (!gDialogHandlers.isEmpty()) return gDialogHandlers.dequeue()(dialog);
    return dialog->exec();
}

void MsgBox::SetNextAnswer(QMessageBox::StandardButton answer) {
    gAnswers.enqueue(answer);
}

void MsgBox::SetNextDialogHandler(std::function<int(QDialog*)> handler) {
    gDialogHandlers.enqueue(std::move(handler));
}

QString MsgBox::LastTitle() {
    return gLastTitle;
}
QString MsgBox::LastText() {
    return gLastText;
}
int MsgBox::PendingAnswers() {
    return gAnswers.size();
}

// gTexts is kept: only the test queues and the recorded title and text are cleared.
void MsgBox::ResetHooks() {
    gAnswers.clear();
    gDialogHandlers.clear();
    gLastTitle.clear();
    gLastText.clear();
}

void MsgBox::SetTexts(const TBoxTexts& texts) {
    gTexts = texts;
}
const MsgBox::TBoxTexts& MsgBox::Texts() {
    return gTexts;
}
