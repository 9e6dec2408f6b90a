/*
 * Hashes attachment files, maps a note id and type to the attachment's path, and streams downloads
 * through TVerifiedFileWriter. That writer is a write-only QIODevice that passes each chunk to a
 * QSaveFile and to an MD5 hash. The caller opens it, lets the transfer write, and then commits
 * only when the running digest matches the expected one. The destructor discards anything left
 * uncommitted.
 */
#include "attachments.h"

#include <QDir>
#include <QFile>

QString AttachmentDigest(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData reads the file to its end and fails on a read error, so a partly read file yields an
    // empty string, not a wrong digest.
    if (!hash.addData(&f)) return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool IsNoteIdUsableInFileName(const QString& noteId) {
    if (noteId.isEmpty() || noteId.size() > MaxFileNoteIdLength) return false;
    for (QChar c : noteId) {
        // Checked per UTF-16 unit: any non-ASCII character, '.', '/' or '\' fails, so an id cannot
        // reach outside the attachment folders.
        const ushort u = c.unicode();
        const bool ok =
            (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-';
        if (!ok) return false;
    }
    return true;
}

QString AttachmentPath(const QString& dataPath, const QString& noteId, int noteType) {
    if (!IsNoteIdUsableInFileName(noteId)) return QString();
    const QDir data(dataPath);
    // With dataPath "/d" and id "ab-1", type 1 gives /d/audio/ab-1 and type 2 gives
    // /d/handnote/ab-1.png.
    if (noteType == 1) return data.filePath(QStringLiteral("audio/") + noteId);
    if (noteType == 2) return data.filePath(QStringLiteral("handnote/") + noteId + ".png");
    return QString();
}

TVerifiedFileWriter::TVerifiedFileWriter(const QString& targetPath, QObject* parent)
    : QIODevice(parent), FFile(targetPath) {
    // Only a rename makes the download visible; never write the target directly.
    FFile.setDirectWriteFallback(false);
}

TVerifiedFileWriter::~TVerifiedFileWriter() {
    Discard();
}

bool TVerifiedFileWriter::open(OpenMode mode) {
    if (isOpen() || (mode & ReadOnly) || !(mode & WriteOnly)) return false;
    // Digest() covers only what was written since this open.
    FHash.reset();
    if (!FFile.open(QIODevice::WriteOnly)) {
        setErrorString(FFile.errorString());
        return false;
    }
    return QIODevice::open(WriteOnly);
}

QString TVerifiedFileWriter::Digest() const {
    return QString::fromLatin1(FHash.result().toHex());
}

bool TVerifiedFileWriter::CommitIfDigest(const QString& expectedDigest) {
    if (!isOpen() || Digest() != expectedDigest) {
        Discard();
        return false;
    }
    return Commit();
}

bool TVerifiedFileWriter::Commit() {
    if (!isOpen()) return false;
    const bool ok = FFile.commit();
    if (!ok) setErrorString(FFile.errorString());
    // The device closes whether or not the commit worked, so the destructor's Discard finds
    // nothing left to drop.
    QIODevice::close();
    return ok;
}

void TVerifiedFileWriter::Discard() {
    if (FFile.isOpen()) FFile.cancelWriting();
    // QSaveFile removes its temporary file when it closes without a commit.
    if (FFile.isOpen()) FFile.commit();
    if (isOpen()) QIODevice::close();
}

qint64 TVerifiedFileWriter::readData(char*, qint64) {
    return -1;
}

qint64 TVerifiedFileWriter::writeData(const char* data, qint64 size) {
    const qint64 n = FFile.write(data, size);
    if (n < 0) {
        setErrorString(FFile.errorString());
        return -1;
    }
    // Only the n bytes the file accepted are hashed, so the digest describes what actually went
    // into the file.
    FHash.addData(QByteArrayView(data, n));
    return n;
}
