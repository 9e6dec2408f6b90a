#pragma once
// The Options dialog: start with the session, notes on the desktop, the date
// stamp of list notes and its format, and the page about the portable version.
// Nothing changes until Save.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TFmOptions : public QDialog {
    Q_OBJECT
public:
    // `programPath`: the program that starts with the session (this one when
    // empty).
    explicit TFmOptions(QWidget* parent = nullptr, const QString& programPath = QString());

    // The name of the session's start entry.
    static QString AutoStartName();
    // The four date formats, in the order of their radio buttons: short date,
    // long date, short date and time, long date and time.
    static const QStringList& DateFormats();

    QTabWidget* Pages() const { return PageControl1; }
    QCheckBox* AutoStartBox() const { return chkAutoStart; }
    QCheckBox* ShowNotesBox() const { return chkShowNotes; }
    QCheckBox* InsertTimeBox() const { return chkInsertTimeAuto; }
    // The radio button of DateFormats()[i].
    QRadioButton* FormatButton(int i) const;
    QPushButton* SaveButton() const { return btnSave; }
    QPushButton* CancelButton() const { return btnCancel; }
    QPushButton* GreenVersionButton() const { return btnCreateGreenVersion; }

    void btnSaveClick();
    void btnCreateGreenVersionClick();
    // The address the portable-version button opens.
    static QString GreenVersionUrl();

protected:
    bool event(QEvent* e) override;

private:
    void FormCreate();
    void WMUpdateLanguage();
    bool IsThisProgram(const QString& path) const;

    QString FProgramPath;
    QTabWidget* PageControl1 = nullptr;
    QWidget* tsGeneral = nullptr;
    QCheckBox* chkAutoStart = nullptr;
    QCheckBox* chkShowNotes = nullptr;
    QWidget* TabSheet1 = nullptr;
    QCheckBox* chkInsertTimeAuto = nullptr;
    QGroupBox* grpDateFormat = nullptr;
    QRadioButton* rbDFDateShort = nullptr;
    QRadioButton* rbDFDateLong = nullptr;
    QRadioButton* rbDFDateTimeShort = nullptr;
    QRadioButton* rbDFDateTimeLong = nullptr;
    QButtonGroup* FFormatGroup = nullptr;
    QWidget* tsGreenVersion = nullptr;
    QLabel* lblGreenVersionHint = nullptr;
    QPushButton* btnCreateGreenVersion = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
};
