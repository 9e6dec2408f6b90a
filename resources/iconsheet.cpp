// Draws every menu icon at 16 and 32 pixels on a white and on a yellow note,
// each also enlarged pixel by pixel, with its menu caption, into one PNG:
//   pimo_iconsheet out.png
// The icons are drawn through QIcon, exactly as a menu draws them.

#include "pimoresources.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cstdio>
#include <vector>

namespace {

// file is the base name under :/icons; caption stays empty for icons not in the menu list.
struct Entry {
    QString file;
    QString caption;
};

// Menu order of the note window.
const std::vector<Entry> kMenu = {
    {QStringLiteral("actAddNewNote"), QStringLiteral("Add Note")},
    {QStringLiteral("actDelNote"), QStringLiteral("Delete Note")},
    {QStringLiteral("actSetTransValue"), QStringLiteral("Transparency")},
    {QStringLiteral("actSetFont"), QStringLiteral("Text Font")},
    {QStringLiteral("actSetColor"), QStringLiteral("Text Color")},
    {QStringLiteral("actBgColor"), QStringLiteral("Background Color")},
    {QStringLiteral("actSetupAlert"), QStringLiteral("Add Alert")},
    {QStringLiteral("actFeedBack"), QStringLiteral("Feedback")},
    {QStringLiteral("actClose"), QStringLiteral("Exit")},
};

const QColor kWhite(0xff, 0xff, 0xff);
const QColor kNote(0xfe, 0xea, 0x3e); // the yellow note body
// Row height in pixels; each cell is 4 px shorter, leaving a gap. kLabel is the caption column's
// width.
const int kRow = 76;
const int kLabel = 250;

// Icon, 8 px gap, enlargement, 16 px: 16 at 4x gives 16+8+64+16 = 104; 32 at 2x gives 120. Both
// enlargements are 64 px wide.
int CellWidth(int size, int zoom) {
    return size + 8 + size * zoom + 16;
}

// One cell: the icon at its real size next to the same pixels enlarged.
int DrawCell(QPainter& p, const QIcon& icon, int size, int zoom, const QColor& bg, int x, int y) {
    // Rendering through QIcon::pixmap gives the same pixels a menu would draw.
    const QImage img = icon.pixmap(QSize(size, size)).toImage();
    const int w = CellWidth(size, zoom);
    p.fillRect(x, y, w, kRow - 4, bg);
    p.drawImage(x + 4, y + (kRow - 4 - size) / 2, img);
    // The enlargement is first composed on the cell's colour, so its transparent edges blend as
    // the small copy's do.
    QImage big(size, size, QImage::Format_ARGB32_Premultiplied);
    big.fill(bg);
    {
        // The inner scope ends this painter before big is drawn onto the sheet.
        QPainter bp(&big);
        bp.drawImage(0, 0, img);
    }
    // No smooth-transform hint is set on p, so scaling repeats each pixel zoom times.
    p.drawImage(QRect(x + size + 12, y + (kRow - 4 - size * zoom) / 2, size * zoom, size * zoom),
                big);
    // Cell width plus 6 px spacing, matching cellW16 and cellW32 in main.
    return w + 6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: pimo_iconsheet out.png\n");
        return 2;
    }
    // Must run before the first :/icons lookup.
    InitPimoResources();

    std::vector<Entry> entries = kMenu;
    // An icon added to the resources without a caption here still shows.
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList(QDir::Files, QDir::Name);
    for (const QString& f : files) {
        // Name before the first dot: "actAddNewNote.svg" gives "actAddNewNote".
        const QString name = f.section(QLatin1Char('.'), 0, 0);
        bool known = false;
        for (const Entry& e : kMenu)
            known = known || e.file == name;
        if (!known) entries.push_back({name, QString()});
    }

    // 104+6 = 110 and 120+6 = 126, so width = 250 + 2*236 + 12 = 734; nine entries give a height
    // of 40 + 684 + 8 = 732.
    const int cellW16 = CellWidth(16, 4) + 6;
    const int cellW32 = CellWidth(32, 2) + 6;
    const int width = kLabel + 2 * (cellW16 + cellW32) + 12;
    const int height = 40 + kRow * int(entries.size()) + 8;
    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xf3, 0xf3, 0xf3));
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(QColor(0x30, 0x30, 0x30));
    int x = kLabel;
    for (const char* head : {"16 px, white", "32 px, white", "16 px, note", "32 px, note"}) {
        p.drawText(QRect(x, 8, 130, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(head));
        // Columns run 16, 32, 16, 32 px: after the first and third headings the step is cellW16,
        // otherwise cellW32.
        x += (x == kLabel || x == kLabel + cellW16 + cellW32) ? cellW16 : cellW32;
    }

    int y = 40;
    int failures = 0;
    for (const Entry& e : entries) {
        const QString path = QStringLiteral(":/icons/%1.svg").arg(e.file);
        const QIcon icon(path);
        // A null icon still gets its row, but the sheet is then not saved.
        if (icon.isNull()) ++failures;
        p.setPen(QColor(0x30, 0x30, 0x30));
        p.drawText(QRect(8, y, kLabel - 16, kRow - 4), Qt::AlignLeft | Qt::AlignVCenter,
                   e.caption.isEmpty() ? e.file : e.caption + QStringLiteral("\n") + e.file);
        x = kLabel;
        x += DrawCell(p, icon, 16, 4, kWhite, x, y);
        x += DrawCell(p, icon, 32, 2, kWhite, x, y);
        x += DrawCell(p, icon, 16, 4, kNote, x, y);
        DrawCell(p, icon, 32, 2, kNote, x, y);
        y += kRow;
    }
    p.end();
    if (failures) {
        std::fprintf(stderr, "pimo_iconsheet: %d icons did not load\n", failures);
        return 1;
    }
    if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "pimo_iconsheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
