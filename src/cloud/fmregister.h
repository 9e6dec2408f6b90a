#pragma once
// The sign-up dialog: a new account on the sign-on service. Signing up does
// not sign in. While the request runs the dialog cannot be left or sent
// again; the program itself goes on.

#include "httpclient.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFmRegister : public QDialog {
    Q_OBJECT
public:
    explicit TFmRegister(QWidget* parent = nullptr);

    QLineEdit* UserNameEdit() const { return edtUserName; }
    QLineEdit* UNameEdit() const { return edtUName; }
    QLineEdit* PasswordEdit() const { return edtPassword; }
    QLineEdit* ConfirmPassEdit() const { return edtConfirmPass; }
    QCheckBox* DetailedInfoBox() const { return chkDetailedInfo; }
    QGroupBox* DetailedInfoGroup() const { return grpDetailedInfo; }
    // The optional fields in the order they are sent: telephone, mobile,
    // web site, province, city, Skype, MSN, remark.
    QList<QLineEdit*> DetailEdits() const;
    QPushButton* RegisterButton() const { return btnRegister; }
    QPushButton* CancelButton() const { return btnCancel; }
    THttpClient* Client() const { return idHtpReg; }
    bool IsSubmitting() const { return FCall; }

    void btnRegisterClick();
    void chkDetailedInfoClick();

    void reject() override;

protected:
    bool event(QEvent* e) override;

private:
    void FormCreate();
    void WMUpdateLanguage();
    void SetRunning(bool running);
    void Fit();

    QGroupBox* grpBasicInfo = nullptr;
    QLabel* lblTitleAccount = nullptr;
    QLineEdit* edtUserName = nullptr;
    QLabel* lblTitleName = nullptr;
    QLineEdit* edtUName = nullptr;
    QLabel* lblTitlePass = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLabel* lblTitleRePass = nullptr;
    QLineEdit* edtConfirmPass = nullptr;
    QCheckBox* chkDetailedInfo = nullptr;
    QGroupBox* grpDetailedInfo = nullptr;
    QLabel* lblTitleTel = nullptr;
    QLineEdit* edtTel = nullptr;
    QLabel* lblTitleMobile = nullptr;
    QLineEdit* edtMobile = nullptr;
    QLabel* lblTitleWebSite = nullptr;
    QLineEdit* edtSite = nullptr;
    QLabel* lblTitleProvince = nullptr;
    QLineEdit* edtProvince = nullptr;
    QLabel* lblTitleCity = nullptr;
    QLineEdit* edtCity = nullptr;
    QLabel* lblTitleQQ = nullptr;
    QLineEdit* edtQQ = nullptr;
    QLabel* lblTitleMSN = nullptr;
    QLineEdit* edtMsn = nullptr;
    QLabel* lblTitleRemark = nullptr;
    QLineEdit* edtRemark = nullptr;
    QPushButton* btnRegister = nullptr;
    QPushButton* btnCancel = nullptr;
    THttpClient* idHtpReg = nullptr;
    QPointer<THttpCall> FCall;
};
