/*
 * Picks a note's text colour from a generated palette and previews it on the note while the mouse
 * moves. The palette image is built once and shared. TPaletteView draws it and passes left-button
 * presses and drags to PaletteMouse, which checks the point, updates the swatch and the marker
 * ring, and sends a preview through SendAppearance. OK sends a commit and reject sends a revert,
 * each carrying the colour last picked, which lives in a file-wide variable. showEvent places the
 * marker from the colour SetColor put in the swatch.
 */
#include "fmsetcolor.h"

#include "core/broadcast.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "core/screen.h"
#include "i18n/languageobject.h"
#include "notewin/fmsettransvalue.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

// Diameter of the marker ring in pixels; its widget is two pixels larger so the antialiased edge
// is not clipped.
constexpr int kMarker = 5;

// The colour last picked from the palette, for the whole run.
int gPickedColor = 0;

// Linear interpolation per channel, t from 0 to 1: white to pure red at t = 0.5 gives (1, 0.5,
// 0.5).
QColor Blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QImage MakePalette() {
    const int n = TFmSetColor::PaletteSize;
    QImage img(n, n, QImage::Format_RGB32);
    // With n = 256, middle = 128. Row 0 is white, and row 128 is the full hue because
    // (128-128)/127 = 0. Row 255 is black because (255-128)/127 = 1.
    const int middle = n / 2;
    for (int x = 0; x < n; ++x) {
        const QColor hue = QColor::fromHsvF(float(x) / n, 1.0f, 1.0f);
        for (int y = 0; y < n; ++y) {
            const QColor c = y < middle
                                 ? Blend(Qt::white, hue, double(y) / middle)
                                 : Blend(hue, Qt::black, double(y - middle) / (n - 1 - middle));
            img.setPixel(x, y, c.rgb());
        }
    }
    return img;
}

class TPaletteView : public QWidget {
public:
    TPaletteView(TFmSetColor* dialog, QWidget* parent) : QWidget(parent), FDialog(dialog) {
        setFixedSize(TFmSetColor::PaletteSize, TFmSetColor::PaletteSize);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, TFmSetColor::Palette());
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Positions go to the dialog unclipped; PaletteMouse rejects any point off the palette,
        // including points from a drag outside the widget.
        if (e->button() == Qt::LeftButton) FDialog->PaletteMouse(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Only drags with the left button pick colours; a right-button drag is ignored.
        if (e->buttons() & Qt::LeftButton) FDialog->PaletteMouse(e->position().toPoint());
    }

private:
    TFmSetColor* FDialog;
};

// A small ring, dark on light colours and light on dark ones.
class TMarker : public QWidget {
public:
    explicit TMarker(QWidget* parent) : QWidget(parent) {
        setFixedSize(kMarker + 2, kMarker + 2);
        // The ring sits above the palette as a sibling widget. Without this flag, a press on the
        // ring would reach the ring instead of the palette.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QColor Under;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Lightness runs from 0 to 255. Above 110 the ring is black, otherwise white, so it stays
        // visible on the colour under it.
        p.setPen(QPen(Under.lightness() > 110 ? Qt::black : Qt::white, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1, 1, kMarker, kMarker));
    }
};

class TSwatch : public QWidget {
public:
    explicit TSwatch(QWidget* parent) : QWidget(parent) {}
    QColor Color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Color);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

const QImage& TFmSetColor::Palette() {
    // A function-local static: the 65,536 pixels are computed once, on the first call, and the
    // same image serves every dialog.
    static const QImage palette = MakePalette();
    return palette;
}

int TFmSetColor::PickedColor() {
    return gPickedColor;
}

TFmSetColor::TFmSetColor(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(353, 360);
    const QRect screen = Screen::Bounds();
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);

    grpTextColor = new QGroupBox(this);
    grpTextColor->setGeometry(8, 6, 337, 290);
    ImgColorPalette = new TPaletteView(this, grpTextColor);
    ImgColorPalette->move(6, 24);
    Shape1 = new TSwatch(grpTextColor);
    // The swatch starts 6 pixels right of the palette: 6 + 256 + 6 = 268, and at 65 wide it ends
    // at 333, inside the 337-wide group.
    Shape1->setGeometry(ImgColorPalette->x() + PaletteSize + 6, 24, 65, 65);
    Shape2 = new TMarker(grpTextColor);
    Shape2->hide();

    chkApply2AllNote = new QCheckBox(this);
    chkApply2AllNote->setGeometry(10, 302, 335, 22);
    btnOK = new QPushButton(this);
    btnOK->setGeometry(185, 327, 77, 26);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setGeometry(268, 327, 77, 26);
    connect(btnOK, &QPushButton::clicked, this, &TFmSetColor::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFmSetColor::reject);
    SendNoteMessage(this, WM_UPDATELANGUAGE);
}

void TFmSetColor::WMUpdateLanguage() {
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmSetTextColorCaption());
    grpTextColor->setTitle(L.FmSetTextColorgrpTextColor_Caption());
    chkApply2AllNote->setText(L.FmSetTranschkApply2AllNote_Caption());
    btnOK->setText(L.OthersbtnOK_Caption());
    btnCancel->setText(L.OthersbtnCancel_Caption());
}

bool TFmSetColor::event(QEvent* e) {
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

void TFmSetColor::SetColor(int color) {
    // Overwrites the value kept from the last pick, so PickedColor reports this colour until the
    // palette is used.
    gPickedColor = color;
    // Shape1 is always created as a TSwatch in the constructor, which this cast relies on.
    static_cast<TSwatch*>(Shape1)->Color = ToQColor(color);
    Shape1->update();
}

void TFmSetColor::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TFmSetColor::FormShow() {
    // The marker ends on the topmost place of the rightmost column that
    // holds the colour; a colour the palette lacks shows no marker.
    const QRgb wanted = static_cast<TSwatch*>(Shape1)->Color.rgb();
    const QImage& img = Palette();
    for (int x = 0; x < PaletteSize; ++x) {
        for (int y = 0; y < PaletteSize; ++y) {
            // The break leaves only the inner loop. Each column stops at its first match, while
            // later columns go on searching, so the last match found sets the marker.
            if (img.pixel(x, y) == wanted) {
                ShowMarker(QPoint(x, y));
                break;
            }
        }
    }
}

void TFmSetColor::ShowMarker(const QPoint& at) {
    auto* marker = static_cast<TMarker*>(Shape2);
    marker->Under = QColor(Palette().pixel(at));
    // The ring is centred on the point: for palette point (100,50) with the palette at (6,24) and
    // a 7-pixel ring, it moves to (106-3, 74-3) = (103,71).
    marker->move(ImgColorPalette->pos() + at - QPoint(marker->width() / 2, marker->height() / 2));
    marker->show();
    marker->raise();
    marker->update();
}

bool TFmSetColor::MarkerShown() const {
    return Shape2->isVisibleTo(this);
}

QPoint TFmSetColor::MarkerPos() const {
    // Inverts ShowMarker's placement: (103,71) + (3,3) - (6,24) gives back (100,50).
    return Shape2->pos() + QPoint(Shape2->width() / 2, Shape2->height() / 2) -
           ImgColorPalette->pos();
}

void TFmSetColor::PaletteMouse(const QPoint& at) {
    // Row 0, column 0 and anything from 256 up are refused, so the top white row and the first red
    // column can never be picked.
    if (at.x() < 1 || at.x() > PaletteSize - 1 || at.y() < 1 || at.y() > PaletteSize - 1) return;
    SetColor(FromQColor(QColor(Palette().pixel(at))));
    ShowMarker(at);
    // Every accepted press and every drag step sends a preview to the note, or to all notes when
    // the box is ticked.
    SendValue(APPEARANCE_PREVIEW);
}

void TFmSetColor::SendValue(int mode) {
    // The same picked colour goes with every mode; the mode alone tells the receiver to preview,
    // keep or go back.
    SendAppearance(NoteWindow, chkApply2AllNote->isChecked(), WM_NOTE_FONTCOLOR, mode,
                   gPickedColor);
}

void TFmSetColor::btnOKClick() {
    // The commit is sent before accept(), which does not pass through reject(), so no revert
    // follows it.
    SendValue(APPEARANCE_COMMIT);
    accept();
}

void TFmSetColor::reject() {
    // Sent even when the palette was never used.
    SendValue(APPEARANCE_REVERT);
    QDialog::reject();
}
