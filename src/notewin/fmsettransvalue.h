#pragma once
// The transparency dialog: a slider from 20 to 100 percent opacity whose
// every move is shown at once on the note (or on every note), kept with OK
// and taken back with Cancel or the close box.

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QSlider;

class TFmSetTransValue : public QDialog {
    Q_OBJECT
public:
    explicit TFmSetTransValue(QWidget* parent = nullptr);

    // The note that opened the dialog.
    QPointer<QWidget> NoteWindow;

    // Slider position for an alpha value and back, fractions dropped.
    static int PositionOf(int alpha) { return alpha * 100 / 255; }
    static int AlphaOf(int position) { return position * 255 / 100; }

    QSlider* TrackBar() const { return TrackBar1; }
    QCheckBox* ApplyToAllBox() const { return chkApply2AllNote; }
    QPushButton* OKButton() const { return btnOK; }
    QPushButton* CancelButton() const { return btnCancel; }

    void btnOKClick();
    // Cancel, Escape and the close box: every note addressed goes back.
    void reject() override;

protected:
    bool event(QEvent* e) override;

private:
    void WMUpdateLanguage();
    void TrackBar1Change();
    void SendValue(int mode);

    QGroupBox* GroupBox1 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QCheckBox* chkApply2AllNote = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

// Sends an appearance message to one note or, when `toAll`, to every note.
void SendAppearance(QWidget* note, bool toAll, int msg, int mode, qintptr value,
                    const QVariant& payload = QVariant());
