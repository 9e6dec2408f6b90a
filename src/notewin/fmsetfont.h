#pragma once
// The font dialog: the installed fonts, the sizes 8 to 20 and bold, shown in
// a preview; OK gives them to the note (or to every note).

#include <QDialog>
#include <QPointer>

#include "core/notetypes.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

class TFmSetFont : public QDialog {
    Q_OBJECT
public:
    explicit TFmSetFont(QWidget* parent = nullptr);

    // The note that opened the dialog.
    QPointer<QWidget> NoteWindow;

    // Selects the note's font where the lists hold its name and size.
    void SelectFont(const QString& name, int size, bool bold);
    // The choice as OK sends it. A list without a selection leaves that part
    // of every note's font as it is: the name empty, the size 0.
    TFontInfo Choice() const;

    QListWidget* FontNames() const { return lstFontName; }
    QListWidget* FontSizes() const { return lbFontSize; }
    QCheckBox* BoldBox() const { return chkFontBold; }
    QLabel* PreviewPanel() const { return pnlPreview; }
    QCheckBox* ApplyToAllBox() const { return chkApply2AllNote; }
    QPushButton* OKButton() const { return btnOK; }
    QPushButton* CancelButton() const { return btnCancel; }

    void btnOKClick();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void WMUpdateLanguage();
    void UpdatePreview();
    int SelectedSize() const;

    QGroupBox* grpFontName = nullptr;
    QListWidget* lstFontName = nullptr;
    QGroupBox* grpFontSize = nullptr;
    QListWidget* lbFontSize = nullptr;
    QGroupBox* grpTextStyle = nullptr;
    QCheckBox* chkFontBold = nullptr;
    QLabel* pnlPreview = nullptr;
    QCheckBox* chkApply2AllNote = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
