/*
 * Conversion helpers for the note program. Colours move between "RRGGBB" text, packed integers and
 * QColor. Text is URL-encoded, and e-mail addresses get a simple shape check. Notes go both ways
 * through XML: NotesToXml writes one NoteItem element per query row, and XmlNodeToNoteItem reads
 * one such element back into a TNoteItem, with defaults for numbers it cannot read. The version
 * and folder lookups hand off to Platform functions.
 */
#include "helpers.h"

#include "platform/platform.h"
#include "queryresult.h"

#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <stdexcept>

namespace {

// Marker read by GetFileVersionString: our program files carry their version.
__attribute__((used)) const char kFileVersionMarker[] =
    "\x01PIMO-FILE-VERSION:" PIMO_VERSION "\x01";

int HexByte(const QString& pair) {
    bool ok = false;
    // toInt alone accepts a sign or a single digit ("-1" parses). The size and sign tests leave
    // only exactly two hexadecimal digits.
    const int v = pair.toInt(&ok, 16);
    if (!ok || pair.size() != 2 || pair.startsWith(QLatin1Char('-')) ||
        pair.startsWith(QLatin1Char('+')))
        throw std::invalid_argument("not a hexadecimal colour: " + pair.toStdString());
    return v;
}

bool IsAsciiAlnum(ushort c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text without the characters an XML document cannot carry (control
// characters other than tab and line breaks, unpaired surrogates, U+FFFE and
// U+FFFF). The note keeps them locally; only its XML goes without.
QString XmlCarriable(const QString& text) {
    // The characters XML 1.0 allows; anything else is dropped from the output.
    auto allowed = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
               (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Most texts need nothing: copy only once a character must go.
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c.isSurrogate() || !allowed(c.unicode())) break;
    }
    if (i == n) return text;
    QString out = text.left(i);
    out.reserve(n);
    while (i < n) {
        const QChar c = text[i];
        // A high surrogate directly followed by a low one is kept as a pair. Either half on its
        // own is dropped.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[i + 1];
            i += 2;
            continue;
        }
        if (!c.isSurrogate() && allowed(c.unicode())) out += c;
        ++i;
    }
    return out;
}

} // namespace

const char* const NoteColorHex[NoteColorCount] = {"feea3e", "89efff", "9bb5fd", "83fd82",
                                                  "fdb2b2", "ffffff", "dadada"};
const char* const NoteColorNamesCn[NoteColorCount] = {"黄色", "蓝色", "紫色", "绿色",
                                                      "红色", "白色", "灰色"};
const char* const NoteColorNamesEn[NoteColorCount] = {"Yellow", "Blue",  "Purple", "Green",
                                                      "Red",    "White", "Gray"};

TColor HexToColor(const QString& hex) {
    if (hex.size() != 6)
        throw std::invalid_argument("not a six-digit colour: " + hex.toStdString());
    // The first pair becomes the low byte. "0080FF" gives 0x00 + 0x80*256 + 0xFF*65536 = 0xFF8000.
    return HexByte(hex.mid(0, 2)) + HexByte(hex.mid(2, 2)) * 256 + HexByte(hex.mid(4, 2)) * 65536;
}

TColor LightenColor(TColor color, uint8_t amount) {
    TColor out = 0;
    // Each of the three colour bytes gains `amount`, capped at 255. 0x00F0A0 lightened by 0x20
    // gives bytes A0→C0, F0→FF (capped), 00→20, so the result is 0x20FFC0.
    for (int shift = 0; shift <= 16; shift += 8) {
        const int part = ((color >> shift) & 0xFF) + amount;
        out |= (part > 255 ? 255 : part) << shift;
    }
    return out;
}

QColor ToQColor(TColor color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor FromQColor(const QColor& color) {
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QString GetSpecialFolderPath(int csidl) {
    // Only CSIDL_APPDATA gets an answer; any other number yields an empty string.
    if (csidl == CSIDL_APPDATA) return Platform::UserAppDataFolder();
    return QString();
}

QString GetFileVersionString(const QString& fileName) {
    return Platform::FileVersionString(fileName);
}

QString GetAppVersion() {
    return QStringLiteral(PIMO_VERSION);
}

QString UrlEncode(const QByteArray& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    // Works on raw bytes, so a multi-byte UTF-8 character becomes one %XX escape per byte.
    // Example: "a b-" gives "a+b%2D".
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == ' ') {
            out += QLatin1Char('+');
        } else if (IsAsciiAlnum(b)) {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0xF]);
        }
    }
    return out;
}

bool IsValidEmailChars(const QString& text) {
    for (QChar c : text) {
        const ushort u = c.unicode();
        // Only ASCII letters, digits, '-', '.' and '_' pass; an empty text passes.
        if (!IsAsciiAlnum(u) && u != '-' && u != '.' && u != '_') return false;
    }
    return true;
}

bool IsValidEmail(const QString& text) {
    // Splits at the first '@'. A second '@' lands in the domain and fails the character check.
    const int p = text.indexOf(QLatin1Char('@'));
    if (p < 0) return false;
    if (text.contains(QLatin1String(".."))) return false;
    const QString local = text.left(p);
    const QString domain = text.mid(p + 1);
    if (local.isEmpty() || domain.size() < 4) return false;
    const int d = domain.indexOf(QLatin1Char('.')) + 1; // 1-based, 0 when none
    // The first dot in the domain needs at least two characters after it. "ab.cd" gives d=3, and 3
    // < 4 passes; "abcd.x" gives d=5, and 5 >= 5 fails.
    if (d == 0 || d >= domain.size() - 1) return false;
    return IsValidEmailChars(local) && IsValidEmailChars(domain);
}

void NotesToXml(const TQueryResult& query, QString& out) {
    if (!query.Open || query.Rows.isEmpty()) return;
    QString doc;
    QXmlStreamWriter w(&doc);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("NoteList"));
    for (const auto& row : query.Rows) {
        w.writeStartElement(QStringLiteral("NoteItem"));
        for (int c = 0; c < query.Columns.size(); ++c) {
            const QString& name = query.Columns[c];
            // A null value becomes an empty element.
            const QString value = XmlCarriable(row[c].isNull() ? QString() : row[c].toString());
            w.writeStartElement(name);
            // Only the column named exactly "mynote" is written as CDATA; the writer escapes the
            // other columns.
            if (name == QLatin1String("mynote")) {
                // A CDATA section cannot hold "]]>": split it over two sections.
                QString rest = value;
                int cut;
                while ((cut = rest.indexOf(QLatin1String("]]>"))) >= 0) {
                    // Cutting after "]]" puts the ">" at the start of the next section: "a]]>b"
                    // becomes CDATA "a]]" followed by CDATA ">b".
                    w.writeCDATA(rest.left(cut + 2));
                    rest = rest.mid(cut + 2);
                }
                w.writeCDATA(rest);
            } else {
                w.writeCharacters(value);
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    // The declaration names the encoding the text is sent in.
    doc.replace(0, doc.indexOf(QLatin1String("?>")) + 2,
                QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    out = doc;
}

TNoteItem XmlNodeToNoteItem(QXmlStreamReader& reader) {
    // First child element of each name wins; deeper elements are not children.
    QHash<QString, QString> children;
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 0) {
                const QString name = reader.name().toString();
                // Each direct child is read whole, nested text included, so the loop meets no end
                // tag of its own children. The first end tag it sees closes the element the reader
                // started on.
                const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                if (!children.contains(name)) children.insert(name, text);
                continue; // readElementText consumed the end tag
            }
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 0) break;
            --depth;
        }
    }

    TNoteItem item;
    auto text = [&](const char* tag, QString& field) {
        auto it = children.constFind(QLatin1String(tag));
        if (it != children.constEnd()) field = *it;
    };
    // A missing tag keeps TNoteItem's own initial value. A tag that is present but does not parse
    // as a number gets `fallback`.
    auto integer = [&](const char* tag, int& field, int fallback) {
        auto it = children.constFind(QLatin1String(tag));
        if (it == children.constEnd()) return;
        bool ok = false;
        const int v = it->trimmed().toInt(&ok);
        field = ok ? v : fallback;
    };
    text("ID", item.NoteID);
    text("MyNote", item.NNote);
    integer("NoteType", item.NoteType, 0);
    integer("FormTrans", item.FmTrans, 160);
    integer("FormW", item.FmW, 220);
    integer("FormH", item.FmH, 100);
    integer("FormX", item.FmX, 0);
    integer("FormY", item.FmY, 0);
    integer("shownote", item.ShowNote, 1);
    integer("FontColor", item.FontColor, 0);
    integer("FontSize", item.FontSize, 9);
    integer("FontBold", item.FontBold, 0);
    integer("BGColorIndex", item.BGColorIdx, 0);
    text("FontName", item.FontName);
    integer("AlertType", item.AlertType, 0);
    text("AlertValue1", item.AlertValue1);
    text("AlertValue2", item.AlertValue2);
    text("AlertValue3", item.AlertValue3);
    integer("IsTopMost", item.IsTopMost, 0);
    integer("AutoHeight", item.AutoHeight, 0);
    integer("ShowAsList", item.ShowAsList, 0);
    text("FileMd5", item.VoiceMd5);
    // A font size of 0 is replaced by 9, whether it was read from the XML or came from the item's
    // own initial value.
    if (item.FontSize == 0) item.FontSize = 9;
    return item;
}

QString UploadFieldsToString(TUploadFields fields) {
    // Twenty '1' characters. An empty field set stands for all fields. Otherwise positions 0 to
    // utFontColor show membership, and the positions after them stay '1'.
    QString s(20, QLatin1Char('1'));
    if (fields.IsEmpty()) return s;
    for (int k = 0; k <= utFontColor; ++k)
        s[k] = fields.Contains(TUploadField(k)) ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

QString NewGuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
