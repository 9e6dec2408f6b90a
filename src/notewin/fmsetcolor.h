#pragma once
// The text-colour dialog: a palette of every hue from white to black; the
// colour under the pressed mouse is shown at once on the note (or on every
// note), kept with OK and taken back with Cancel or the close box.

#include <QDialog>
#include <QImage>
#include <QPointer>

class QCheckBox;
class QGroupBox;
class QPushButton;

class TFmSetColor : public QDialog {
    Q_OBJECT
public:
    explicit TFmSetColor(QWidget* parent = nullptr);

    // The note that opened the dialog.
    QPointer<QWidget> NoteWindow;

    // The palette picture, 256 x 256: hue from red through yellow, green,
    // cyan, blue and magenta back to red across the columns; white at the
    // top row, the full hue in the middle row, black at the bottom row.
    static const QImage& Palette();
    static constexpr int PaletteSize = 256;

    // Opens on this colour (a stored colour value): the swatch shows it and it
    // is the picked colour until the palette is used.
    void SetColor(int color);
    // The colour last picked, kept from one dialog to the next.
    static int PickedColor();

    // A press or a drag over the palette with the left button, in palette
    // coordinates; points outside 1..255 are ignored.
    void PaletteMouse(const QPoint& at);
    // Where the marker stands (palette coordinates); none while it is hidden.
    bool MarkerShown() const;
    QPoint MarkerPos() const;

    QWidget* PaletteWidget() const { return ImgColorPalette; }
    QWidget* Swatch() const { return Shape1; }
    QCheckBox* ApplyToAllBox() const { return chkApply2AllNote; }
    QPushButton* OKButton() const { return btnOK; }
    QPushButton* CancelButton() const { return btnCancel; }

    void btnOKClick();
    // Cancel, Escape and the close box: every note addressed goes back.
    void reject() override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void WMUpdateLanguage();
    void FormShow();
    void ShowMarker(const QPoint& at);
    void SendValue(int mode);

    QGroupBox* grpTextColor = nullptr;
    QWidget* ImgColorPalette = nullptr;
    QWidget* Shape1 = nullptr;
    QWidget* Shape2 = nullptr;
    QCheckBox* chkApply2AllNote = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
