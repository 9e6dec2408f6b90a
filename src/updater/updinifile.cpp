/*
 * Keeps update.ini as a list of lines and edits that list in place. The constructor loads and
 * normalises the lines, FindSection and FindKey locate entries by scanning them, ReadString and
 * WriteString go through those two, and UpdateFile writes the list back. Lookups return the first
 * match, so a repeated section or key is never reached.
 */
#include "updinifile.h"

#include <QFile>
#include <QSaveFile>

namespace {

// After trimming, a section line starts with '[' and needs a ']'; text after the first ']' is
// ignored, so "[ Update ] x" names Update.
bool IsSectionLine(const QString& line, QString* name) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) return false;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return false;
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool SplitKeyLine(const QString& line, QString* key, QString* value) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return false;
    const int eq = t.indexOf(QLatin1Char('='));
    // A line with no '=', or with an empty key as in "=x", is not a key.
    if (eq <= 0) return false;
    *key = t.left(eq).trimmed();
    QString v = t.mid(eq + 1).trimmed();
    // One pair of enclosing double quotes is stripped, so "a b" in quotes reads as a b; a lone
    // quote character is kept.
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    *value = v;
    return true;
}

} // namespace

TUpdIniFile::TUpdIniFile(const QString& fileName) : FFileName(fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return;
    FExisted = true;
    QByteArray bytes = f.readAll();
    // A leading UTF-8 byte-order mark is dropped before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    FLines = text.split(QLatin1Char('\n'));
    // A final newline would leave an empty last element; removing it stops UpdateFile, which adds
    // one newline back, from growing the file by a blank line on each save.
    if (!FLines.isEmpty() && FLines.last().isEmpty()) FLines.removeLast();
}

int TUpdIniFile::FindSection(const QString& section) const {
    QString name;
    for (int i = 0; i < FLines.size(); ++i)
        if (IsSectionLine(FLines[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TUpdIniFile::FindKey(int sectionLine, const QString& key) const {
    QString name, k, v;
    // The scan ends at the next section line, so keys of later sections are not matched.
    for (int i = sectionLine + 1; i < FLines.size(); ++i) {
        if (IsSectionLine(FLines[i], &name)) return -1;
        if (SplitKeyLine(FLines[i], &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString TUpdIniFile::ReadString(const QString& section, const QString& key,
                                const QString& def) const {
    const int s = FindSection(section);
    if (s < 0) return def;
    const int k = FindKey(s, key);
    if (k < 0) return def;
    QString name, value;
    SplitKeyLine(FLines[k], &name, &value);
    return value;
}

void TUpdIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const QString line = key + QLatin1Char('=') + value;
    int s = FindSection(section);
    if (s < 0) {
        FLines << QLatin1Char('[') + section + QLatin1Char(']') << line;
        return;
    }
    const int k = FindKey(s, key);
    if (k >= 0) {
        FLines[k] = line;
        return;
    }
    // After the section's last key, before the blank lines that part sections.
    int insertAt = s + 1;
    QString name;
    for (int i = s + 1; i < FLines.size() && !IsSectionLine(FLines[i], &name); ++i)
        if (!FLines[i].trimmed().isEmpty()) insertAt = i + 1;
    FLines.insert(insertAt, line);
}

bool TUpdIniFile::UpdateFile() {
    QSaveFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write((FLines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return f.commit();
}
