#pragma once
// The feedback form: name, e-mail address and message, posted to the maker's
// site. The submit button is disabled while the post runs, so a second click
// cannot send the message twice; the program itself goes on.

#include "httpclient.h"

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFmFeedback : public QDialog {
    Q_OBJECT
public:
    explicit TFmFeedback(QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return edtfbName; }
    QLineEdit* EmailEdit() const { return edtfbEmail; }
    QPlainTextEdit* ContentEdit() const { return mmofbContent; }
    QLineEdit* ProductEdit() const { return edtProduct; }
    QLabel* SendByEmailLink() const { return lblSendByEmail; }
    QPushButton* SubmitButton() const { return btnSubmit; }
    QPushButton* CancelButton() const { return btnCancel; }
    THttpClient* Client() const { return FClient; }
    bool IsSubmitting() const { return FCall; }

    void btnSubmitClick();
    void btnCancelClick();
    void lblSendByEmailClick();

    void done(int result) override;

protected:
    bool event(QEvent* e) override;

private:
    void FormCreate();
    void WMUpdateLanguage();

    QGroupBox* grpFeedback = nullptr;
    QLabel* lblTitleName = nullptr;
    QLineEdit* edtfbName = nullptr;
    QLabel* lblTitleEmail = nullptr;
    QLineEdit* edtfbEmail = nullptr;
    QLabel* lblTitleContent = nullptr;
    QPlainTextEdit* mmofbContent = nullptr;
    QLabel* lblSendByEmail = nullptr;
    QLineEdit* edtProduct = nullptr;
    QPushButton* btnSubmit = nullptr;
    QPushButton* btnCancel = nullptr;
    THttpClient* FClient = nullptr;
    QPointer<THttpCall> FCall;
    bool FEnded = false;
};
