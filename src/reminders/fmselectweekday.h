#pragma once
// The small dialog in which the weekdays of a weekly reminder are ticked.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;

class TFmSelectWeekday : public QDialog {
    Q_OBJECT
public:
    explicit TFmSelectWeekday(QWidget* owner = nullptr);

    // Seven "0"/"1" characters, Monday first: the mask given and, after OK,
    // the mask chosen. Cancel leaves it as it was given.
    QString selectedWeekday;

    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* chkDay[7] = {}; // chkDay1 (Monday) ... chkDay7 (Sunday)
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnOkClick();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void WMUpdateLanguage();
    void FormShow();
};
