/*
 * An INI file held in memory as its list of lines. A write changes or inserts a single line and
 * leaves comments, blank lines and order untouched. The constructor reads and decodes the file
 * once. Every read and write then searches the lines again, matching section and key names without
 * regard to case; the first match wins. Nothing reaches the disk until UpdateFile writes all lines
 * through a QSaveFile. EncodeValue quotes and escapes values on write, and DecodeValue undoes this
 * on read.
 */
#include "inifile.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {
    QFile f(fileName);
    // A missing or unreadable file leaves no lines and FExisted false; later writes build the file
    // from nothing.
    if (!f.open(QIODevice::ReadOnly)) return;
    FExisted = true;
    QString text = DecodeText(f.readAll());
    // Every line-break style becomes "\n", so UpdateFile writes the file back with "\n" only.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    FLines = text.split(QLatin1Char('\n'));
    // A final line break would leave an empty last entry. Without this, each save and reload would
    // add one blank line.
    if (!FLines.isEmpty() && FLines.last().isEmpty()) FLines.removeLast();
}

QString TIniFile::DecodeText(const QByteArray& bytes) {
    // A UTF-16 byte-order mark selects little- or big-endian decoding, and a UTF-8 mark is
    // skipped. Anything else is read as UTF-8.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                        : QStringConverter::Utf16BE);
        return dec.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

bool TIniFile::IsSectionLine(const QString& line, QString* name) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) return false;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return false;
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool TIniFile::SplitKeyLine(const QString& line, QString* key, QString* value) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return false;
    const int eq = t.indexOf(QLatin1Char('='));
    // A line without '=' or starting with '=' is not a key line.
    if (eq <= 0) return false;
    *key = t.left(eq).trimmed();
    *value = DecodeValue(t.mid(eq + 1));
    return true;
}

namespace {

bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

bool Enclosed(const QString& v, QChar q) {
    return v.size() >= 2 && v.front() == q && v.back() == q;
}

} // namespace

QString TIniFile::DecodeValue(const QString& raw) {
    const QString v = raw.trimmed();
    // One pair of enclosing quotes is taken off, as the profile routines do.
    if (Enclosed(v, QLatin1Char('\''))) return v.mid(1, v.size() - 2);
    if (!Enclosed(v, QLatin1Char('"'))) return v;
    const QString inner = v.mid(1, v.size() - 2);
    if (!inner.contains(QLatin1Char('\\'))) return inner;
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        // A backslash at the very end of the value is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 >= inner.size()) {
            out += c;
            continue;
        }
        const QChar n = inner[i + 1];
        bool ok = true;
        if (n == QLatin1Char('\\') || n == QLatin1Char('"'))
            out += n;
        else if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('x') && i + 3 < inner.size()) {
            const ushort code = inner.mid(i + 2, 2).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 2;
            }
        } else
            ok = false;
        if (!ok) {
            // "\q" stays "\q". With "\xZZ" the backslash is kept and "xZZ" follows as ordinary
            // text.
            out += c; // any other backslash is an ordinary character
            continue;
        }
        ++i;
    }
    return out;
}

QString TIniFile::EncodeValue(const QString& value) {
    // A plain value is written bare, because DecodeValue returns it unchanged. Leading or trailing
    // spaces, enclosing quotes or control characters force quoting: " a" is written as "\" a\"".
    const bool plain = value == value.trimmed() && !Enclosed(value, QLatin1Char('"')) &&
                       !Enclosed(value, QLatin1Char('\'')) &&
                       std::none_of(value.begin(), value.end(), IsControl);
    if (plain) return value;
    QString out;
    out.reserve(value.size() + 8);
    out += QLatin1Char('"');
    for (QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\r");
        } else if (c == QLatin1Char('\t')) {
            out += QLatin1String("\\t");
        } else if (IsControl(c)) {
            // Other control characters become "\x" and two hex digits, e.g. 0x01 → "\x01", which
            // DecodeValue reads back.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// The first matching section wins; a later section of the same name is never read or written.
int TIniFile::FindSection(const QString& section) const {
    QString name;
    for (int i = 0; i < FLines.size(); ++i)
        if (IsSectionLine(FLines[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TIniFile::FindKey(int sectionLine, const QString& key) const {
    QString name, k, v;
    for (int i = sectionLine + 1; i < FLines.size(); ++i) {
        // The key search stops at the next section header.
        if (IsSectionLine(FLines[i], &name)) return -1;
        if (SplitKeyLine(FLines[i], &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

bool TIniFile::SectionExists(const QString& section) const {
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    const int s = FindSection(section);
    return s >= 0 && FindKey(s, key) >= 0;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const int s = FindSection(section);
    if (s < 0) return def;
    const int k = FindKey(s, key);
    if (k < 0) return def;
    QString name, value;
    SplitKeyLine(FLines[k], &name, &value);
    return value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    // Accepts an optional sign, then a "0x" or "$" hexadecimal prefix: "-$1F" gives -31. Values up
    // to 0xFFFFFFFF pass and are converted to int, so "0xFFFFFFFF" yields -1.
    QString v = ReadString(section, key, QString()).trimmed();
    if (v.isEmpty()) return def;
    bool neg = false;
    if (v.startsWith(QLatin1Char('-')) || v.startsWith(QLatin1Char('+'))) {
        neg = v.startsWith(QLatin1Char('-'));
        v = v.mid(1);
    }
    int base = 10;
    if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        v = v.mid(2);
    } else if (v.startsWith(QLatin1Char('$'))) {
        base = 16;
        v = v.mid(1);
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok, base);
    // A second sign after the first one or after the prefix ("-+5", "0x-5") gives def, as do text
    // and empty digits.
    if (!ok || v.isEmpty() || v.startsWith(QLatin1Char('-')) || v.startsWith(QLatin1Char('+')) ||
        n > qlonglong(0xFFFFFFFFll))
        return def;
    return int(neg ? -n : n);
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    // Any nonzero integer is true. Text such as "true" does not parse and yields def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const QString line = key + QLatin1Char('=') + EncodeValue(value);
    int s = FindSection(section);
    if (s < 0) {
        // A new section goes at the end, after a blank separator line unless the file is empty or
        // already ends with a blank line.
        if (!FLines.isEmpty() && !FLines.last().trimmed().isEmpty()) FLines.append(QString());
        FLines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        FLines.append(line);
        return;
    }
    const int k = FindKey(s, key);
    if (k >= 0) {
        FLines[k] = line;
        return;
    }
    // After the section's last key line, before blank lines that separate sections.
    int insertAt = s + 1;
    QString name, kk, vv;
    for (int i = s + 1; i < FLines.size(); ++i) {
        if (IsSectionLine(FLines[i], &name)) break;
        if (!FLines[i].trimmed().isEmpty()) insertAt = i + 1;
    }
    FLines.insert(insertAt, line);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::UpdateFile(QString* error) {
    // The saved file takes the place of a link instead of writing through it.
    const QFileInfo info(FFileName);
    // If the link cannot be removed, nothing is written.
    if (info.isSymLink() && !QFile::remove(FFileName)) {
        if (error) *error = QStringLiteral("%1 is a link that cannot be replaced").arg(FFileName);
        return false;
    }
    QSaveFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    // A nonzero FPerms is set on the temporary file and again on the committed file; zero keeps
    // the default permissions.
    if (FPerms) f.setPermissions(FPerms);
    QByteArray bytes = FLines.join(QLatin1Char('\n')).toUtf8();
    // Each line ends in "\n"; with no lines the file is written empty.
    if (!FLines.isEmpty()) bytes += "\n";
    f.write(bytes);
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    if (FPerms) QFile::setPermissions(FFileName, FPerms);
    FExisted = true;
    return true;
}
