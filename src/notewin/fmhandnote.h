#pragma once
// The viewer of a handwritten note: the picture the phone made, centred and
// scaled down to the window, with "File" > "Save..." to keep a copy.

#include <QDialog>
#include <QImage>

class QAction;
class QMenu;
class QMenuBar;

class TFmHandnote : public QDialog {
    Q_OBJECT
public:
    explicit TFmHandnote(QWidget* owner = nullptr);

    // False when the file is missing or is no picture.
    bool LoadPicture(const QString& fileName);
    const QImage& Picture() const { return FPicture; }

    QMenuBar* MainMenu = nullptr;
    QMenu* menuFile = nullptr;
    QAction* menuSave = nullptr;
    QWidget* imgHandnote = nullptr;

    // Asks for a file name and saves the picture there as PNG; a name that
    // does not end in ".png" (any letter case) gets it appended.
    void menuSaveClick();
    // Saves the picture under the name chosen; false when it was not saved.
    bool SavePictureAs(const QString& chosen);
    // What the file dialog offers.
    static QString SaveFilter();

protected:
    bool event(QEvent* e) override;

private:
    void WMUpdateLanguage();

    QImage FPicture;
};
