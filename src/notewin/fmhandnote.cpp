/*
 * A dialog that shows one picture loaded from a file and saves it back out as PNG. The inner view
 * holds a reference to the dialog's `FPicture`, so LoadPicture only replaces that image and asks
 * the view to repaint. The Save menu runs a file dialog, then hands the chosen name to
 * SavePictureAs, which adds the extension and asks before replacing a file.
 */
#include "fmhandnote.h"

#include "core/broadcast.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/screen.h"
#include "i18n/languageobject.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The picture, centred; scaled down (never up) to fit, keeping its shape.
class THandnoteView : public QWidget {
public:
    // `picture` is the owning dialog's member, which outlives this child view, so later loads show
    // without passing the image again.
    THandnoteView(const QImage& picture, QWidget* parent) : QWidget(parent), FPicture(picture) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (FPicture.isNull()) return;
        QSize size = FPicture.size();
        // Only a picture larger than the view in either direction is scaled: a 400 x 300 picture
        // in a 584 x 200 view becomes 266 x 200.
        if (size.width() > width() || size.height() > height())
            size.scale(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2),
                           size);
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, FPicture);
    }

private:
    // A reference, not a copy: every repaint draws the dialog's current picture.
    const QImage& FPicture;
};

} // namespace

TFmHandnote::TFmHandnote(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    MainMenu = new QMenuBar(this);
    menuFile = MainMenu->addMenu(QString());
    menuSave = menuFile->addAction(QString());
    connect(menuSave, &QAction::triggered, this, &TFmHandnote::menuSaveClick);
    imgHandnote = new THandnoteView(FPicture, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(MainMenu);
    layout->addWidget(imgHandnote);

    // The menu and title texts come from the language object through the same message every open
    // window receives when the language changes.
    SendNoteMessage(this, WM_UPDATELANGUAGE);
    // The picture's area is 584 x 761; the menu comes on top.
    resize(584, 761 + MainMenu->sizeHint().height());
    const QRect screen = Screen::WorkArea();
    if (height() > screen.height()) resize(width(), screen.height());
    // `qMax` keeps the top at or below the work area's top when the window fills its whole height.
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + qMax(0, (screen.height() - height()) / 2));
}

void TFmHandnote::WMUpdateLanguage() {
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmHandnoteCaption());
    menuFile->setTitle(L.FmHandnotemenuFile_Caption());
    menuSave->setText(L.FmHandnotemenuSave_Caption());
}

bool TFmHandnote::event(QEvent* e) {
    // Every note message is consumed here; only WM_UPDATELANGUAGE does anything.
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

bool TFmHandnote::LoadPicture(const QString& fileName) {
    if (!QFileInfo(fileName).isFile()) return false;
    QImageReader reader(fileName);
    // Whatever the downloaded file holds, it is read as the picture it is.
    reader.setDecideFormatFromContent(true);
    QImage picture;
    // A failed read leaves the previous picture in place.
    if (!reader.read(&picture) || picture.isNull()) return false;
    FPicture = picture;
    imgHandnote->update();
    return true;
}

QString TFmHandnote::SaveFilter() {
    return QStringLiteral("PNG Images (*.png)");
}

void TFmHandnote::menuSaveClick() {
    // Both may go while the file dialog is open (the note deleted meanwhile).
    QPointer<TFmHandnote> self(this);
    QPointer<QFileDialog> dialog = new QFileDialog(this, QString(), QString(), SaveFilter());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const int result = MsgBox::Exec(dialog);
    // Returns without a word when either the viewer or the dialog was destroyed while the file
    // dialog ran.
    if (!self || !dialog) return;
    // The chosen names are read before the dialog is deleted.
    const QStringList chosen = dialog->selectedFiles();
    delete dialog;
    if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
        SavePictureAs(chosen.first());
}

bool TFmHandnote::SavePictureAs(const QString& chosen) {
    const TLanguageObject* L = LanguageObject;
    QString fileName = chosen;
    // The test ignores letter case, so "Scan.PNG" is kept as it is, while "scan" becomes
    // "scan.png" and is checked for an existing file.
    if (!fileName.toLower().endsWith(QLatin1String(".png"))) {
        fileName += QStringLiteral(".png");
        // The dialog asked about the name typed, not about this one.
        if (QFileInfo::exists(fileName) &&
            !MsgBox::Question(this,
                              FormatLangText(L ? L->AlertsreplaceFile() : QString(), fileName)))
            return false;
    }
    // Saving always uses the PNG format, whatever extension the name carries; a failed save shows
    // an error naming the file.
    if (FPicture.save(fileName, "PNG")) return true;
    MsgBox::Error(this, FormatLangText(L ? L->AlertssavePictureFailed() : QString(), fileName));
    return false;
}
