/*
 * Replaces files in the program folder with new ones, undoing everything if any step fails. Begin
 * clears the list of installed names and deletes any leftover backup folder. Stage checks a
 * relative name, creates the folders it needs and opens a hidden temporary file next to the
 * target, which the caller writes and can check with StagedPath and FileMatchesDigest. Commit
 * moves each existing target into the backup folder and renames its temporary file into place; on
 * any failure it puts back what it already replaced. Discard, also run by the destructor, deletes
 * the temporary files and the folders Stage created.
 */
#include "fileinstaller.h"

#include "platform/updplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

// Accepts only plain relative names: "lib/a.so" passes, while "lib//a.so" and "a/./b" fail on an
// empty or "." part, and any name containing ".." fails, even "a..b".
bool IsSafeRelativePath(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return false;
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1String(".."))) return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter()) return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".")) return false;
    return true;
}

QString TargetPath(const QString& appPath, const QString& name) {
    if (!IsSafeRelativePath(name)) return QString();
    // The canonical path resolves links and is empty when the program folder does not exist, and
    // then no file gets a target.
    const QString root = QFileInfo(appPath).canonicalFilePath();
    if (root.isEmpty()) return QString();
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + name);
    // The deepest folder that exists already decides where the file lands: a
    // linked folder may lead anywhere.
    QString folder = QFileInfo(target).absolutePath();
    // With root /opt/app and target /opt/app/x/y/f where only /opt/app/x exists, the walk stops at
    // /opt/app/x, whose real location is then checked.
    while (!QFileInfo::exists(folder) && folder.size() > root.size())
        folder = QFileInfo(folder).absolutePath();
    const QString real = QFileInfo(folder).canonicalFilePath();
    // The appended '/' keeps /opt/application from passing as inside /opt/app.
    if (real != root && !real.startsWith(root + QLatin1Char('/'))) return QString();
    return target;
}

QString FileDigest(const QString& fileName, QCryptographicHash::Algorithm algorithm) {
    QCryptographicHash hash(algorithm);
    QFile f(fileName);
    // A file that cannot be opened hashes as empty data.
    if (f.open(QIODevice::ReadOnly)) hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

bool FileMatchesDigest(const QString& fileName, const QString& md5, const QString& sha256) {
    // A given SHA-256 decides alone, compared ignoring case; otherwise the MD5 text must match the
    // lowercase hex that toHex produces.
    if (!sha256.isEmpty())
        return FileDigest(fileName, QCryptographicHash::Sha256)
                   .compare(sha256, Qt::CaseInsensitive) == 0;
    return FileDigest(fileName, QCryptographicHash::Md5) == md5;
}

namespace {

// A new file gets the rights of the file it replaces; a program or script
// that is new to the folder is made runnable.
void GiveRights(const QString& temp, const QString& target) {
    if (QFileInfo::exists(target)) {
        QFile::setPermissions(temp, QFile::permissions(target));
        return;
    }
    QFile f(temp);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray head = f.read(4);
    if (head != QByteArray("\x7f"
                           "ELF",
                           4) &&
        !head.startsWith("#!"))
        return;
    QFileDevice::Permissions p = QFile::permissions(temp);
    // Execute rights go only to the classes that can already read the file.
    if (p & QFileDevice::ReadOwner) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (p & QFileDevice::ReadGroup) p |= QFileDevice::ExeGroup;
    if (p & QFileDevice::ReadOther) p |= QFileDevice::ExeOther;
    QFile::setPermissions(temp, p);
}

} // namespace

TFileInstaller::TFileInstaller(const QString& appPath) : FAppPath(appPath) {}

TFileInstaller::~TFileInstaller() {
    Discard();
}

bool TFileInstaller::Begin() {
    FInstalled.clear();
    // Fails when the leftover backup folder cannot be deleted.
    return UpdPlatform::DeleteFolder(FAppPath + QLatin1Char('/') + BackupFolderName());
}

std::unique_ptr<QFile> TFileInstaller::Stage(const QString& name, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return std::unique_ptr<QFile>();
    };
    const QString target = TargetPath(FAppPath, name);
    if (target.isEmpty()) return fail(QStringLiteral("the path leaves the program folder"));
    if (QFileInfo(target).isDir()) return fail(QStringLiteral("a folder has the file's name"));

    // Make the missing folders, remembering them so that a failure takes them away.
    const QString folder = QFileInfo(target).absolutePath();
    QStringList missing;
    // Walks up to the first folder that exists; prepending puts the shallowest folder first so
    // each mkdir has its parent, while FCreatedFolders gets them deepest first.
    for (QString f = folder; !QFileInfo::exists(f); f = QFileInfo(f).absolutePath())
        missing.prepend(f);
    for (const QString& f : missing) {
        if (!QDir().mkdir(f)) return fail(QStringLiteral("cannot create the folder ") + f);
        FCreatedFolders.prepend(f);
    }

    // Staging a name again drops the earlier temporary file, so each name is staged once.
    for (int i = 0; i < FStaged.size(); ++i)
        if (FStaged[i].Name == name) {
            QFile::remove(FStaged[i].Temp);
            FStaged.removeAt(i);
            break;
        }
    // A hidden name in the target's own folder, so Commit only renames within that folder.
    const QString base = folder + QLatin1String("/.") + QFileInfo(target).fileName() +
                         QLatin1String(".pimo-update-");
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto file = std::make_unique<QFile>(
            base + QString::number(QRandomGenerator::global()->generate(), 16));
        // NewOnly refuses an existing name; up to 8 random names are tried, and a failure that
        // left no file is a real error reported at once.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            FStaged.append({name, target, file->fileName()});
            return file;
        }
        if (!file->exists()) return fail(file->errorString());
    }
    return fail(QStringLiteral("no free temporary name"));
}

QString TFileInstaller::StagedPath(const QString& name) const {
    for (const TStaged& s : FStaged)
        if (s.Name == name) return s.Temp;
    return QString();
}

bool TFileInstaller::Commit(QString* failedName) {
    const QString backupRoot = FAppPath + QLatin1Char('/') + BackupFolderName();
    struct TDone {
        QString Target;
        QString Backup; // empty when the file was new
    };
    QList<TDone> done;
    bool ok = true;
    for (const TStaged& s : std::as_const(FStaged)) {
        GiveRights(s.Temp, s.Target);
        QString backup;
        // A link whose destination is gone reports exists() false but still occupies the name and
        // must be moved aside.
        if (QFileInfo(s.Target).exists() || QFileInfo(s.Target).isSymLink()) {
            backup = backupRoot + QLatin1Char('/') + s.Name;
            if (!QDir().mkpath(QFileInfo(backup).absolutePath()) ||
                !QFile::rename(s.Target, backup)) {
                ok = false;
            }
        }
        if (ok && !QFile::rename(s.Temp, s.Target)) {
            if (!backup.isEmpty()) QFile::rename(backup, s.Target);
            ok = false;
        }
        if (!ok) {
            if (failedName) *failedName = s.Name;
            break;
        }
        done.append({s.Target, backup});
    }

    if (!ok) {
        bool restored = true;
        // Undoes the replaced files last to first, each target removed and its backup renamed
        // back.
        for (int i = done.size() - 1; i >= 0; --i) {
            QFile::remove(done[i].Target);
            if (!done[i].Backup.isEmpty() && !QFile::rename(done[i].Backup, done[i].Target))
                restored = false;
        }
        // What could not be put back stays in the backup folder, the only copy.
        if (restored) QDir(backupRoot).removeRecursively();
        Discard();
        return false;
    }
    FInstalled.clear();
    for (const TStaged& s : std::as_const(FStaged))
        FInstalled << s.Name;
    FStaged.clear();
    FCreatedFolders.clear();
    // Runs only after every file is in place, so the backups are no longer needed.
    UpdPlatform::DeleteFolder(backupRoot);
    return true;
}

void TFileInstaller::Discard() {
    for (const TStaged& s : std::as_const(FStaged))
        QFile::remove(s.Temp);
    FStaged.clear();
    // After a successful Commit both lists are empty, so the destructor's Discard removes nothing.
    RemoveCreatedFolders();
}

void TFileInstaller::RemoveCreatedFolders() {
    // Deepest first; a folder that holds something else by now stays.
    for (const QString& f : std::as_const(FCreatedFolders))
        QDir().rmdir(f);
    FCreatedFolders.clear();
}
