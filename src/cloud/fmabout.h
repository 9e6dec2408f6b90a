#pragma once
// The about box: product name, version, home page and support address, and
// the link to the phone application's download page. Its texts are its own;
// the language file changes nothing here.

#include <QDialog>

class QLabel;
class QPushButton;

class TFmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFmAbout(QWidget* parent = nullptr);

    QLabel* ProductNameLabel() const { return lblProductName; }
    QLabel* VersionLabel() const { return lblVersion; }
    QLabel* HomePageLink() const { return lblHomePage; }
    QLabel* EmailLink() const { return Label2; }
    QLabel* PhoneDownloadLink() const { return Label5; }
    QPushButton* OkButton() const { return OKButton; }

    void lblHomePageClick();
    void Label2Click();
    void Label5Click();

protected:
    bool event(QEvent* e) override;

private:
    QWidget* pnlHeader = nullptr;
    QLabel* imgHeader = nullptr;
    QLabel* lblBrand = nullptr;
    QLabel* lblProductName = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblTitleHomePage = nullptr;
    QLabel* lblHomePage = nullptr;
    QLabel* lblTitleEmail = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* OKButton = nullptr;
};
