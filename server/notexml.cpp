/*
 * Converts notes between the service's stored columns and the two XML dialects the program speaks,
 * and writes the small fixed service documents. The NoteColumns table drives the conversion: its
 * position is the index of every Values array, its Name is both the store column and the upload
 * element, and its DownloadTag is the download element. ParseUploadXml turns an upload into
 * TUploadedNote items whose per-column optionals tell absent elements from present ones.
 * WriteNotesXml turns stored TNoteRow values back into a NOTES document in a fixed element order.
 * The only shared state is the function-local static lookup tables in WriteNotesXml, which are
 * filled once on first call.
 */
#include "notexml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstring>

// Entry order is the column index used everywhere. Changing it reorders Values, the store's column
// list and ReadRow's offsets together. The UploadField numbers run from 0 to 10, so they fit the
// 11-entry mask that the store checks them against.
const std::array<TNoteColumn, NoteColumnCount> NoteColumns = {{
    {"mynote", TColumnKind::Text, 0, "MyNote"},
    {"form_x", TColumnKind::Integer, CreationOnly, "FormX"},
    {"form_y", TColumnKind::Integer, CreationOnly, "FormY"},
    {"form_w", TColumnKind::Integer, CreationOnly, "FormW"},
    {"form_h", TColumnKind::Integer, CreationOnly, "FormH"},
    {"form_trans", TColumnKind::Integer, 5, "FormTrans"},
    {"fontcolor", TColumnKind::Integer, 10, "FontColor"},
    {"fontsize", TColumnKind::Integer, 3, "FontSize"},
    {"fontname", TColumnKind::Text, 2, "FontName"},
    {"fontbold", TColumnKind::Integer, 4, "FontBold"},
    {"alerttype", TColumnKind::Integer, 7, "AlertType"},
    {"alertvalue1", TColumnKind::Text, 7, "AlertValue1"},
    {"alertvalue2", TColumnKind::Text, 7, "AlertValue2"},
    {"alertvalue3", TColumnKind::Text, 7, "AlertValue3"},
    {"istopmost", TColumnKind::Integer, 8, "IsTopMost"},
    {"autoheight", TColumnKind::Integer, 9, "AutoHeight"},
    {"bgcolorindex", TColumnKind::Integer, 1, "BGColorIndex"},
    {"showaslist", TColumnKind::Integer, 6, "ShowAsList"},
    // The attachment and its kind belong to the service once a note exists.
    {"filemd5", TColumnKind::Text, CreationOnly, "FileMd5"},
    {"notetype", TColumnKind::Integer, CreationOnly, "NoteType"},
}};

// Linear strcmp search over the 20 entries. name must be a NUL-terminated string. An unknown name
// gives -1, and every caller must check for it before indexing.
int NoteColumnIndex(const char* name) {
    for (int i = 0; i < NoteColumnCount; ++i)
        if (std::strcmp(NoteColumns[i].Name, name) == 0) return i;
    return -1;
}

namespace {

// A null text becomes an empty string, so a text column taken from an element is never null.
// Integers are trimmed before conversion: " 42 " gives 42, while "4x" or "" give a null int.
QVariant ColumnValue(TColumnKind kind, const QString& text) {
    if (kind == TColumnKind::Text) return text.isNull() ? QString(QLatin1String("")) : text;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // An empty or non-numeric integer is kept as null: the program reads it
    // back with its own default.
    return ok ? QVariant(value) : QVariant(QMetaType::fromType<int>());
}

// The Char production of XML 1.0: tab, LF, CR and the ranges it allows, tested on whole code
// points.
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Text that any XML reader accepts: characters XML cannot carry are left out,
// so that one odd note never spoils the whole download.
QString XmlSafe(const QString& text) {
    // The fast scan works on UTF-16 units and sends any surrogate, even a valid pair, to the slow
    // path. There the text is regrouped into code points, so a valid pair survives as one
    // character. For example, "a\x01b" comes out as "ab".
    bool clean = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || c.isSurrogate() || u >= 0xFFFE) {
            clean = false;
            break;
        }
    }
    if (clean) return text;
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4())
        if (IsXmlChar(c)) out += QString::fromUcs4(&c, 1);
    return out;
}

// A null value becomes a null string, which the writer emits as an empty element.
QString ValueText(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

} // namespace

// Reads tokens until the end or the first error, and any error rejects the whole upload. The first
// start element must be NoteList. Inside it, each NoteItem's children are read as plain text. For
// an id, the last occurrence wins. For a known column, the first occurrence wins and later
// duplicates are ignored. Unknown children are skipped. A root with no items yields an empty list.
std::optional<QVector<TUploadedNote>> ParseUploadXml(const QByteArray& xml, QString* error) {
    QXmlStreamReader reader(xml);
    QVector<TUploadedNote> notes;
    auto fail = [&](const QString& why) -> std::optional<QVector<TUploadedNote>> {
        if (error) *error = why;
        return std::nullopt;
    };

    bool rootSeen = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return fail(QStringLiteral("document type declarations are not accepted"));
        if (token != QXmlStreamReader::StartElement) continue;
        if (!rootSeen) {
            if (reader.name() != QLatin1String("NoteList"))
                return fail(QStringLiteral("the root element is not NoteList"));
            rootSeen = true;
            continue;
        }
        // An element that is not a NoteItem is skipped together with everything inside it,
        // including any NoteItem nested in it.
        if (reader.name() != QLatin1String("NoteItem")) {
            reader.skipCurrentElement();
            continue;
        }
        TUploadedNote note;
        bool hasId = false;
        while (reader.readNextStartElement()) {
            const QString name = reader.name().toString();
            // readElementText raises a reader error when the child holds further elements, and the
            // check below then stops the parse.
            const QString text = reader.readElementText();
            if (reader.hasError()) break;
            if (name == QLatin1String("id")) {
                note.Id = text.trimmed();
                hasId = true;
                continue;
            }
            // A non-Latin-1 name turns into '?' characters and so never matches a column.
            const int column = NoteColumnIndex(name.toLatin1().constData());
            if (column >= 0 && !note.Values[column])
                note.Values[column] = ColumnValue(NoteColumns[column].Kind, text);
        }
        if (reader.hasError()) break;
        // The id is checked after trimming, so "  " counts as missing. Ids of more than 100
        // characters are refused.
        if (!hasId || note.Id.isEmpty()) return fail(QStringLiteral("a note has no id"));
        if (note.Id.size() > MaxNoteIdLength) return fail(QStringLiteral("a note id is too long"));
        notes.append(std::move(note));
    }
    // A document that stops early also ends here, as a premature-end error.
    if (reader.hasError()) return fail(reader.errorString());
    if (!rootSeen) return fail(QStringLiteral("the document is empty"));
    return notes;
}

QByteArray WriteNotesXml(const QVector<TNoteRow>& rows) {
    // Lists every column once, plus one -1 slot for shownote: 21 slots in all. The slots are
    // resolved once, on first call.
    static const int order[] = {
        NoteColumnIndex("mynote"),      NoteColumnIndex("notetype"),
        NoteColumnIndex("form_trans"),  NoteColumnIndex("form_w"),
        NoteColumnIndex("form_h"),      NoteColumnIndex("form_x"),
        NoteColumnIndex("form_y"),      -1, // shownote
        NoteColumnIndex("fontcolor"),   NoteColumnIndex("fontsize"),
        NoteColumnIndex("fontbold"),    NoteColumnIndex("bgcolorindex"),
        NoteColumnIndex("fontname"),    NoteColumnIndex("alerttype"),
        NoteColumnIndex("alertvalue1"), NoteColumnIndex("alertvalue2"),
        NoteColumnIndex("alertvalue3"), NoteColumnIndex("istopmost"),
        NoteColumnIndex("autoheight"),  NoteColumnIndex("showaslist"),
        NoteColumnIndex("filemd5"),
    };
    static const int mynote = NoteColumnIndex("mynote");

    QByteArray out;
    // A capacity hint only; the writer grows the array as needed.
    out.reserve(256 + rows.size() * 640);
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("NOTES"));
    for (const TNoteRow& row : rows) {
        w.writeStartElement(QStringLiteral("NOTEITEM"));
        w.writeTextElement(QStringLiteral("ID"), XmlSafe(row.Id));
        // Deleted rows still carry every column, but mynote is written empty and shownote is "0".
        for (int column : order) {
            if (column < 0) {
                // A deleted note is gone everywhere: shownote 0 removes it.
                w.writeTextElement(QStringLiteral("shownote"),
                                   row.Deleted ? QStringLiteral("0") : QStringLiteral("1"));
                continue;
            }
            const QString tag = QLatin1String(NoteColumns[column].DownloadTag);
            if (row.Deleted && column == mynote)
                w.writeTextElement(tag, QString());
            else
                w.writeTextElement(tag, XmlSafe(ValueText(row.Values[column])));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// With an empty address the document is just an empty basicinfo element. The address is written
// without XmlSafe filtering.
QByteArray BasicInfoXml(const QString& pushAddress) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("basicinfo"));
    if (!pushAddress.isEmpty()) w.writeTextElement(QStringLiteral("asyncserver"), pushAddress);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Reads to the very end, so trailing malformed text also fails. Empty input never sets rootOk, so
// it gives false.
bool IsAdsDocument(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    bool rootOk = false;
    bool rootSeen = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::DTD) return false;
        if (token == QXmlStreamReader::StartElement && !rootSeen) {
            rootSeen = true;
            rootOk = reader.name() == QLatin1String("ads");
        }
    }
    return !reader.hasError() && rootOk;
}

// Produces a lone empty ads element, which IsAdsDocument accepts.
QByteArray EmptyAdsXml() {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeEmptyElement(QStringLiteral("ads"));
    w.writeEndDocument();
    return out;
}
