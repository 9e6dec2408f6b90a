// Time to open a note window whose text is one long unbroken word, or a long
// ordinary text, as the note loader does. Reports; asserts nothing.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_longtext

#include "core/globals.h"
#include "core/notestore.h"
#include "core/screen.h"
#include "notewin/fmnote.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

// Builds a note row as the loader would read it, then times CreateNoteFromRow plus one
// processEvents pass, so that events the new window posts are counted too; the delete falls
// outside the timed span.
double OpenMs(const QString& text) {
    TNoteRow row;
    row.id = QStringLiteral("bench");
    row.mynote = text;
    row.form_x = 100;
    row.form_y = 100;
    row.form_w = 220;
    row.form_h = 100;
    row.form_trans = 200;
    row.fontname = QStringLiteral("DejaVu Sans");
    row.fontsize = 9;
    row.autoheight = 1;
    row.showaslist = 2;
    QElapsedTimer t;
    t.start();
    TFmNote* n = CreateNoteFromRow(row, true, true);
    QCoreApplication::processEvents();
    // Nanoseconds to milliseconds with fractions: 1,234,567 ns is reported as 1.2 ms.
    const double ms = t.nsecsElapsed() / 1e6;
    delete n;
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FillNoteColorTables();
    Screen::SetGeometry(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040));
    struct Case {
        const char* name;
        QString text;
    };
    // The repeat counts round down: 1024*1024/18 gives 58,254 copies of the 18-character phrase,
    // 1,048,572 characters; the 21-character line gives 49,932 copies and the same total.
    const Case cases[] = {
        {"one word, 100 kB", QString(100 * 1024, QLatin1Char('w'))},
        {"one word, 400 kB", QString(400 * 1024, QLatin1Char('w'))},
        {"one word, 1 MB", QString(1024 * 1024, QLatin1Char('w'))},
        {"words, 1 MB", QStringLiteral("lorem ipsum dolor ").repeated(1024 * 1024 / 18)},
        {"lines, 1 MB", QStringLiteral("a short line of text\n").repeated(1024 * 1024 / 21)},
    };
    for (const Case& c : cases)
        std::printf("%-20s %9.1f ms\n", c.name, OpenMs(c.text)), std::fflush(stdout);
    return 0;
}
