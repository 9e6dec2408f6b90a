#pragma once
// "My Account": the signed-in account's name and the QR code with which
// the phone application signs in to it. Not modal; destroyed when closed.
// It shows the account as it was when the dialog opened.

#include <QDialog>
#include <QImage>

class QGroupBox;
class QLabel;
class QPushButton;

class TFmUserInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFmUserInfo(QWidget* parent = nullptr);

    QLabel* CurrentUserLabel() const { return lblCurrUser; }
    QLabel* CurrentUserTitle() const { return lblTitleCurrUser; }
    QLabel* QrCodeLabel() const { return Image1; }
    QPushButton* ChangePassButton() const { return btnChangePass; }
    QPushButton* LogoutButton() const { return btnLogout; }
    QPushButton* CloseButton() const { return btnClose; }
    // The QR picture as made (null when it could not be made).
    QImage QrImage() const { return FQrImage; }

    void btnChangePassClick();
    void btnLogoutClick();
    void btnCloseClick();

protected:
    bool event(QEvent* e) override;

private:
    void FormCreate();
    void WMUpdateLanguage();

    QGroupBox* grpMyAccount = nullptr;
    QLabel* lblTitleCurrUser = nullptr;
    QLabel* lblCurrUser = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lblTitleQRCode = nullptr;
    QPushButton* btnChangePass = nullptr;
    QPushButton* btnLogout = nullptr;
    QPushButton* btnClose = nullptr;
    QImage FQrImage;
};
