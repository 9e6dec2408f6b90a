#pragma once
// Attachment files of audio and handwritten notes: their digest, where they
// live, and storing a download so that a broken transfer never replaces a
// good file.

#include <QCryptographicHash>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

// MD5 of a file's bytes as 32 lower-case hexadecimal digits; empty when the
// file cannot be read.
QString AttachmentDigest(const QString& fileName);

// Longest note id that may become part of a file name.
constexpr int MaxFileNoteIdLength = 100;

// True when a note id may become part of a file name: ASCII letters, digits
// and "-" only, not empty, at most MaxFileNoteIdLength characters. Ids come
// from the service and must not lead a file anywhere else.
bool IsNoteIdUsableInFileName(const QString& noteId);

// Where the attachment of a note lives: dataPath/audio/<id> for an audio
// note (1), dataPath/handnote/<id>.png for a handwritten one (2). Empty for
// any other type or an id that may not become a file name.
QString AttachmentPath(const QString& dataPath, const QString& noteId, int noteType);

// Receives a download in a temporary file beside the target (give it to
// THttpRequest::Sink once open) and moves it into place only on commit. Until
// then, and whenever the commit is refused, the target stays as it was.
// Written on one thread only; the target's folder must exist.
//
//   TVerifiedFileWriter file(AttachmentPath(DataPath, item.NoteID, item.NoteType));
//   THttpRequest request = BuildAttachmentRequest(settings, credentials, item.NoteID,
//                                                 item.NoteType);
//   request.Sink = &file;
//   if (file.open() && client.Execute(request).Ok()) file.CommitIfDigest(item.VoiceMd5);
class TVerifiedFileWriter : public QIODevice {
    Q_OBJECT
public:
    explicit TVerifiedFileWriter(const QString& targetPath, QObject* parent = nullptr);
    ~TVerifiedFileWriter() override; // discards what was not committed

    // Opens for writing (the only mode offered).
    bool open(OpenMode mode = WriteOnly) override;
    bool isSequential() const override { return true; }

    // Digest of what has been written so far (32 lower-case hexadecimal digits).
    QString Digest() const;
    // Moves the file into place when Digest() equals `expectedDigest` exactly
    // (case counts); otherwise discards it. True when the target was replaced.
    bool CommitIfDigest(const QString& expectedDigest);
    // Moves the file into place without a check.
    bool Commit();
    // Drops the temporary file; the target stays as it was.
    void Discard();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QSaveFile FFile;
    QCryptographicHash FHash{QCryptographicHash::Md5};
};
