#pragma once
// An INI file with the profile semantics of the Windows settings routines:
// section and key names match without regard to case, the first of two equal
// keys wins, an existing key is updated where it stands, a new key goes to the
// end of its section and a new section to the end of the file. Comments and
// unknown lines are kept as they are.
//
// Values read back exactly as they were written: a value that blanks, quotes
// or line breaks would change is written in double quotes, with a backslash
// before a quote or backslash and \n, \r, \t or \xNN for control
// characters. So no value can ever end its line and start another key.

#include <QFileDevice>
#include <QString>
#include <QStringList>

class TIniFile {
public:
    // Reads the file when it exists. UTF-8 with or without a byte-order mark
    // and UTF-16 with a byte-order mark are read; files are written in UTF-8.
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return FFileName; }
    bool Exists() const { return FExisted; }

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal, or hexadecimal with a "0x" or "$" prefix; anything else gives def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // An integer other than 0 is true; any other text gives def.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    // Permissions the file gets when saved (default: as the system gives).
    void SetPermissions(QFileDevice::Permissions perms) { FPerms = perms; }

    // Writes the file atomically: a crash leaves either the old or the new file.
    // A symbolic link in its place is replaced by the file; what it points to
    // is never written.
    bool UpdateFile(QString* error = nullptr);

    static QString DecodeText(const QByteArray& bytes);
    // A value as it stands after "key=" in the file, and back.
    static QString EncodeValue(const QString& value);
    static QString DecodeValue(const QString& raw);

private:
    int FindSection(const QString& section) const;
    int FindKey(int sectionLine, const QString& key) const;
    static bool IsSectionLine(const QString& line, QString* name);
    static bool SplitKeyLine(const QString& line, QString* key, QString* value);

    QString FFileName;
    QStringList FLines;
    bool FExisted = false;
    QFileDevice::Permissions FPerms;
};
