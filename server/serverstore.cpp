/*
 * Keeps accounts, notes, note text history, attachments and feedback in an SQLite file through a
 * Qt SQL connection that is named per store. Open must succeed before any other call: it creates
 * the file, opens the connection and creates the schema. Multi-statement writes run between
 * BeginWrite and Commit or Rollback. ApplyOne and AddHistory assume an open transaction owned by
 * their caller. Failures return a result or an empty optional, and the database text of the last
 * failure is kept in FLastError. FCache holds credential outcomes per account and digest, so
 * repeated sign-ins skip the database.
 */
#include "serverstore.h"

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <algorithm>

namespace {

// Every stored time (created, modified, saved, received) is in milliseconds since the epoch.
qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

QString EmailKey(const QString& email) {
    return email.trimmed().toLower();
}

// A typed null, so an absent column is bound as NULL of the column's own kind.
QVariant NullOf(TColumnKind kind) {
    return kind == TColumnKind::Integer ? QVariant(QMetaType::fromType<int>())
                                        : QVariant(QMetaType::fromType<QString>());
}

// The names come in NoteColumns order. ReadRow's offset 2 + i and the :cN placeholders in ApplyOne
// rely on that order.
QString ColumnList() {
    QStringList names;
    for (const TNoteColumn& c : NoteColumns)
        names << QLatin1String(c.Name);
    return names.join(QLatin1String(", "));
}

bool IsSqlite(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QSQLITE");
}

} // namespace

TServerStore::TServerStore() = default;

// The database handle must be released, by leaving the inner scope, before removeDatabase, or Qt
// reports the connection as still in use. An empty name means Open never ran.
TServerStore::~TServerStore() {
    if (FConnection.isEmpty()) return;
    {
        QSqlDatabase db = QSqlDatabase::database(FConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnection);
}

bool TServerStore::Open(const QString& path, QString* error) {
    static QAtomicInt counter;
    // A process-wide counter gives each store its own connection name, so several stores can
    // coexist.
    FConnection = QStringLiteral("pimo-server-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnection);
    if (!db.isValid()) {
        *error = QStringLiteral("the Qt SQLite driver is not installed (Debian package "
                                "libqt6sql6-sqlite)");
        return false;
    }
    // The file is created with owner-only permissions before SQLite opens it, so the database
    // never exists with wider rights.
    if (!QFile::exists(path)) {
        // The store holds every account's notes: readable by its owner only.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            *error = QStringLiteral("cannot create %1: %2").arg(path, file.errorString());
            return false;
        }
    }
    db.setDatabaseName(path);
    // Another process (the add-note command) may write at the same time.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, db.lastError().text());
        return false;
    }
    if (IsSqlite(db)) {
        // Readers never wait for a writer in write-ahead-log mode.
        QSqlQuery pragma(db);
        // The result is not checked; the store works in the default journal mode too.
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    if (!CreateSchema()) {
        *error = QStringLiteral("cannot prepare %1: %2").arg(path, FLastError);
        return false;
    }
    return true;
}

bool TServerStore::Exec(QSqlQuery& query) {
    if (query.exec()) return true;
    FLastError = query.lastError().text();
    return false;
}

bool TServerStore::BeginWrite() {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    if (IsSqlite(db)) {
        // Take the write lock at once: a transaction that first reads and then
        // writes could otherwise fail against another process's writer
        // instead of waiting for it. No portable statement says this.
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
        FLastError = q.lastError().text();
        return false;
    }
    if (db.transaction()) return true;
    FLastError = db.lastError().text();
    return false;
}

// A failed commit is rolled back, so the connection is not left inside an open transaction.
bool TServerStore::Commit() {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    if (IsSqlite(db)) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("COMMIT"))) return true;
        FLastError = q.lastError().text();
        Rollback();
        return false;
    }
    if (db.commit()) return true;
    FLastError = db.lastError().text();
    db.rollback();
    return false;
}

// Errors are ignored: there is nothing more to undo.
void TServerStore::Rollback() {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    if (IsSqlite(db)) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
        return;
    }
    db.rollback();
}

// Every statement uses IF NOT EXISTS, so reopening an existing file changes nothing. A column
// added to NoteColumns appears only in newly created databases; existing notes tables are not
// altered. Ids are limited to MaxNoteIdLength characters in all note tables.
bool TServerStore::CreateSchema() {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    const QString blob = IsSqlite(db) ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
    QStringList noteColumns;
    for (const TNoteColumn& c : NoteColumns)
        noteColumns << QStringLiteral("%1 %2").arg(
            QLatin1String(c.Name),
            c.Kind == TColumnKind::Integer ? QLatin1String("INTEGER") : QLatin1String("TEXT"));

    const QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS accounts ("
                       "userid BIGINT NOT NULL PRIMARY KEY, "
                       "email VARCHAR(255) NOT NULL, "
                       "email_key VARCHAR(255) NOT NULL UNIQUE, "
                       "credential VARCHAR(255) NOT NULL, "
                       "uname TEXT, utel TEXT, umobile TEXT, usite TEXT, uprovince TEXT, "
                       "ucity TEXT, uqq TEXT, umsn TEXT, uremark TEXT, regfrom TEXT, affid TEXT, "
                       "created BIGINT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS notes ("
                       "userid BIGINT NOT NULL, "
                       "id VARCHAR(%1) NOT NULL, "
                       "%2, "
                       "deleted INTEGER NOT NULL, "
                       "created BIGINT NOT NULL, "
                       "modified BIGINT NOT NULL, "
                       "PRIMARY KEY (userid, id))")
            .arg(MaxNoteIdLength)
            .arg(noteColumns.join(QLatin1String(", "))),
        // The download lists an account's notes in the order they were made.
        QStringLiteral("CREATE INDEX IF NOT EXISTS notes_order ON notes (userid, created, id)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS note_history ("
                       "userid BIGINT NOT NULL, "
                       "noteid VARCHAR(%1) NOT NULL, "
                       "seq BIGINT NOT NULL, "
                       "mynote TEXT, "
                       "saved BIGINT NOT NULL, "
                       "PRIMARY KEY (userid, noteid, seq))")
            .arg(MaxNoteIdLength),
        QStringLiteral("CREATE TABLE IF NOT EXISTS attachments ("
                       "userid BIGINT NOT NULL, "
                       "noteid VARCHAR(%1) NOT NULL, "
                       "content %2 NOT NULL, "
                       "PRIMARY KEY (userid, noteid))")
            .arg(MaxNoteIdLength)
            .arg(blob),
        QStringLiteral("CREATE TABLE IF NOT EXISTS feedback ("
                       "received BIGINT NOT NULL, "
                       "fbname TEXT, fbemail TEXT, fbcontent TEXT, fbproduct TEXT, "
                       "remote VARCHAR(64))"),
    };
    for (const QString& sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            FLastError = q.lastError().text();
            return false;
        }
    }
    return true;
}

// The duplicate check and the number choice run inside one immediate transaction, so two processes
// cannot both claim the same address or number. The new number is the highest existing one plus 1,
// but never below FirstAccountNumber, which is also used for an empty table. After a successful
// commit, the digest is cached as good. userId is written only when the result is Added.
TServerStore::TAddResult TServerStore::AddAccount(const TNewAccount& account, qint64* userId) {
    // Stretching takes a moment: do it before the write lock is taken.
    const QString credential = StretchCredential(account.Digest);
    const QString key = EmailKey(account.Email);
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    if (!BeginWrite()) return TAddResult::Failed;

    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT userid FROM accounts WHERE email_key = :k"));
    q.bindValue(QStringLiteral(":k"), key);
    if (!Exec(q)) {
        Rollback();
        return TAddResult::Failed;
    }
    if (q.next()) {
        Rollback();
        return TAddResult::Exists;
    }
    QSqlQuery max(db);
    max.prepare(QStringLiteral("SELECT MAX(userid) FROM accounts"));
    if (!Exec(max)) {
        Rollback();
        return TAddResult::Failed;
    }
    qint64 next = FirstAccountNumber;
    if (max.next() && !max.value(0).isNull())
        next = std::max(FirstAccountNumber, max.value(0).toLongLong() + 1);

    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO accounts (userid, email, email_key, credential, uname, utel, umobile, "
        "usite, uprovince, ucity, uqq, umsn, uremark, regfrom, affid, created) VALUES (:id, "
        ":email, :key, :cred, :uname, :utel, :umobile, :usite, :uprovince, :ucity, :uqq, :umsn, "
        ":uremark, :regfrom, :affid, :created)"));
    insert.bindValue(QStringLiteral(":id"), next);
    insert.bindValue(QStringLiteral(":email"), account.Email.trimmed());
    insert.bindValue(QStringLiteral(":key"), key);
    insert.bindValue(QStringLiteral(":cred"), credential);
    insert.bindValue(QStringLiteral(":uname"), account.Name);
    insert.bindValue(QStringLiteral(":utel"), account.Tel);
    insert.bindValue(QStringLiteral(":umobile"), account.Mobile);
    insert.bindValue(QStringLiteral(":usite"), account.Site);
    insert.bindValue(QStringLiteral(":uprovince"), account.Province);
    insert.bindValue(QStringLiteral(":ucity"), account.City);
    insert.bindValue(QStringLiteral(":uqq"), account.QQ);
    insert.bindValue(QStringLiteral(":umsn"), account.Msn);
    insert.bindValue(QStringLiteral(":uremark"), account.Remark);
    insert.bindValue(QStringLiteral(":regfrom"), account.RegFrom);
    insert.bindValue(QStringLiteral(":affid"), account.AffId);
    insert.bindValue(QStringLiteral(":created"), NowMs());
    if (!Exec(insert)) {
        Rollback();
        return TAddResult::Failed;
    }
    if (!Commit()) return TAddResult::Failed;
    FCache.Remember(next, account.Digest, true);
    *userId = next;
    return TAddResult::Added;
}

// Returns 0 both for an unknown address and for a failed query.
qint64 TServerStore::FindAccount(const QString& email) {
    QSqlQuery q(QSqlDatabase::database(FConnection, false));
    q.prepare(QStringLiteral("SELECT userid FROM accounts WHERE email_key = :k"));
    q.bindValue(QStringLiteral(":k"), EmailKey(email));
    if (!Exec(q) || !q.next()) return 0;
    return q.value(0).toLongLong();
}

qint64 TServerStore::SignIn(const QString& email, const QString& digest) {
    const qint64 userId = FindAccount(email);
    if (userId == 0) return 0;
    return CheckCredential(userId, digest) ? userId : 0;
}

// Digests must be 1 to 128 characters. A non-negative cache answer is used directly, 1 meaning
// good. Otherwise the stored credential is verified, and both good and bad outcomes are cached. A
// missing account returns false without caching.
bool TServerStore::CheckCredential(qint64 userId, const QString& digest) {
    if (userId <= 0 || digest.isEmpty() || digest.size() > 128) return false;
    const int known = FCache.Lookup(userId, digest);
    if (known >= 0) return known == 1;
    QSqlQuery q(QSqlDatabase::database(FConnection, false));
    q.prepare(QStringLiteral("SELECT credential FROM accounts WHERE userid = :id"));
    q.bindValue(QStringLiteral(":id"), userId);
    if (!Exec(q) || !q.next()) return false;
    const bool good = VerifyCredential(digest, q.value(0).toString());
    FCache.Remember(userId, digest, good);
    return good;
}

// The name must match the account's address after trimming and lowercasing, and then the digest is
// checked as for any sign-in.
bool TServerStore::CheckLogin(qint64 userId, const QString& name, const QString& digest) {
    QSqlQuery q(QSqlDatabase::database(FConnection, false));
    q.prepare(QStringLiteral("SELECT email_key FROM accounts WHERE userid = :id"));
    q.bindValue(QStringLiteral(":id"), userId);
    if (!Exec(q) || !q.next()) return false;
    if (q.value(0).toString() != EmailKey(name)) return false;
    return CheckCredential(userId, digest);
}

// The next seq is computed inside the insert: the note's highest seq plus 1, or 1 for the first
// entry. Account and note are bound twice, under separate names. It must run in the caller's write
// transaction so two saves cannot get the same seq.
bool TServerStore::AddHistory(qint64 userId, const QString& noteId, const QString& text,
                              qint64 now) {
    QSqlQuery q(QSqlDatabase::database(FConnection, false));
    q.prepare(QStringLiteral("INSERT INTO note_history (userid, noteid, seq, mynote, saved) "
                             "SELECT :u, :n, COALESCE(MAX(seq), 0) + 1, :t, :s FROM note_history "
                             "WHERE userid = :u2 AND noteid = :n2"));
    q.bindValue(QStringLiteral(":u"), userId);
    q.bindValue(QStringLiteral(":n"), noteId);
    q.bindValue(QStringLiteral(":t"), text);
    q.bindValue(QStringLiteral(":s"), now);
    q.bindValue(QStringLiteral(":u2"), userId);
    q.bindValue(QStringLiteral(":n2"), noteId);
    return Exec(q);
}

// Runs inside the caller's transaction. finish() releases the lookup before any write. For an
// unknown id, all 20 columns are inserted, with absent ones as typed nulls, and a history entry is
// added when mynote was present. For an existing note, the UPDATE always runs, even with no
// columns, so modified moves forward and deleted is cleared.
bool TServerStore::ApplyOne(qint64 userId, const TUploadedNote& note,
                            const std::array<bool, 11>& mask, qint64 now) {
    static const int mynote = NoteColumnIndex("mynote");
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery find(db);
    find.prepare(
        QStringLiteral("SELECT deleted, mynote FROM notes WHERE userid = :u AND id = :id"));
    find.bindValue(QStringLiteral(":u"), userId);
    find.bindValue(QStringLiteral(":id"), note.Id);
    if (!Exec(find)) return false;
    const bool exists = find.next();
    const bool deleted = exists && find.value(0).toInt() != 0;
    const QString storedText = exists ? find.value(1).toString() : QString();
    find.finish();

    const auto& text = note.Values[mynote];
    if (!exists) {
        QStringList params;
        for (int i = 0; i < NoteColumnCount; ++i)
            params << QStringLiteral(":c%1").arg(i);
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO notes (userid, id, %1, deleted, created, "
                                      "modified) VALUES (:u, :id, %2, 0, :created, :modified)")
                           .arg(ColumnList(), params.join(QLatin1String(", "))));
        insert.bindValue(QStringLiteral(":u"), userId);
        insert.bindValue(QStringLiteral(":id"), note.Id);
        for (int i = 0; i < NoteColumnCount; ++i)
            insert.bindValue(params[i],
                             note.Values[i] ? *note.Values[i] : NullOf(NoteColumns[i].Kind));
        insert.bindValue(QStringLiteral(":created"), now);
        insert.bindValue(QStringLiteral(":modified"), now);
        if (!Exec(insert)) return false;
        return !text || AddHistory(userId, note.Id, text->toString(), now);
    }

    // A live note changes only in the fields the upload names. An upload to a
    // deleted note brings it back whole: what was typed wins over a deletion.
    QStringList sets;
    QVector<int> columns;
    for (int i = 0; i < NoteColumnCount; ++i) {
        if (!note.Values[i]) continue;
        const int field = NoteColumns[i].UploadField;
        // For example, on a live note, fontsize (field 3) is written only when mask[3] is true,
        // and form_x (CreationOnly) is never written. On a deleted note, every present column is
        // written.
        if (!deleted && (field == CreationOnly || !mask[field])) continue;
        sets << QStringLiteral("%1 = :c%2").arg(QLatin1String(NoteColumns[i].Name)).arg(i);
        columns << i;
    }
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE notes SET %1deleted = 0, modified = :modified "
                                  "WHERE userid = :u AND id = :id")
                       .arg(sets.isEmpty() ? QString()
                                           : sets.join(QLatin1String(", ")) + QLatin1String(", ")));
    for (int i : columns)
        update.bindValue(QStringLiteral(":c%1").arg(i), *note.Values[i]);
    update.bindValue(QStringLiteral(":modified"), now);
    update.bindValue(QStringLiteral(":u"), userId);
    update.bindValue(QStringLiteral(":id"), note.Id);
    if (!Exec(update)) return false;
    // A history entry is added only when mynote was written and its text differs from the stored
    // text.
    if (columns.contains(mynote) && text->toString() != storedText)
        return AddHistory(userId, note.Id, text->toString(), now);
    return true;
}

// One transaction and one timestamp for the whole upload. Any note that fails rolls back every
// note of the upload.
bool TServerStore::ApplyUpload(qint64 userId, const QVector<TUploadedNote>& notes,
                               const std::array<bool, 11>& mask) {
    if (!BeginWrite()) return false;
    const qint64 now = NowMs();
    for (const TUploadedNote& note : notes) {
        if (!ApplyOne(userId, note, mask, now)) {
            Rollback();
            return false;
        }
    }
    return Commit();
}

// The row is only marked, so a later download can still report the note with shownote 0. Zero
// matched rows gives Unknown. A note that is already deleted still matches and reports Deleted.
TServerStore::TDeleteResult TServerStore::DeleteNote(qint64 userId, const QString& noteId) {
    if (!BeginWrite()) return TDeleteResult::Failed;
    QSqlQuery q(QSqlDatabase::database(FConnection, false));
    q.prepare(QStringLiteral("UPDATE notes SET deleted = 1, modified = :m "
                             "WHERE userid = :u AND id = :id"));
    q.bindValue(QStringLiteral(":m"), NowMs());
    q.bindValue(QStringLiteral(":u"), userId);
    q.bindValue(QStringLiteral(":id"), noteId);
    if (!Exec(q)) {
        Rollback();
        return TDeleteResult::Failed;
    }
    const bool found = q.numRowsAffected() > 0;
    if (!Commit()) return TDeleteResult::Failed;
    return found ? TDeleteResult::Deleted : TDeleteResult::Unknown;
}

namespace {

// Expects the columns id, deleted and then the NoteColumns order.
TNoteRow ReadRow(const QSqlQuery& q) {
    TNoteRow row;
    row.Id = q.value(0).toString();
    row.Deleted = q.value(1).toInt() != 0;
    for (int i = 0; i < NoteColumnCount; ++i)
        row.Values[i] = q.value(2 + i);
    return row;
}

} // namespace

// Deleted notes are included, and the order is by creation time and then id, matching the
// notes_order index.
std::optional<QVector<TNoteRow>> TServerStore::ReadNotes(qint64 userId) {
    QSqlQuery q(QSqlDatabase::database(FConnection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, deleted, %1 FROM notes WHERE userid = :u "
                             "ORDER BY created, id")
                  .arg(ColumnList()));
    q.bindValue(QStringLiteral(":u"), userId);
    if (!Exec(q)) return std::nullopt;
    QVector<TNoteRow> rows;
    while (q.next())
        rows.append(ReadRow(q));
    return rows;
}

// The key is unique, so the vector holds zero or one row. An empty vector means no live note,
// while an empty optional means the query failed.
std::optional<QVector<TNoteRow>> TServerStore::ReadLiveNote(qint64 userId, const QString& noteId) {
    QSqlQuery q(QSqlDatabase::database(FConnection, false));
    q.prepare(QStringLiteral("SELECT id, deleted, %1 FROM notes "
                             "WHERE userid = :u AND id = :id AND deleted = 0")
                  .arg(ColumnList()));
    q.bindValue(QStringLiteral(":u"), userId);
    q.bindValue(QStringLiteral(":id"), noteId);
    if (!Exec(q)) return std::nullopt;
    QVector<TNoteRow> rows;
    while (q.next())
        rows.append(ReadRow(q));
    return rows;
}

// Gives a result only for a live note that has an attachment row. A missing row and a failed query
// both give an empty optional.
std::optional<TAttachment> TServerStore::ReadAttachment(qint64 userId, const QString& noteId) {
    QSqlQuery q(QSqlDatabase::database(FConnection, false));
    q.prepare(QStringLiteral("SELECT n.notetype, a.content FROM notes n JOIN attachments a "
                             "ON a.userid = n.userid AND a.noteid = n.id "
                             "WHERE n.userid = :u AND n.id = :id AND n.deleted = 0"));
    q.bindValue(QStringLiteral(":u"), userId);
    q.bindValue(QStringLiteral(":id"), noteId);
    if (!Exec(q) || !q.next()) return std::nullopt;
    return TAttachment{q.value(0).toInt(), q.value(1).toByteArray()};
}

// Newest first, by seq.
std::optional<QVector<THistoryEntry>> TServerStore::NoteHistory(qint64 userId,
                                                                const QString& noteId) {
    QSqlQuery q(QSqlDatabase::database(FConnection, false));
    q.prepare(QStringLiteral("SELECT mynote, saved FROM note_history "
                             "WHERE userid = :u AND noteid = :n ORDER BY seq DESC"));
    q.bindValue(QStringLiteral(":u"), userId);
    q.bindValue(QStringLiteral(":n"), noteId);
    if (!Exec(q)) return std::nullopt;
    QVector<THistoryEntry> entries;
    while (q.next())
        entries.append({q.value(0).toString(), q.value(1).toLongLong()});
    return entries;
}

std::optional<QString> TServerStore::AddAttachedNote(qint64 userId, int noteType,
                                                     const QByteArray& content,
                                                     const QString& text) {
    // The same form of id the note program makes for its own notes.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    TUploadedNote note;
    note.Id = id;
    note.Values[NoteColumnIndex("mynote")] = text;
    note.Values[NoteColumnIndex("notetype")] = noteType;
    note.Values[NoteColumnIndex("filemd5")] = Md5Hex(content);

    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    if (!BeginWrite()) return std::nullopt;
    std::array<bool, 11> all;
    all.fill(true);
    if (!ApplyOne(userId, note, all, NowMs())) {
        Rollback();
        return std::nullopt;
    }
    // Runs in the same transaction as the note, so a failed attachment insert removes the new note
    // too.
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("INSERT INTO attachments (userid, noteid, content) VALUES (:u, :n, :c)"));
    q.bindValue(QStringLiteral(":u"), userId);
    q.bindValue(QStringLiteral(":n"), id);
    q.bindValue(QStringLiteral(":c"), content);
    if (!Exec(q)) {
        Rollback();
        return std::nullopt;
    }
    if (!Commit()) return std::nullopt;
    return id;
}

// A single insert, run without an explicit transaction.
bool TServerStore::AddFeedback(const TFeedback& feedback) {
    QSqlQuery q(QSqlDatabase::database(FConnection, false));
    q.prepare(QStringLiteral("INSERT INTO feedback (received, fbname, fbemail, fbcontent, "
                             "fbproduct, remote) VALUES (:r, :n, :e, :c, :p, :a)"));
    q.bindValue(QStringLiteral(":r"), NowMs());
    q.bindValue(QStringLiteral(":n"), feedback.Name);
    q.bindValue(QStringLiteral(":e"), feedback.Email);
    q.bindValue(QStringLiteral(":c"), feedback.Content);
    q.bindValue(QStringLiteral(":p"), feedback.Product);
    q.bindValue(QStringLiteral(":a"), feedback.Remote);
    return Exec(q);
}
