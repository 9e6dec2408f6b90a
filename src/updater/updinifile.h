#pragma once
// The small INI file of the updater (update.ini). Section and key names match
// without regard to case, as the settings routines of the system that first
// wrote these files did; an existing key is updated where it stands, a new one
// goes to the end of its section, and every other line is kept as it is.

#include <QString>
#include <QStringList>

class TUpdIniFile {
public:
    // Reads the file when it exists (UTF-8, with or without a byte-order mark).
    explicit TUpdIniFile(const QString& fileName);

    bool Exists() const { return FExisted; }
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Writes the file atomically: a crash leaves either the old or the new file.
    bool UpdateFile();

private:
    int FindSection(const QString& section) const;
    int FindKey(int sectionLine, const QString& key) const;

    QString FFileName;
    QStringList FLines;
    bool FExisted = false;
};
