#pragma once
// The version manifest (filever.xml and the server's copy), its reader and the
// rule by which the local and the server manifest give the files to update.

#include <QByteArray>
#include <QList>
#include <QString>

struct TFileItem {
    QString srcFileName; // relative path below the program folder, "/" between folders
    QString dstFileName; // carried in the format, not used
    QString FileVersion; // compared only for equality
    QString FileSize;    // shown only
    bool SlientUpdate = false;
    bool AutoRun = false; // started after a successful update
    QString MD5Value;     // 32 lower-case hexadecimal digits
    QString SHA256Value;  // optional; checked instead of the MD5 where present
};

using TFileData = QList<TFileItem>;

struct TFileVersionData {
    qint32 FileCount = 0;
    qint32 Version = 0;
    TFileData FileData;
    bool SilentUpdate = false;
    bool NecessaryUpdate = false;
};

// A manifest naming more files than this is refused rather than allocated.
constexpr qint32 kMaxManifestFiles = 100000;

// Fills `data` (which starts empty) from a manifest. False when the document is
// not well-formed XML or its root has no usable FileCount; `data` is then
// unspecified. Entries beyond FileCount are dropped; missing ones stay empty.
bool ReadVersionFile(const QString& fileName, TFileVersionData& data);
bool ReadVersionData(const QByteArray& xml, TFileVersionData& data);
void ClearVersionData(TFileVersionData& data);

// Name of the downloaded server manifest in the temporary folder, derived from
// UpdateRoot.
QString ServerVerFileName(const QString& updateRoot);

// One file to update as the window lists it.
struct TUpdateRow {
    QString Name;
    QString LocalVersion;
    QString NewVersion;
    QString FileSize;
    QString MD5Value;
    QString SHA256Value;
};

enum class TUpdateDecision {
    Skip,     // the server package is older than the installed one, or skipped
    UpToDate, // nothing differs
    Update,   // `rows` lists the files
};

TUpdateDecision DecideUpdate(const TFileVersionData& local, const TFileVersionData& server,
                             const QString& ignoreVersion, QList<TUpdateRow>* rows);
