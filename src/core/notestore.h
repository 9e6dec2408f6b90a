#pragma once
// The local note store: the table `notes` in the file orvalet.mdb, one row per
// note. This is the only place that holds SQL. Every value is bound; work on
// several rows runs in one transaction. One connection serves the
// user-interface thread and the workers; calls are serialized.
//
// Every read says whether it read the table completely: a read that failed
// must never be taken for "fewer notes". Every write says whether it was
// stored. The first failure of a run of failed reads, and of failed writes,
// is also handed to the failure handler, so the program can tell the user once.

#include <QDateTime>
#include <QHash>
#include <QRecursiveMutex>
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>
#include <optional>

#include "notetypes.h"
#include "queryresult.h"

struct sqlite3;

// One row of `notes`. Null integers read 0, null texts "".
struct TNoteRow {
    QString id;
    QString mynote;
    int form_x = 0, form_y = 0, form_w = 0, form_h = 0;
    int form_trans = 0;
    int fontcolor = 0;
    int fontsize = 0;
    QString fontname;
    int fontbold = 0;
    int alerttype = 0;
    QString alertvalue1, alertvalue2, alertvalue3;
    int shownote = 0;
    int commited = 0;
    QDateTime ctime;
    int istopmost = 0;
    int bgcolorindex = 0;
    int showaslist = 0;
    int notetype = 0;
    QString filemd5;
    int autoheight = 0;
    int ishiddenmode = 0;
    int hiddenpos = 0;
    int hiddenposx = 0;
    int hiddenposy = 0;
};

// The one conversion between a row and the note as the rest of the program
// passes it around. A row's own columns (commited, ctime, the docked tab)
// have no place in an item; an item made into a row leaves them at their
// defaults, and ShowNote 1 stands for any shown state.
TNoteItem NoteRowToItem(const TNoteRow& row);
TNoteRow NoteItemToRow(const TNoteItem& item);
// The note the tray and the note menu make: what InsertNewNote stores.
TNoteItem NewNoteItem(const QString& id, int left, int top);

// A window's place, look and font as a note window stores them.
struct TWindowState {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool WithPosition = true; // a docked note leaves its normal rectangle alone
    int Trans = 0;
    int FontColor = 0;
    QString FontName;
    int FontSize = 0;
    bool FontBold = false;
};

struct THiddenNote {
    QString Id;
    QString Text;
    QDateTime CTime;
};

// The appearance columns a note command sets together with `commited` 0.
enum class TAppearanceColumn {
    IsTopMost,
    AutoHeight,
    ShowAsList,
    BgColorIndex,
    FontColor,
    FormTrans
};

// What merging a full download from the service did.
struct TMergeOutcome {
    // Every note the service gave as gone, whether or not it was stored here:
    // the windows look whether their row is still there.
    QStringList Removed;
    // Notes new to this installation, stored, in the order the service gave.
    QVector<TNoteItem> NewNotes;
    // Attachments to fetch, in the order they were met.
    QVector<TAudioDLItem> Attachments;
    // The text of a stored note was replaced.
    bool TextChanged = false;
    // Listed by the service while their rows hold changes not yet uploaded:
    // left as they are, the upload comes first and wins.
    QStringList KeptLocal;
};

// Whether a note's attachment file is present (the full download does not
// fetch it again when the stored digest matches too).
using TAttachmentPresent = std::function<bool(const TNoteItem& item)>;

class TNoteStore {
public:
    static const QStringList& Columns(); // the 28 columns, in table order

    TNoteStore() = default;
    ~TNoteStore();
    TNoteStore(const TNoteStore&) = delete;
    TNoteStore& operator=(const TNoteStore&) = delete;

    // Opens the database file, private to its owner. A missing file is
    // created with the table when `create` is set; otherwise opening fails.
    bool Open(const QString& path, bool create = true);
    bool IsOpen() const { return FDb != nullptr; }
    void Close();
    // The store's text for the last failure.
    QString LastError() const;
    // The last failure came from another program holding the file.
    bool LastFailureWasBusy() const { return FLastBusy; }
    // The file can be read but not written (its permissions or its folder's).
    bool IsReadOnly() const;
    // How long a statement waits for another program's lock (milliseconds).
    void SetBusyTimeout(int ms);
    int BusyTimeout() const;

    // Called with the store's message when a read (or a write) fails after
    // the previous one succeeded; further failures stay quiet until one
    // succeeds again. `busy`: another program held the file. It runs on the
    // thread that used the store, possibly inside the store's lock: it may
    // only pass the news on, never use the store.
    enum class TOp { Read, Write };
    using TFailureHandler = std::function<void(TOp op, const QString& reason, bool busy)>;
    void SetFailureHandler(TFailureHandler handler);

    // Brings an older table up to the current columns.
    bool UpgradeNotesTable();
    bool ColumnExists(const QString& column);

    // --- reading: false when the table could not be read completely
    bool ReadVisibleNotes(QVector<TNoteRow>& rows);
    // True with an empty `row` when no note has that id.
    bool ReadNote(const QString& id, std::optional<TNoteRow>& row);
    bool ReadHiddenNotes(QVector<THiddenNote>& notes);
    bool ReadAllTexts(QStringList& texts);
    bool CountOtherNotes(const QString& id, int& count);
    // Rows waiting for upload (text and id present, `commited` 0 or null),
    // optionally only one id; `withNoteType` adds the column `notetype`.
    // The result is not Open when the read failed.
    TQueryResult SelectUploadRows(const QString& onlyId = QString(), bool withNoteType = false);

    // --- writing
    // A new note as the tray and the note menu make it: `mynote` and `commited` stay null.
    bool InsertNewNote(const QString& id, int left, int top, const QDateTime& ctime);
    bool SaveWindowState(const QString& id, const TWindowState& state);
    // Text, place, look, font and colour; `markUncommitted` writes `commited` 0.
    bool SaveNote(const QString& id, const QString& text, const TWindowState& state,
                  int bgColorIndex, bool markUncommitted);
    bool SetRect(const QString& id, int left, int top, int width, int height);
    bool SetAppearance(const QString& id, TAppearanceColumn column, int value);
    bool SetFont(const QString& id, const QString& name, int size, bool bold);
    bool SetEdgeTab(const QString& id, bool hidden, int pos, int x, int y);
    bool SetEdgeTabPos(const QString& id, int x, int y);
    bool SetShowNote(const QString& id, int show);
    bool SetAlert(const QString& id, int type, const QString& v1, const QString& v2,
                  const QString& v3);
    bool DeleteNote(const QString& id);
    bool ClearNoteText(const QString& id);
    // The text of a note being edited, kept while the user types: `commited`
    // 0, nothing else changes.
    bool SaveTypedText(const QString& id, const QString& text);
    bool MarkCommitted(const QStringList& ids);

    // --- the note service
    // Merges a full download in one transaction. A row whose changes are not
    // uploaded yet (`commited` 0 or null) is never overwritten or deleted,
    // nor one whose upload the service took after `since` (UploadStamp()
    // when the download was asked for: its answer may predate that upload),
    // and a note deleted here while the service was out of reach is not
    // brought back. `now` is the creation time of new rows.
    bool MergeDownload(const QVector<TNoteItem>& items, const QDateTime& now,
                       const TAttachmentPresent& attachmentPresent, TMergeOutcome& outcome,
                       quint64 since = ~quint64(0));
    // Grows with every upload the service took (MarkSentCommitted).
    quint64 UploadStamp() const;
    // The refresh of one note before it is edited: a stored, committed row
    // takes the service's values, text included; nothing is inserted or
    // deleted. `updated` says whether the row changed.
    bool RefreshFromService(const TNoteItem& item, bool& updated, quint64 since = ~quint64(0));
    // After the service took an upload: marks committed exactly the sent rows
    // whose stored values are still the ones sent. A change made while the
    // upload ran stays uncommitted and goes with the next upload.
    bool MarkSentCommitted(const TQueryResult& sent, int& marked);
    // Notes deleted here that the service may still list: remembered until a
    // download shows the service no longer does.
    bool RememberDeletion(const QString& id);
    bool PendingDeletions(QStringList& ids);

    // Many writes of this thread as one transaction (the close sequence):
    // the lock is waited for once, and when it cannot be had every write of
    // the batch fails at once instead of waiting again. Other threads wait
    // until the batch ends. Returns whether everything was stored.
    void BeginBatch();
    bool EndBatch();

private:
    class TStatement;
    bool Exec(const char* sql);
    bool Write(const char* sql, const QVariantList& binds);
    bool Run(const char* sql, const QVariantList& binds);
    bool Fail(const QString& what, int rc = 0);
    void Succeeded();
    void ReportFailure(TOp op);
    bool Read(bool ok);
    bool ReadRows(const char* sql, const QVariantList& binds, QVector<TNoteRow>& rows);

    sqlite3* FDb = nullptr;
    QHash<QByteArray, struct sqlite3_stmt*> FStatements; // kept prepared, by text
    mutable QRecursiveMutex FMutex;
    QString FLastError;
    std::atomic<bool> FLastBusy{false};
    int FBusyTimeout = 5000;
    bool FReadOnly = false;
    TFailureHandler FOnFailure;
    std::atomic<bool> FWriteFailing{false};
    std::atomic<bool> FReadFailing{false};
    quint64 FUploadStamp = 0;
    QHash<QString, quint64> FCommittedAt; // note id -> stamp of its last taken upload
    int FBatchDepth = 0;
    bool FBatchOpen = false;
    bool FBatchFailed = false;
};

// A batch for the life of a scope.
class TStoreBatch {
public:
    explicit TStoreBatch(TNoteStore* store) : FStore(store) {
        if (FStore) FStore->BeginBatch();
    }
    ~TStoreBatch() { End(); }
    bool End() {
        if (!FStore) return FOk;
        FOk = FStore->EndBatch();
        FStore = nullptr;
        return FOk;
    }
    TStoreBatch(const TStoreBatch&) = delete;
    TStoreBatch& operator=(const TStoreBatch&) = delete;

private:
    TNoteStore* FStore;
    bool FOk = true;
};
