#pragma once
// Puts downloaded files into the program folder all together or not at all.
// Each file is downloaded to a temporary name beside its target; only when
// every file is there and checked are they renamed into place, the replaced
// files moving to a backup folder first. A failure part-way renames every
// replaced file back, so the program is never left half-updated.

#include <QCryptographicHash>
#include <QList>
#include <QString>
#include <memory>

class QFile;

// A manifest path is safe when it is relative, uses "/" between folders and
// names no ".." or "." part, no empty part, no backslash and no drive.
bool IsSafeRelativePath(const QString& name);
// The file `name` stands for in the program folder; empty when the name is
// not safe or leads out of the folder (through a linked folder, say).
QString TargetPath(const QString& appPath, const QString& name);

// Lower-case hexadecimal digest of a file's bytes; a file that cannot be read
// gives the digest of empty input.
QString FileDigest(const QString& fileName, QCryptographicHash::Algorithm algorithm);
// Whether a file has the digests a manifest gives: the SHA-256 where one is
// given, otherwise the MD5 (as exact text).
bool FileMatchesDigest(const QString& fileName, const QString& md5, const QString& sha256);

class TFileInstaller {
public:
    // Folder the replaced files wait in until the update has succeeded.
    static QString BackupFolderName() { return QStringLiteral("UpdateBackup"); }

    explicit TFileInstaller(const QString& appPath);
    ~TFileInstaller();
    TFileInstaller(const TFileInstaller&) = delete;
    TFileInstaller& operator=(const TFileInstaller&) = delete;

    // Clears what an interrupted earlier run left in the backup folder.
    bool Begin();
    // Creates the temporary file for `name` (and the folders it needs) and
    // returns it open for writing; null with a reason when that fails. A name
    // staged twice gets a fresh file.
    std::unique_ptr<QFile> Stage(const QString& name, QString* error = nullptr);
    // The temporary file of a staged name; empty when it was not staged.
    QString StagedPath(const QString& name) const;
    // Renames every staged file into place. On failure every file is as it was
    // before, `failedName` names the file that could not be placed.
    bool Commit(QString* failedName);
    // Removes every temporary file and the folders made for them.
    void Discard();
    // Names placed by the last successful commit.
    QStringList Installed() const { return FInstalled; }

private:
    struct TStaged {
        QString Name;
        QString Target;
        QString Temp;
    };
    void RemoveCreatedFolders();

    QString FAppPath;
    QList<TStaged> FStaged;
    QStringList FCreatedFolders;
    QStringList FInstalled;
};
