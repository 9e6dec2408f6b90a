#pragma once
// The note columns the service keeps, the upload XML the program sends
// (root NoteList) and the download XML it reads (root NOTES).

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>
#include <array>
#include <optional>

enum class TColumnKind { Text, Integer };

// Which upload-field character of `uploadfields` (0-based) guards a column;
// CreationOnly columns are taken when a note is made and never changed later.
constexpr int CreationOnly = -1;

struct TNoteColumn {
    const char* Name; // column in the store and element of the upload XML
    TColumnKind Kind;
    int UploadField;         // index into the uploadfields text, or CreationOnly
    const char* DownloadTag; // element of the download XML
};

constexpr int NoteColumnCount = 20;
extern const std::array<TNoteColumn, NoteColumnCount> NoteColumns;
int NoteColumnIndex(const char* name);

// One NoteItem of an upload. A value that is not there was absent from the
// XML; a null QVariant was an empty element (or an integer that is not one).
struct TUploadedNote {
    QString Id;
    std::array<std::optional<QVariant>, NoteColumnCount> Values;
};

// Reads an upload document. Returns nothing, with a reason, when the text is
// not well-formed, its root is not NoteList, or an item has no usable id.
std::optional<QVector<TUploadedNote>> ParseUploadXml(const QByteArray& xml, QString* error);

// One stored note as the download XML shows it.
struct TNoteRow {
    QString Id;
    bool Deleted = false;
    std::array<QVariant, NoteColumnCount> Values;
};

QByteArray WriteNotesXml(const QVector<TNoteRow>& rows);

// The service information: the push server's address, when there is one to
// name.
QByteArray BasicInfoXml(const QString& pushAddress);

// True for a well-formed document whose root is `ads`.
bool IsAdsDocument(const QByteArray& xml);
QByteArray EmptyAdsXml();

// Longest note id the service keeps (ids made by the programs are 36
// characters).
constexpr int MaxNoteIdLength = 100;
