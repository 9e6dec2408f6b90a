/*
 * Keeps the notes in an SQLite file: one `notes` row per note, plus a `pending_deletions` table of
 * deletions the service has not yet been told about. A mutex guards the connection, the cache of
 * prepared statements and the failure state. Open creates or checks the file and its schema and
 * decides whether it can be written; UpgradeNotesTable adds the columns that older files lack.
 * Reads go through ReadRows or their own statements and finish in Read. Writes go through Write
 * and Run, and BeginBatch and EndBatch keep the mutex and one transaction across a series of
 * writes. MarkSentCommitted records an upload stamp per note in FCommittedAt, and MergeDownload
 * and RefreshFromService compare it with the stamp of the service's answer.
 */
#include "notestore.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <sqlite3.h>

namespace {

// ctime is stored as text in this format. Bind writes QDateTime values this way, and ReadRows and
// ReadHiddenNotes parse it back; text in any other form reads as an invalid QDateTime.
const char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

// Two statements in one text, which works only because Open runs it through sqlite3_exec. Its
// columns must agree with kAllColumns and with the steps of UpgradeNotesTable.
const char kCreateTable[] = "CREATE TABLE notes ("
                            " id TEXT, mynote TEXT,"
                            " form_x INTEGER, form_y INTEGER, form_w INTEGER, form_h INTEGER,"
                            " form_trans INTEGER, fontcolor INTEGER, fontsize INTEGER,"
                            " fontname TEXT, fontbold INTEGER, alerttype INTEGER,"
                            " alertvalue1 TEXT, alertvalue2 TEXT, alertvalue3 TEXT,"
                            " shownote INTEGER, commited INTEGER, ctime TEXT,"
                            " istopmost INTEGER DEFAULT 0, bgcolorindex INTEGER DEFAULT 0,"
                            " showaslist INTEGER DEFAULT 0, notetype INTEGER DEFAULT 0,"
                            " filemd5 VARCHAR(50), autoheight INTEGER DEFAULT 0,"
                            " ishiddenmode INTEGER DEFAULT 0, hiddenpos INTEGER DEFAULT 0,"
                            " hiddenposx INTEGER DEFAULT 0, hiddenposy INTEGER DEFAULT 0);"
                            "CREATE INDEX notes_id ON notes(id);";

// IF NOT EXISTS lets Open run this on every writable open. The primary key makes
// RememberDeletion's INSERT OR IGNORE skip an id that is already there.
const char kCreatePendingDeletions[] =
    "CREATE TABLE IF NOT EXISTS pending_deletions (id TEXT PRIMARY KEY)";

// The columns the service sets on a stored note (the text aside): the
// window's place and size, topmost, auto height, the local visibility,
// `commited` and `ctime` stay as they are.
const char kServiceColumnsSet[] =
    "notetype = ?, fontcolor = ?, fontsize = ?, fontbold = ?, fontname = ?, form_trans = ?,"
    " alerttype = ?, alertvalue1 = ?, alertvalue2 = ?, alertvalue3 = ?, showaslist = ?,"
    " bgcolorindex = ?, filemd5 = ?";

// The values come in exactly the order of the placeholders in kServiceColumnsSet, and of the
// matching columns in MergeDownload's INSERT; all three must be changed together.
QVariantList ServiceColumnValues(const TNoteItem& i) {
    return {i.NoteType,   i.FontColor,  i.FontSize,    i.FontBold,    i.FontName,
            i.FmTrans,    i.AlertType,  i.AlertValue1, i.AlertValue2, i.AlertValue3,
            i.ShowAsList, i.BGColorIdx, i.VoiceMd5};
}

// 28 names in table order. Columns() splits this text at ", " to get the list of allowed names,
// and ReadRows reads the result by position in this same order.
const char kAllColumns[] =
    "id, mynote, form_x, form_y, form_w, form_h, form_trans, fontcolor, fontsize, fontname,"
    " fontbold, alerttype, alertvalue1, alertvalue2, alertvalue3, shownote, commited, ctime,"
    " istopmost, bgcolorindex, showaslist, notetype, filemd5, autoheight, ishiddenmode,"
    " hiddenpos, hiddenposx, hiddenposy";

// Each statement also sets commited = 0, so after any of these changes the note is picked up again
// by SelectUploadRows.
const char* AppearanceColumnSql(TAppearanceColumn c) {
    switch (c) {
    case TAppearanceColumn::IsTopMost:
        return "UPDATE notes SET istopmost = ?, commited = 0 WHERE id = ?";
    case TAppearanceColumn::AutoHeight:
        return "UPDATE notes SET autoheight = ?, commited = 0 WHERE id = ?";
    case TAppearanceColumn::ShowAsList:
        return "UPDATE notes SET showaslist = ?, commited = 0 WHERE id = ?";
    case TAppearanceColumn::BgColorIndex:
        return "UPDATE notes SET bgcolorindex = ?, commited = 0 WHERE id = ?";
    case TAppearanceColumn::FontColor:
        return "UPDATE notes SET fontcolor = ?, commited = 0 WHERE id = ?";
    case TAppearanceColumn::FormTrans:
        return "UPDATE notes SET form_trans = ?, commited = 0 WHERE id = ?";
    }
    return nullptr;
}

// Open turns on extended result codes, so the low byte is masked off first. An extended code such
// as SQLITE_BUSY_SNAPSHOT reduces to SQLITE_BUSY and still counts as busy.
bool IsBusy(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Notes are private: the store and its log files are for their owner only,
// whatever the umask. Permissions are only ever taken away, never added.
void KeepPrivate(const QString& path) {
    // QFile::permissions gives no bits for a file that does not exist, so a log file that has not
    // been created yet is skipped.
    const QFileDevice::Permissions p = QFile::permissions(path);
    if (!p) return;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Example: rw-r--r-- becomes rw-------. An owner-only file is not written to at all, and the
    // owner's own bits are never changed.
    if (p & others) QFile::setPermissions(path, p & ~others);
}

} // namespace

// A prepared statement with bound values; finalized when it goes out of scope.
class TNoteStore::TStatement {
public:
    // The unshared form: the statement is finalized when the object ends. FRc keeps the prepare
    // result, so Ok() is false for SQL that does not compile, and ColumnExists relies on that.
    TStatement(sqlite3* db, const char* sql) {
        FRc = sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr);
    }
    // A statement the store keeps prepared: repeated work (a download's
    // merge, the states saved at exit) prepares each text once. It goes back
    // to the store, reset, when this object ends.
    TStatement(TNoteStore* store, const char* sql) : FStore(store), FSql(sql) {
        // take() removes the statement from the cache, so two live objects with the same text
        // never share one handle. A miss prepares the statement with SQLITE_PREPARE_PERSISTENT.
        FStmt = store->FStatements.take(FSql);
        if (!FStmt)
            FRc =
                sqlite3_prepare_v3(store->FDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &FStmt, nullptr);
    }
    ~TStatement() {
        // A statement goes back to the cache only when its last result was good and no other
        // object has already returned one for the same text. A statement after an error, or a
        // second copy, is finalized instead. Reset and clear_bindings mean the next user starts
        // with no row and no bound values.
        if (FStore && FStmt && Ok() && !FStore->FStatements.contains(FSql)) {
            sqlite3_reset(FStmt);
            sqlite3_clear_bindings(FStmt);
            FStore->FStatements.insert(FSql, FStmt);
            return;
        }
        sqlite3_finalize(FStmt);
    }
    // SQLITE_ROW and SQLITE_DONE also count as good, so Ok() stays true after a finished step and
    // the statement can still be cached.
    bool Ok() const { return FRc == SQLITE_OK || FRc == SQLITE_ROW || FRc == SQLITE_DONE; }

    // Placeholders are numbered from 1. Binding stops at the first failure, and that code stays in
    // FRc so that Step returns false. Int, Bool and LongLong are bound as 64-bit integers,
    // QDateTime as kTimeFormat text, a null variant as NULL, and anything else as its string form.
    void Bind(const QVariantList& values) {
        for (int i = 0; i < values.size() && Ok(); ++i) {
            const QVariant& v = values[i];
            const int n = i + 1;
            if (v.isNull())
                FRc = sqlite3_bind_null(FStmt, n);
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Bool ||
                     v.typeId() == QMetaType::LongLong)
                FRc = sqlite3_bind_int64(FStmt, n, v.toLongLong());
            else if (v.typeId() == QMetaType::QDateTime)
                FRc = BindText(n, v.toDateTime().toString(QLatin1String(kTimeFormat)));
            else
                FRc = BindText(n, v.toString());
        }
    }
    // Returns true while a row is available.
    bool Step() {
        // After a failed prepare or bind nothing is stepped, so the earlier code stays in Rc() for
        // Fail to report.
        if (!FStmt || !Ok()) return false;
        FRc = sqlite3_step(FStmt);
        return FRc == SQLITE_ROW;
    }
    bool Done() const { return FRc == SQLITE_DONE; }
    int Rc() const { return FRc; }
    sqlite3_stmt* Handle() const { return FStmt; }

    int Int(int col) const { return sqlite3_column_int(FStmt, col); }
    // sqlite3_column_bytes16 counts bytes, so halving it gives UTF-16 code units. A NULL column
    // gives a null QString.
    QString Text(int col) const {
        const auto* t = reinterpret_cast<const char16_t*>(sqlite3_column_text16(FStmt, col));
        if (!t) return QString();
        return QString::fromUtf16(t, sqlite3_column_bytes16(FStmt, col) / 2);
    }
    // The type follows the value the row holds, not the declared column type. MarkSentCommitted
    // binds these values back with IS, so they must come back as the same storage type they were
    // read as.
    QVariant Value(int col) const {
        switch (sqlite3_column_type(FStmt, col)) {
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_INTEGER:
            return QVariant(sqlite3_column_int(FStmt, col));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(FStmt, col));
        default:
            return QVariant(Text(col));
        }
    }

private:
    int BindText(int n, const QString& s) {
        // SQLITE_TRANSIENT makes SQLite copy the text, because Bind passes a temporary QString
        // that is gone before the statement steps.
        return sqlite3_bind_text16(FStmt, n, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
    }
    TNoteStore* FStore = nullptr;
    QByteArray FSql;
    sqlite3_stmt* FStmt = nullptr;
    int FRc = SQLITE_OK;
};

// commited, ctime and the four edge-tab columns are not carried into the item.
TNoteItem NoteRowToItem(const TNoteRow& r) {
    TNoteItem i;
    i.NoteID = r.id;
    i.NNote = r.mynote;
    i.NoteType = r.notetype;
    i.FmTrans = r.form_trans;
    i.FmX = r.form_x;
    i.FmY = r.form_y;
    i.FmW = r.form_w;
    i.FmH = r.form_h;
    i.FontColor = r.fontcolor;
    i.FontSize = r.fontsize;
    i.FontName = r.fontname;
    i.FontBold = r.fontbold;
    i.BGColorIdx = r.bgcolorindex;
    i.ShowNote = r.shownote;
    i.AlertType = r.alerttype;
    i.AlertValue1 = r.alertvalue1;
    i.AlertValue2 = r.alertvalue2;
    i.AlertValue3 = r.alertvalue3;
    i.IsTopMost = r.istopmost;
    i.AutoHeight = r.autoheight;
    i.ShowAsList = r.showaslist;
    i.VoiceMd5 = r.filemd5;
    return i;
}

TNoteRow NoteItemToRow(const TNoteItem& i) {
    TNoteRow r;
    r.id = i.NoteID;
    r.mynote = i.NNote;
    r.notetype = i.NoteType;
    r.form_trans = i.FmTrans;
    r.form_x = i.FmX;
    r.form_y = i.FmY;
    r.form_w = i.FmW;
    r.form_h = i.FmH;
    r.fontcolor = i.FontColor;
    r.fontsize = i.FontSize;
    r.fontname = i.FontName;
    r.fontbold = i.FontBold;
    r.bgcolorindex = i.BGColorIdx;
    // shownote is stored only as 0 or 1. Any other non-zero ShowNote, for example 2, becomes 1,
    // which is the value ReadVisibleNotes selects.
    r.shownote = i.ShowNote == 0 ? 0 : 1;
    r.alerttype = i.AlertType;
    r.alertvalue1 = i.AlertValue1;
    r.alertvalue2 = i.AlertValue2;
    r.alertvalue3 = i.AlertValue3;
    r.istopmost = i.IsTopMost;
    r.autoheight = i.AutoHeight;
    r.showaslist = i.ShowAsList;
    r.filemd5 = i.VoiceMd5;
    return r;
}

// The size, transparency and font that InsertNewNote writes for a new note placed at (left, top).
TNoteItem NewNoteItem(const QString& id, int left, int top) {
    TNoteItem i;
    i.NoteID = id;
    i.FmX = left;
    i.FmY = top;
    i.FmW = 220;
    i.FmH = 100;
    i.FmTrans = 160;
    i.FontName = QStringLiteral("Tahoma");
    i.FontSize = 9;
    i.ShowNote = 1;
    // The row asks for arabic numbering; the window shows what the row holds.
    i.ShowAsList = 2;
    return i;
}

const QStringList& TNoteStore::Columns() {
    // Built once, on first use, and shared by ColumnExists and MarkSentCommitted as the list of
    // names that may be put into SQL text.
    static const QStringList cols = QString::fromLatin1(kAllColumns).split(QLatin1String(", "));
    return cols;
}

TNoteStore::~TNoteStore() {
    Close();
}

void TNoteStore::Close() {
    QMutexLocker l(&FMutex);
    // Cached statements are finalized before the connection is closed; otherwise sqlite3_close_v2
    // would keep the connection alive until they were gone. Open calls Close first, so reopening
    // drops every cached statement.
    for (sqlite3_stmt* st : std::as_const(FStatements))
        sqlite3_finalize(st);
    FStatements.clear();
    if (FDb) sqlite3_close_v2(FDb);
    FDb = nullptr;
}

QString TNoteStore::LastError() const {
    QMutexLocker l(&FMutex);
    return FLastError;
}

// Always returns false, so callers can write return Fail(...). Without an explicit rc, the
// connection's last extended code decides FLastBusy; without a connection, FLastBusy is false.
bool TNoteStore::Fail(const QString& what, int rc) {
    FLastError = what;
    if (FDb) FLastError += QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(FDb));
    FLastBusy = IsBusy(rc ? rc : (FDb ? sqlite3_extended_errcode(FDb) : 0));
    return false;
}

// sqlite3_exec runs every statement in the text in turn, which kCreateTable and the last upgrade
// step rely on. SQLite allocates the error message, and it is freed here.
bool TNoteStore::Exec(const char* sql) {
    char* msg = nullptr;
    const int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        FLastError = QString::fromUtf8(msg ? msg : "SQL error");
        FLastBusy = IsBusy(rc);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

bool TNoteStore::IsReadOnly() const {
    QMutexLocker l(&FMutex);
    return FReadOnly;
}

void TNoteStore::SetBusyTimeout(int ms) {
    QMutexLocker l(&FMutex);
    FBusyTimeout = ms;
    // The value is stored as well as applied, so a connection opened later gets the same wait.
    if (FDb) sqlite3_busy_timeout(FDb, ms);
}

int TNoteStore::BusyTimeout() const {
    QMutexLocker l(&FMutex);
    return FBusyTimeout;
}

// ReportFailure copies the handler under the mutex before calling it, so a replacement takes
// effect from the next report.
void TNoteStore::SetFailureHandler(TFailureHandler handler) {
    QMutexLocker l(&FMutex);
    FOnFailure = std::move(handler);
}

// The end of every read: a failure is passed on once per run of failures.
bool TNoteStore::Read(bool ok) {
    // Any good read clears FReadFailing, so the next failed read is reported again.
    if (ok)
        FReadFailing = false;
    else
        ReportFailure(TOp::Read);
    return ok;
}

bool TNoteStore::Open(const QString& path, bool create) {
    QMutexLocker l(&FMutex);
    // Each call starts from a closed store with the flags cleared; a failure leaves the store
    // closed with FLastError set.
    Close();
    FLastBusy = false;
    FReadOnly = false;
    const bool existed = QFileInfo::exists(path);
    // Without create, a missing file is an error. The open below has no SQLITE_OPEN_CREATE flag
    // either, so the file must exist by the time it runs.
    if (!existed && !create) {
        FLastError = QStringLiteral("Could not find file '%1'.").arg(path);
        return false;
    }
    if (!existed) {
        // Created empty and private before the database library sees it; its
        // log files take the same permissions.
        QFile f(path);
        // NewOnly fails if the file has appeared in the meantime, rather than truncating it.
        // kOwnerOnly gives the file its mode at creation.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
            FLastError = QStringLiteral("Could not create the note database '%1': %2")
                             .arg(path, f.errorString());
            return false;
        }
    }
    // The empty suffix is the database itself. Log files from an earlier run are also narrowed to
    // their owner before the library opens them.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        KeepPrivate(path + QLatin1String(suffix));
    // FULLMUTEX opens the connection in serialized mode, so worker threads and the windows can use
    // it from different threads.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &FDb, flags, nullptr) != SQLITE_OK) {
        Fail(QStringLiteral("Could not open the note database '%1'").arg(path));
        Close();
        return false;
    }
    sqlite3_busy_timeout(FDb, FBusyTimeout);
    // Extended codes are what IsBusy and the read-only check below reduce to their low byte.
    sqlite3_extended_result_codes(FDb, 1);
    bool hasTable = false;
    {
        // Reading the schema proves the file is a database at all. The
        // statement must be finished before the journal mode can change.
        TStatement probe(FDb, "SELECT count(*) FROM sqlite_master"
                              " WHERE type = 'table' AND name = 'notes'");
        // A file that is not a database fails here, when the probe is prepared or first stepped,
        // and Open fails instead of creating a table in it.
        if (!probe.Ok() || !probe.Step()) {
            Fail(QStringLiteral("The note database '%1' cannot be read").arg(path), probe.Rc());
            Close();
            return false;
        }
        hasTable = probe.Int(0) > 0;
    }
    // A write-ahead log lets workers write while the windows read.
    Exec("PRAGMA journal_mode=WAL");
    // Whether this file can be written at all; another program's lock is no
    // reason to call it read-only.
    if (sqlite3_db_readonly(FDb, "main") == 1) {
        FReadOnly = true;
    } else if (!Exec("BEGIN IMMEDIATE")) {
        // Only a refusal to write counts as read-only. A busy or locked file, meaning another
        // writer, leaves FReadOnly false, and so does any code that is not listed here.
        const int rc = sqlite3_extended_errcode(FDb);
        FReadOnly =
            !IsBusy(rc) && ((rc & 0xFF) == SQLITE_READONLY || (rc & 0xFF) == SQLITE_CANTOPEN ||
                            (rc & 0xFF) == SQLITE_PERM || (rc & 0xFF) == SQLITE_IOERR);
    } else {
        // The transaction only tested whether the write lock could be taken; nothing was written,
        // so it is rolled back.
        Exec("ROLLBACK");
    }
    // A read-only file that has no table cannot get one, so Open fails for it. The id index is
    // created together with the table.
    if (!hasTable && !Exec(kCreateTable)) {
        const QString reason = FLastError;
        FLastError =
            QStringLiteral("Could not create the notes table in '%1': %2").arg(path, reason);
        Close();
        return false;
    }
    // Our own table beside `notes`: deletions the service has yet to hear of.
    // A file that cannot be written simply has none.
    if (!FReadOnly) Exec(kCreatePendingDeletions);
    return true;
}

// A name outside Columns() gives false even if the table has that column. Otherwise preparing the
// select succeeds only when the column exists, so nothing has to be stepped.
bool TNoteStore::ColumnExists(const QString& column) {
    QMutexLocker l(&FMutex);
    if (!FDb) return false;
    // Column names come from our own fixed list; they are checked before use.
    if (!Columns().contains(column)) return false;
    const QByteArray sql = "SELECT " + column.toLatin1() + " FROM notes LIMIT 1";
    TStatement st(FDb, sql.constData());
    return st.Ok();
}

bool TNoteStore::UpgradeNotesTable() {
    QMutexLocker l(&FMutex);
    if (!FDb) return Fail(QStringLiteral("The note database is not open"));
    struct Step {
        const char* probe;
        const char* add;
        const char* thenSql;
    };
    // Each step names the first column it adds, and the whole step is skipped when that column is
    // present; the last step's four columns therefore count as present together. thenSql writes 0
    // into every existing row.
    static const Step steps[] = {
        {"istopmost", "ALTER TABLE notes ADD COLUMN istopmost INTEGER DEFAULT 0",
         "UPDATE notes SET istopmost = 0"},
        {"bgcolorindex", "ALTER TABLE notes ADD COLUMN bgcolorindex INTEGER DEFAULT 0",
         "UPDATE notes SET bgcolorindex = 0"},
        {"showaslist", "ALTER TABLE notes ADD COLUMN showaslist INTEGER DEFAULT 0",
         "UPDATE notes SET showaslist = 0"},
        {"notetype", "ALTER TABLE notes ADD COLUMN notetype INTEGER DEFAULT 0",
         "UPDATE notes SET notetype = 0"},
        {"filemd5", "ALTER TABLE notes ADD COLUMN filemd5 VARCHAR(50)", nullptr},
        {"autoheight", "ALTER TABLE notes ADD COLUMN autoheight INTEGER DEFAULT 0", nullptr},
        {"ishiddenmode",
         "ALTER TABLE notes ADD COLUMN ishiddenmode INTEGER DEFAULT 0;"
         "ALTER TABLE notes ADD COLUMN hiddenpos INTEGER DEFAULT 0;"
         "ALTER TABLE notes ADD COLUMN hiddenposx INTEGER DEFAULT 0;"
         "ALTER TABLE notes ADD COLUMN hiddenposy INTEGER DEFAULT 0",
         nullptr},
    };
    // Each step has its own transaction and commit. A failure keeps the steps already done, and
    // the next call starts again at the step that failed.
    for (const Step& s : steps) {
        if (ColumnExists(QLatin1String(s.probe))) continue;
        if (!Exec("BEGIN IMMEDIATE")) return false;
        if (!Exec(s.add) || (s.thenSql && !Exec(s.thenSql))) {
            // The reason is saved before ROLLBACK, because a failing ROLLBACK would overwrite
            // FLastError.
            const QString reason = FLastError;
            Exec("ROLLBACK");
            FLastError = QStringLiteral("Could not upgrade the notes table (%1): %2")
                             .arg(QLatin1String(s.probe), reason);
            return false;
        }
        if (!Exec("COMMIT")) return false;
    }
    return true;
}

// Each caller here holds the mutex. where is fixed text from this file, and values only come in
// through binds. The statement is kept per where text, so the ReadNote-style lookups of a merge
// prepare it once. A NULL integer reads as 0, and a NULL text as a null QString.
bool TNoteStore::ReadRows(const char* where, const QVariantList& binds, QVector<TNoteRow>& rows) {
    rows.clear();
    if (!FDb) return Fail(QStringLiteral("The note database is not open"));
    const QByteArray sql = QByteArray("SELECT ") + kAllColumns + " FROM notes " + where;
    TStatement st(this, sql.constData());
    st.Bind(binds);
    while (st.Step()) {
        TNoteRow r;
        int c = 0;
        r.id = st.Text(c++);
        r.mynote = st.Text(c++);
        r.form_x = st.Int(c++);
        r.form_y = st.Int(c++);
        r.form_w = st.Int(c++);
        r.form_h = st.Int(c++);
        r.form_trans = st.Int(c++);
        r.fontcolor = st.Int(c++);
        r.fontsize = st.Int(c++);
        r.fontname = st.Text(c++);
        r.fontbold = st.Int(c++);
        r.alerttype = st.Int(c++);
        r.alertvalue1 = st.Text(c++);
        r.alertvalue2 = st.Text(c++);
        r.alertvalue3 = st.Text(c++);
        r.shownote = st.Int(c++);
        r.commited = st.Int(c++);
        r.ctime = QDateTime::fromString(st.Text(c++), QLatin1String(kTimeFormat));
        r.istopmost = st.Int(c++);
        r.bgcolorindex = st.Int(c++);
        r.showaslist = st.Int(c++);
        r.notetype = st.Int(c++);
        r.filemd5 = st.Text(c++);
        r.autoheight = st.Int(c++);
        r.ishiddenmode = st.Int(c++);
        r.hiddenpos = st.Int(c++);
        r.hiddenposx = st.Int(c++);
        r.hiddenposy = st.Int(c++);
        rows.append(r);
    }
    // A loop that ends on anything but SQLITE_DONE has lost rows. rows may still be partly filled,
    // but the call reports failure.
    if (!st.Done()) return Fail(QStringLiteral("Could not read the notes"), st.Rc());
    return true;
}

bool TNoteStore::ReadVisibleNotes(QVector<TNoteRow>& rows) {
    QMutexLocker l(&FMutex);
    // Selects only rows whose shownote is exactly 1, in the order they were inserted.
    return Read(ReadRows("WHERE shownote = 1 ORDER BY rowid", {}, rows));
}

bool TNoteStore::ReadNote(const QString& id, std::optional<TNoteRow>& row) {
    QMutexLocker l(&FMutex);
    row.reset();
    QVector<TNoteRow> rows;
    // When ids are duplicated, the earliest row wins. No row at all is still a successful read,
    // with row left empty.
    if (!Read(ReadRows("WHERE id = ? ORDER BY rowid LIMIT 1", {id}, rows))) return false;
    if (!rows.isEmpty()) row = rows.first();
    return true;
}

bool TNoteStore::ReadHiddenNotes(QVector<THiddenNote>& notes) {
    QMutexLocker l(&FMutex);
    notes.clear();
    if (!FDb) return Read(Fail(QStringLiteral("The note database is not open")));
    TStatement st(FDb, "SELECT mynote, ctime, id FROM notes WHERE shownote = 0 ORDER BY rowid");
    while (st.Step())
        notes.append({st.Text(2), st.Text(0),
                      QDateTime::fromString(st.Text(1), QLatin1String(kTimeFormat))});
    if (!st.Done()) return Read(Fail(QStringLiteral("Could not read the hidden notes"), st.Rc()));
    return Read(true);
}

bool TNoteStore::ReadAllTexts(QStringList& texts) {
    QMutexLocker l(&FMutex);
    texts.clear();
    if (!FDb) return Read(Fail(QStringLiteral("The note database is not open")));
    TStatement st(FDb, "SELECT mynote FROM notes ORDER BY rowid");
    while (st.Step())
        texts.append(st.Text(0));
    if (!st.Done()) return Read(Fail(QStringLiteral("Could not read the notes"), st.Rc()));
    return Read(true);
}

bool TNoteStore::CountOtherNotes(const QString& id, int& count) {
    QMutexLocker l(&FMutex);
    count = 0;
    if (!FDb) return Read(Fail(QStringLiteral("The note database is not open")));
    // Rows with a NULL id are not counted, because id <> ? is NULL for them.
    TStatement st(FDb, "SELECT count(*) FROM notes WHERE id <> ?");
    st.Bind({id});
    if (!st.Step()) return Read(Fail(QStringLiteral("Could not count the notes"), st.Rc()));
    count = st.Int(0);
    return Read(true);
}

TQueryResult TNoteStore::SelectUploadRows(const QString& onlyId, bool withNoteType) {
    QMutexLocker l(&FMutex);
    TQueryResult result;
    if (!FDb) return result;
    QByteArray sql =
        "SELECT id, mynote, form_x, form_y, form_w, form_h, form_trans, fontcolor, fontsize,"
        " fontname, fontbold, alerttype, alertvalue1, alertvalue2, alertvalue3, istopmost,"
        " autoheight, bgcolorindex, showaslist, filemd5";
    if (withNoteType) sql += ", notetype";
    sql += " FROM notes WHERE mynote IS NOT NULL AND mynote <> '' AND id IS NOT NULL"
           " AND id <> '' AND (commited = 0 OR commited IS NULL)";
    QVariantList binds;
    // A null onlyId selects every pending row. An empty but non-null onlyId adds id = '', which
    // together with the id <> '' filter finds nothing.
    if (!onlyId.isNull()) {
        sql += " AND id = ?";
        binds << onlyId;
    }
    sql += " ORDER BY rowid";
    TStatement st(FDb, sql.constData());
    st.Bind(binds);
    // Column names come from the prepared statement before any step, so Columns is filled even
    // when no row matches; MarkSentCommitted later builds its update from these names.
    const int n = sqlite3_column_count(st.Handle());
    for (int i = 0; i < n; ++i)
        result.Columns << QString::fromUtf8(sqlite3_column_name(st.Handle(), i));
    while (st.Step()) {
        QVector<QVariant> row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << st.Value(i);
        result.Rows << row;
    }
    // Open tells the caller whether the rows are complete. After a read error, the rows read so
    // far are still returned.
    result.Open = st.Done();
    if (!result.Open) Fail(QStringLiteral("Could not read the notes to upload"), st.Rc());
    Read(result.Open);
    return result;
}

// ---- writing

void TNoteStore::Succeeded() {
    FWriteFailing = false;
}

void TNoteStore::ReportFailure(TOp op) {
    std::atomic<bool>& failing = op == TOp::Read ? FReadFailing : FWriteFailing;
    // exchange returns the old value, so only the call that turns the flag on makes a report. A
    // run of failures gives one report, until Read(true) or Succeeded() clears the flag.
    if (failing.exchange(true)) return;
    TFailureHandler handler;
    QString message;
    {
        QMutexLocker l(&FMutex);
        handler = FOnFailure;
        message = FLastError;
    }
    // The handler and message were copied under the mutex; the handler is called after that lock
    // scope has ended.
    if (handler) handler(op, message, FLastBusy);
}

bool TNoteStore::Write(const char* sql, const QVariantList& binds) {
    bool ok;
    {
        QMutexLocker l(&FMutex);
        if (!FDb)
            ok = Fail(QStringLiteral("The note database is not open"));
        else if (FBatchDepth > 0 && FBatchFailed)
            ok = false; // the batch could not get the lock: no second wait
        else
            ok = Run(sql, binds);
        // Once one write in a batch fails, every later write of that batch fails without touching
        // the database, so a busy file costs one wait and not one per write.
        if (!ok && FBatchDepth > 0) FBatchFailed = true;
    }
    if (ok)
        Succeeded();
    else
        ReportFailure(TOp::Write);
    return ok;
}

// The caller holds the mutex. The single step must end in SQLITE_DONE; a statement that returns a
// row or fails counts as a failure.
bool TNoteStore::Run(const char* sql, const QVariantList& binds) {
    TStatement st(this, sql);
    st.Bind(binds);
    st.Step();
    if (!st.Done()) return Fail(QStringLiteral("Could not store the note"), st.Rc());
    return true;
}

void TNoteStore::BeginBatch() {
    // The mutex is locked on every call, including nested ones, and EndBatch unlocks it once per
    // call.
    FMutex.lock(); // held until EndBatch: other threads wait for the batch
    // Only the outermost call resets the failure flag and starts a transaction; inner calls join
    // the one already running.
    if (FBatchDepth++ > 0) return;
    FBatchFailed = false;
    FBatchOpen = false;
    if (!FDb) {
        Fail(QStringLiteral("The note database is not open"));
        FBatchFailed = true;
        return;
    }
    // BEGIN IMMEDIATE takes the write lock now, waiting up to the busy timeout. If it fails, every
    // write of the batch fails at once.
    FBatchOpen = Exec("BEGIN IMMEDIATE");
    if (!FBatchOpen) {
        FLastError = QStringLiteral("Could not store the notes: ") + FLastError;
        FBatchFailed = true;
    }
}

bool TNoteStore::EndBatch() {
    bool ok = true;
    // Only the outermost end commits. COMMIT runs even after failed writes. A COMMIT that fails is
    // rolled back, and the batch fails. An inner end reports the batch's state so far.
    if (--FBatchDepth == 0) {
        if (FBatchOpen) {
            // What was stored stays stored, even when some writes failed.
            if (!Exec("COMMIT")) {
                Exec("ROLLBACK");
                FBatchFailed = true;
            }
        }
        ok = !FBatchFailed;
        FBatchOpen = false;
    } else {
        ok = !FBatchFailed;
    }
    // The mutex is released before the failure is reported.
    FMutex.unlock();
    if (!ok) ReportFailure(TOp::Write);
    return ok;
}

bool TNoteStore::InsertNewNote(const QString& id, int left, int top, const QDateTime& ctime) {
    const TNoteItem n = NewNoteItem(id, left, top);
    // mynote and commited are left NULL: SelectUploadRows skips the row until text is saved, and
    // at that point NULL counts as not yet uploaded.
    return Write("INSERT INTO notes (id, notetype, form_w, form_h, form_x, form_y, form_trans,"
                 " fontcolor, fontname, fontsize, fontbold, shownote, alerttype, istopmost,"
                 " autoheight, showaslist, bgcolorindex, ctime)"
                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {n.NoteID, n.NoteType, n.FmW, n.FmH, n.FmX, n.FmY, n.FmTrans, n.FontColor,
                  n.FontName, n.FontSize, n.FontBold, n.ShowNote, n.AlertType, n.IsTopMost,
                  n.AutoHeight, n.ShowAsList, n.BGColorIdx, ctime});
}

bool TNoteStore::SaveWindowState(const QString& id, const TWindowState& s) {
    // Neither form touches commited, so window state alone never makes a note pending upload.
    if (!s.WithPosition) {
        return Write("UPDATE notes SET form_trans = ?, fontcolor = ?, fontname = ?, fontsize = ?,"
                     " fontbold = ? WHERE id = ?",
                     {s.Trans, s.FontColor, s.FontName, s.FontSize, s.FontBold ? 1 : 0, id});
    }
    return Write("UPDATE notes SET form_x = ?, form_y = ?, form_w = ?, form_h = ?, form_trans = ?,"
                 " fontcolor = ?, fontname = ?, fontsize = ?, fontbold = ? WHERE id = ?",
                 {s.Left, s.Top, s.Width, s.Height, s.Trans, s.FontColor, s.FontName, s.FontSize,
                  s.FontBold ? 1 : 0, id});
}

bool TNoteStore::SaveNote(const QString& id, const QString& text, const TWindowState& s,
                          int bgColorIndex, bool markUncommitted) {
    // WithPosition and markUncommitted together give four statement texts, and each of them is
    // kept prepared on its own.
    QByteArray sql = "UPDATE notes SET mynote = ?, form_trans = ?, fontcolor = ?, fontname = ?,"
                     " fontsize = ?, fontbold = ?, bgcolorindex = ?";
    QVariantList binds{
        text, s.Trans, s.FontColor, s.FontName, s.FontSize, s.FontBold ? 1 : 0, bgColorIndex};
    if (s.WithPosition) {
        sql += ", form_x = ?, form_y = ?, form_w = ?, form_h = ?";
        binds << s.Left << s.Top << s.Width << s.Height;
    }
    if (markUncommitted) sql += ", commited = 0";
    sql += " WHERE id = ?";
    binds << id;
    return Write(sql.constData(), binds);
}

bool TNoteStore::SetRect(const QString& id, int left, int top, int width, int height) {
    // Place and size stay local: commited is left as it is.
    return Write("UPDATE notes SET form_x = ?, form_y = ?, form_w = ?, form_h = ? WHERE id = ?",
                 {left, top, width, height, id});
}

bool TNoteStore::SetAppearance(const QString& id, TAppearanceColumn column, int value) {
    return Write(AppearanceColumnSql(column), {value, id});
}

bool TNoteStore::SetFont(const QString& id, const QString& name, int size, bool bold) {
    // Unlike the place and size, a font change sets commited = 0, so the note is uploaded again.
    return Write("UPDATE notes SET fontname = ?, fontsize = ?, fontbold = ?, commited = 0"
                 " WHERE id = ?",
                 {name, size, bold ? 1 : 0, id});
}

bool TNoteStore::SetEdgeTab(const QString& id, bool hidden, int pos, int x, int y) {
    // The edge-tab state is local only; commited is not changed.
    return Write("UPDATE notes SET ishiddenmode = ?, hiddenpos = ?, hiddenposx = ?, hiddenposy = ?"
                 " WHERE id = ?",
                 {hidden ? 1 : 0, pos, x, y, id});
}

bool TNoteStore::SetEdgeTabPos(const QString& id, int x, int y) {
    return Write("UPDATE notes SET hiddenposx = ?, hiddenposy = ? WHERE id = ?", {x, y, id});
}

bool TNoteStore::SetShowNote(const QString& id, int show) {
    // Local visibility only. show is stored as given, and only rows holding exactly 1 are read as
    // visible.
    return Write("UPDATE notes SET shownote = ? WHERE id = ?", {show, id});
}

bool TNoteStore::SetAlert(const QString& id, int type, const QString& v1, const QString& v2,
                          const QString& v3) {
    // An alert change resets commited, so it is sent to the service.
    return Write("UPDATE notes SET alerttype = ?, alertvalue1 = ?, alertvalue2 = ?,"
                 " alertvalue3 = ?, commited = 0 WHERE id = ?",
                 {type, v1, v2, v3, id});
}

bool TNoteStore::DeleteNote(const QString& id) {
    // Every row with this id is deleted; when no row matches, the call still succeeds.
    return Write("DELETE FROM notes WHERE id = ?", {id});
}

bool TNoteStore::ClearNoteText(const QString& id) {
    // The text becomes '', not NULL, and commited is unchanged. SelectUploadRows then skips the
    // row, because it requires non-empty text.
    return Write("UPDATE notes SET mynote = '' WHERE id = ?", {id});
}

bool TNoteStore::SaveTypedText(const QString& id, const QString& text) {
    // Sets commited = 0, so the new text is uploaded.
    return Write("UPDATE notes SET mynote = ?, commited = 0 WHERE id = ?", {text, id});
}

bool TNoteStore::MarkCommitted(const QStringList& ids) {
    // Stops at the first failed update; batch.End() gives the result of the whole batch.
    TStoreBatch batch(this);
    for (const QString& id : ids)
        if (!Write("UPDATE notes SET commited = 1 WHERE id = ?", {id})) break;
    return batch.End();
}

// ---- the note service

namespace {

bool HasAttachment(const TNoteItem& item) {
    // Only items of note type 1 or 2 ever get an attachment download queued.
    return item.NoteType == 1 || item.NoteType == 2;
}

} // namespace

// MarkSentCommitted raises this value by one for each upload it marks.
quint64 TNoteStore::UploadStamp() const {
    QMutexLocker l(&FMutex);
    return FUploadStamp;
}

bool TNoteStore::MergeDownload(const QVector<TNoteItem>& items, const QDateTime& now,
                               const TAttachmentPresent& attachmentPresent, TMergeOutcome& outcome,
                               quint64 since) {
    // Example: a caller reads UploadStamp() = 5 and asks the service. Meanwhile MarkSentCommitted
    // uploads note A at stamp 6 and sets its commited to 1. When the answer arrives with since =
    // 5, A's row is committed, but FCommittedAt gives 6 > 5, so A goes into KeptLocal instead of
    // being overwritten.
    outcome = TMergeOutcome();
    TStoreBatch batch(this);
    // Read once before the loop; the loop's own deletes do not change this set.
    QSet<QString> pending;
    {
        QMutexLocker l(&FMutex);
        if (!FDb) return Fail(QStringLiteral("The note database is not open"));
        TStatement st(FDb, "SELECT id FROM pending_deletions");
        while (st.Step())
            pending.insert(st.Text(0));
    }
    QSet<QString> listed;
    for (const TNoteItem& item : items) {
        listed.insert(item.NoteID);
        std::optional<TNoteRow> row;
        {
            QMutexLocker l(&FMutex);
            QVector<TNoteRow> rows;
            // ReadRows does not report failures itself, so the failure is passed to Read here, and
            // the batch is ended before returning.
            if (!ReadRows("WHERE id = ? ORDER BY rowid LIMIT 1", {item.NoteID}, rows)) {
                Read(false);
                batch.End();
                return false;
            }
            if (!rows.isEmpty()) row = rows.first();
        }
        // Changed here and not uploaded, or uploaded after the service wrote
        // this answer: the local state is newer than the item.
        bool localChanges = row && row->commited != 1;
        if (row && !localChanges) {
            QMutexLocker l(&FMutex);
            localChanges = FCommittedAt.value(item.NoteID, 0) > since;
        }
        // Deleted or hidden on the service: the id always goes into Removed, even when there is no
        // row. A row with local changes is kept and also named in KeptLocal. Any pending deletion
        // for the id is answered now.
        if (item.Deleted == 1 || item.ShowNote == 0) {
            outcome.Removed << item.NoteID;
            if (localChanges) {
                outcome.KeptLocal << item.NoteID;
            } else if (row && !Write("DELETE FROM notes WHERE id = ?", {item.NoteID})) {
                break;
            }
            if (pending.contains(item.NoteID) &&
                !Write("DELETE FROM pending_deletions WHERE id = ?", {item.NoteID}))
                break;
            continue;
        }
        // Deleted here while the service was out of reach: not brought back.
        if (pending.contains(item.NoteID)) continue;
        if (row) {
            if (localChanges) {
                outcome.KeptLocal << item.NoteID;
                continue;
            }
            // A download is queued unless the callback says the file is present and the stored md5
            // equals the item's. Without a callback, every attachment is queued.
            if (HasAttachment(item) &&
                !(attachmentPresent && attachmentPresent(item) && row->filemd5 == item.VoiceMd5))
                outcome.Attachments
                    << TAudioDLItem{item.NoteID, item.NNote, item.NoteType, item.VoiceMd5};
            QVariantList binds = ServiceColumnValues(item);
            QByteArray sql = QByteArray("UPDATE notes SET ") + kServiceColumnsSet;
            // ShowNote 0 was handled above, so only exactly 1 brings in the service's text. Any
            // other value updates only the service columns.
            const bool takesText = item.ShowNote == 1;
            if (takesText) {
                sql += ", mynote = ?";
                binds << item.NNote;
            }
            sql += " WHERE id = ?";
            binds << item.NoteID;
            if (!Write(sql.constData(), binds)) break;
            // TextChanged is set only when the new text really differs from the row's.
            if (takesText && row->mynote != item.NNote) outcome.TextChanged = true;
            continue;
        }
        if (HasAttachment(item))
            outcome.Attachments << TAudioDLItem{item.NoteID, item.NNote, item.NoteType,
                                                item.VoiceMd5};
        // Any shown state of the service is shown here.
        QVariantList binds{item.NoteID, item.NNote};
        // Placeholders: id, text, the 13 service values, then commited bound as 1, then ctime =
        // now; shownote is the literal 1. The new row therefore counts as uploaded, and form_x to
        // form_y stay NULL and read as 0.
        binds << ServiceColumnValues(item) << 1 << now;
        if (!Write("INSERT INTO notes (id, mynote, notetype, fontcolor, fontsize, fontbold,"
                   " fontname, form_trans, alerttype, alertvalue1, alertvalue2, alertvalue3,"
                   " showaslist, bgcolorindex, filemd5, shownote, commited, ctime)"
                   " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
                   binds))
            break;
        outcome.NewNotes << item;
    }
    // A deletion the service no longer lists at all is done with.
    for (const QString& id : pending)
        if (!listed.contains(id)) Write("DELETE FROM pending_deletions WHERE id = ?", {id});
    // End() returns false if any write of the merge failed.
    return batch.End();
}

bool TNoteStore::RefreshFromService(const TNoteItem& item, bool& updated, quint64 since) {
    updated = false;
    QVariantList binds = ServiceColumnValues(item);
    binds << item.NNote << item.NoteID;
    // The mutex is held through the stamp test and the update, so MarkSentCommitted cannot record
    // a new stamp for this note in between.
    QMutexLocker l(&FMutex);
    // Uploaded after the service wrote this answer: the row is newer.
    if (FCommittedAt.value(item.NoteID, 0) > since) return true;
    if (!Write((QByteArray("UPDATE notes SET ") + kServiceColumnsSet +
                ", mynote = ? WHERE id = ? AND commited = 1")
                   .constData(),
               binds))
        return false;
    // Because of AND commited = 1, rows with local changes are left alone; zero changes means the
    // row was pending upload or did not exist.
    updated = sqlite3_changes(FDb) > 0;
    return true;
}

bool TNoteStore::MarkSentCommitted(const TQueryResult& sent, int& marked) {
    marked = 0;
    // Each sent column except id becomes AND col IS ?, and IS also treats NULL as equal to NULL.
    // Example: columns id, mynote and form_x give "WHERE id = ? AND mynote IS ? AND form_x IS ?",
    // bound as id, text, x. A note edited after the select no longer matches and stays pending.
    if (!sent.Open || sent.Rows.isEmpty()) return true;
    // The column names come from the upload's own select; each is checked
    // against the table's columns before it becomes part of a statement.
    QByteArray sql = "UPDATE notes SET commited = 1 WHERE id = ?";
    for (const QString& c : sent.Columns) {
        if (!Columns().contains(c)) return Fail(QStringLiteral("Unknown column ") + c);
        if (c != QLatin1String("id")) sql += " AND " + c.toLatin1() + " IS ?";
    }
    const int idColumn = sent.ColumnIndex(QStringLiteral("id"));
    if (idColumn < 0) return Fail(QStringLiteral("The sent rows have no id"));
    TStoreBatch batch(this);
    // One stamp covers the whole upload. Every sent id records it, even when its row no longer
    // matches, so a service answer asked for before this upload cannot overwrite those rows.
    const quint64 stamp = ++FUploadStamp;
    for (const QVector<QVariant>& row : sent.Rows) {
        QVariantList binds{row[idColumn]};
        for (int c = 0; c < sent.Columns.size(); ++c)
            if (c != idColumn) binds << row[c];
        QMutexLocker l(&FMutex);
        FCommittedAt.insert(row[idColumn].toString(), stamp);
        if (!Write(sql.constData(), binds)) break;
        // Adds the number of rows this one update changed, so marked counts the rows that really
        // became committed.
        marked += sqlite3_changes(FDb);
    }
    return batch.End();
}

bool TNoteStore::RememberDeletion(const QString& id) {
    // An id that is already pending is ignored. MergeDownload removes the entry once the service
    // lists the id as deleted or hidden, or stops listing it at all.
    return Write("INSERT OR IGNORE INTO pending_deletions (id) VALUES (?)", {id});
}

bool TNoteStore::PendingDeletions(QStringList& ids) {
    QMutexLocker l(&FMutex);
    ids.clear();
    if (!FDb) return Read(Fail(QStringLiteral("The note database is not open")));
    // Ordered by rowid, that is, in the order the deletions were remembered.
    TStatement st(FDb, "SELECT id FROM pending_deletions ORDER BY rowid");
    while (st.Step())
        ids << st.Text(0);
    if (!st.Done()) return Read(Fail(QStringLiteral("Could not read the deleted notes"), st.Rc()));
    return Read(true);
}
