#pragma once
// The note manager: lists the notes hidden on this computer and shows a chosen
// one again.

#include <QDialog>

class QGroupBox;
class QPushButton;
class QTreeWidget;

class TFmNoteManager : public QDialog {
    Q_OBJECT
public:
    explicit TFmNoteManager(QWidget* parent = nullptr);

    // Columns of the list: the text, the creation time, the note id.
    enum { colText, colCTime, colId };

    QTreeWidget* List() const { return ListView1; }
    QGroupBox* HiddenNotesBox() const { return grpHidedNotes; }
    QPushButton* ShowButton() const { return btnShow; }
    QPushButton* CloseButton() const { return btnClose; }

    void btnShowClick();
    void btnCloseClick();

protected:
    bool event(QEvent* e) override;

private:
    void FormCreate();
    void WMUpdateLanguage();

    QGroupBox* grpHidedNotes = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* btnShow = nullptr;
    QPushButton* btnClose = nullptr;
};
