/*
 * Formats a date and time by walking a format string one run of the same letter at a time. Quoted
 * text is copied as it is. Each letter run becomes a padded number or a locale name, and every
 * other run is copied unchanged.
 */
#include "datestamp.h"

#include <QLocale>

namespace {

// Zero-pads `value` to at least `width` digits but never cuts it: Padded(7, 2) gives "07" and
// Padded(123, 2) gives "123".
QString Padded(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

QString FormatNoteDate(const QString& format, const QDateTime& when) {
    const QDate date = when.date();
    const QTime time = when.time();
    // A default QLocale, so month and weekday names come out in the application's default locale.
    const QLocale locale;
    QString out;
    QChar lastToken;
    int i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quote with no partner copies the rest of the format, because `end` becomes the
            // string's length.
            const int close = int(format.indexOf(c, i + 1));
            const int end = close < 0 ? int(format.size()) : close;
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        QChar token = c.toUpper();
        // Only ASCII letters update `lastToken`, so in "hh:mm" the ":" leaves the hour as the last
        // token and the "mm" that follows becomes minutes.
        if (token.isLetter() && token.unicode() < 128) {
            // A minute may be written as the month is, right after an hour.
            if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                token = QLatin1Char('N');
            lastToken = token;
        }
        // Counts the letters in a row without regard to case: "yYyy" is one run of 4.
        int run = 1;
        while (i + run < format.size() && format.at(i + run).toUpper() == c.toUpper())
            ++run;
        switch (token.unicode()) {
        case 'Y':
            // A run of 1 or 2 gives the year modulo 100 in two digits (year 5 gives "05"); a run
            // of 3 or more gives four digits.
            out += run <= 2 ? Padded(date.year() % 100, 2) : Padded(date.year(), 4);
            break;
        case 'M':
            if (run >= 4)
                out += locale.monthName(date.month(), QLocale::LongFormat);
            else if (run == 3)
                out += locale.monthName(date.month(), QLocale::ShortFormat);
            else
                out += Padded(date.month(), run);
            break;
        case 'D':
            if (run >= 4)
                out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            else if (run == 3)
                out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else
                out += Padded(date.day(), run);
            break;
        case 'H':
            out += Padded(time.hour(), qMin(run, 2));
            break;
        case 'N':
            out += Padded(time.minute(), qMin(run, 2));
            break;
        case 'S':
            out += Padded(time.second(), qMin(run, 2));
            break;
        case 'Z':
            // Only "z" and "zz" differ from "zzz": the first two pad to width 1, so millisecond 45
            // stays "45".
            out += Padded(time.msec(), run >= 3 ? 3 : 1);
            break;
        default:
            out += format.mid(i, run);
            break;
        }
        i += run;
    }
    return out;
}
