#pragma once
// Free helpers shared by the whole note program. None keeps state, so every
// one may be called from any thread (BroadcastToNotes lives in broadcast.h).

#include <QByteArray>
#include <QColor>
#include <QString>

#include "notetypes.h"

class QXmlStreamReader;
struct TQueryResult;

// A colour as the note program stores it: red in the low byte, then green,
// then blue; top byte 0.
using TColor = int;

// "RRGGBB" to a colour value. Throws std::invalid_argument for a pair that is
// not hexadecimal.
TColor HexToColor(const QString& hex);
TColor LightenColor(TColor color, uint8_t amount);
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// Shell special-folder numbers the program asks for.
constexpr int CSIDL_APPDATA = 26;
QString GetSpecialFolderPath(int csidl);

QString GetFileVersionString(const QString& fileName);
QString GetAppVersion();

QString UrlEncode(const QByteArray& bytes);
bool IsValidEmailChars(const QString& text);
bool IsValidEmail(const QString& text);

// Writes the rows of `query` as a notes XML document into `out`; leaves `out`
// untouched when the query is not open or holds no rows.
void NotesToXml(const TQueryResult& query, QString& out);

// Reads the element the reader stands on (its start tag) up to its end tag
// and returns the note it describes.
TNoteItem XmlNodeToNoteItem(QXmlStreamReader& reader);

QString UploadFieldsToString(TUploadFields fields);

// A new GUID in the 36-character upper-case form without braces.
QString NewGuidText();

// The seven note colours.
constexpr int NoteColorCount = 7;
extern const char* const NoteColorHex[NoteColorCount];
extern const char* const NoteColorNamesCn[NoteColorCount];
extern const char* const NoteColorNamesEn[NoteColorCount];
