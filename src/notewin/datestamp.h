#pragma once
// The date a note stamps on its list lines, in the user's chosen format.

#include <QDateTime>
#include <QString>

// Formats `when` with a date format as config.ini keeps it ("mm.dd",
// "yyyy.mm.dd hh:mm", ...). Letters are read without regard to case: y year
// (yy two digits, yyyy four), m month (mm two digits, mmm and mmmm its short
// and long name), d day (dd two digits, ddd and dddd the weekday's short and
// long name), h hour of 24 (hh two digits), n minute, s second (nn, ss two
// digits), z millisecond (zzz three digits). An m or mm that follows an hour
// means minutes. Text in single or double quotes and every other character
// (the dots, the blank, ":" between hours and minutes) are copied as they are.
QString FormatNoteDate(const QString& format, const QDateTime& when);
