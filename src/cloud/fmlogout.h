#pragma once
// The sign-out question. Signing out forgets the stored account and closes
// the push channel; the push server is not told.

#include <QDialog>

class QLabel;
class QPushButton;

class TFmLogout : public QDialog {
    Q_OBJECT
public:
    explicit TFmLogout(QWidget* parent = nullptr);

    QLabel* QuestionLabel() const { return Label1; }
    QPushButton* LogoutButton() const { return btnLogout; }
    QPushButton* CancelButton() const { return btnCancel; }

    // Signs out and ends the dialog with Accepted (the "yes" result).
    void btnLogoutClick();

protected:
    bool event(QEvent* e) override;

private:
    void WMUpdateLanguage();

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* btnLogout = nullptr;
    QPushButton* btnCancel = nullptr;
};
