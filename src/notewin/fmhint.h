#pragma once
// A short explanation shown once when the user switches on a feature, with a
// box to stop showing it again.

#include <QDialog>

class QCheckBox;
class QFrame;
class QPushButton;
class QTextEdit;

class TFmHint : public QDialog {
    Q_OBJECT
public:
    explicit TFmHint(QWidget* parent = nullptr);

    // Which hint to show; 1 explains docking notes at a screen edge.
    int HintID = 0;

    QTextEdit* HintText() const { return RichEdit1; }
    QCheckBox* DoNotShowBox() const { return chkDoNotShow; }
    QPushButton* OKButton() const { return btnOK; }
    QPushButton* CancelButton() const { return btnCancel; }

    void btnOKClick();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void WMUpdateLanguage();
    void FormShow();

    QTextEdit* RichEdit1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QCheckBox* chkDoNotShow = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
