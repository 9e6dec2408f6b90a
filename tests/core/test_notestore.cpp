/*
 * Qt Test cases for TNoteStore, the SQLite-backed note store, checked both through its own methods
 * and through a second raw sqlite3 connection on the same file. The helpers in the anonymous
 * namespace bypass the store: they build older table layouts, list the table's columns and read
 * the commited value directly. The PimoTest read helpers go through the store instead. The slots
 * cover creating and upgrading the table, inserting and saving notes, the commited value that
 * drives upload selection, batches as transactions, failure reports on damaged or locked files,
 * merging a downloaded note list, and use from two threads at once.
 */
#include "common/storeread.h"
#include "common/testmain.h"

#include "core/notestore.h"

#include <QThread>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Builds a database file the way an older installation left it: only the
// first `columns` of the table, with one row.
void MakeOldDatabase(const QString& path, const QString& columnsSql, const QString& insertSql) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // The schema and the insert run in one sqlite3_exec call, which executes each statement in
    // turn.
    const QString sql = "CREATE TABLE notes (" + columnsSql + ");" + insertSql;
    QCOMPARE(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

QStringList TableColumns(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA table_info(notes)", -1, &st, nullptr);
    QStringList cols;
    while (sqlite3_step(st) == SQLITE_ROW)
        cols << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return cols;
}

// `commited` as stored: -1 for null.
int CommitedRaw(const QString& path, const QString& id) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT commited FROM notes WHERE id = ?", -1, &st, nullptr);
    const QByteArray idUtf8 = id.toUtf8();
    sqlite3_bind_text(st, 1, idUtf8.constData(), -1, SQLITE_TRANSIENT);
    // -2 means no row has that id, which keeps it apart from -1 for a null value.
    int v = -2;
    if (sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_type(st, 0) == SQLITE_NULL ? -1 : sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

// The 18 columns an older file has. The current table has 28, and UpgradeNotesTable adds the rest.
const char kEighteen[] = "id TEXT, mynote TEXT, form_x INTEGER, form_y INTEGER, form_w INTEGER,"
                         " form_h INTEGER, form_trans INTEGER, fontcolor INTEGER, fontsize INTEGER,"
                         " fontname TEXT, fontbold INTEGER, alerttype INTEGER, alertvalue1 TEXT,"
                         " alertvalue2 TEXT, alertvalue3 TEXT, shownote INTEGER, commited INTEGER,"
                         " ctime TEXT";

} // namespace

class TestNoteStore : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    QString Path(const char* name) { return FDir.filePath(QLatin1String(name)); }

private slots:
    void createsTableWithAllColumns() {
        // Open with default arguments creates the table, whose columns match TNoteStore::Columns()
        // in order. Upgrading a table that is already current adds nothing.
        TNoteStore store;
        QVERIFY2(store.Open(Path("new.mdb")), qPrintable(store.LastError()));
        QCOMPARE(TableColumns(Path("new.mdb")), TNoteStore::Columns());
        QCOMPARE(TNoteStore::Columns().size(), 28);
        QVERIFY(store.UpgradeNotesTable());
        QCOMPARE(TableColumns(Path("new.mdb")).size(), 28);
    }

    void openFailures() {
        TNoteStore store;
        // With false as the second argument a missing file does not open. A file of 4096 'x' bytes
        // is not a database and fails too. Each failure leaves LastError set and the store closed.
        QVERIFY(!store.Open(Path("missing.mdb"), false));
        QVERIFY(!store.LastError().isEmpty());
        QFile junk(Path("junk.mdb"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QVERIFY(!store.Open(Path("junk.mdb")));
        QVERIFY(!store.LastError().isEmpty());
        QVERIFY(!store.IsOpen());
    }

    void upgradesEighteenColumnFile() {
        const QString path = Path("old18.mdb");
        MakeOldDatabase(path, kEighteen,
                        "INSERT INTO notes (id, mynote, shownote) VALUES ('old', 'text', 1);");
        TNoteStore store;
        QVERIFY(store.Open(path, false));
        // The 18-column file keeps its row through the upgrade. Added columns read as 0 or empty
        // text, and nulls in the existing columns read the same way.
        QVERIFY2(store.UpgradeNotesTable(), qPrintable(store.LastError()));
        QCOMPARE(TableColumns(path), TNoteStore::Columns());
        auto row = PimoTest::ReadRow(store, "old");
        QVERIFY(row);
        QCOMPARE(row->mynote, QString("text"));
        QCOMPARE(row->showaslist, 0);
        QCOMPARE(row->bgcolorindex, 0);
        QCOMPARE(row->istopmost, 0);
        QCOMPARE(row->notetype, 0);
        QCOMPARE(row->autoheight, 0);
        QCOMPARE(row->ishiddenmode, 0);
        QCOMPARE(row->hiddenposy, 0);
        QCOMPARE(row->filemd5, QString());
        QCOMPARE(row->form_w, 0);           // null integer reads 0
        QCOMPARE(row->fontname, QString()); // null text reads ""
        // A second run finds every column and changes nothing.
        QVERIFY(store.UpgradeNotesTable());
        QCOMPARE(TableColumns(path), TNoteStore::Columns());
    }

    void upgradeAddsOnlyWhatIsMissing() {
        // Has the edge-tab columns but not autoheight: only autoheight is added,
        // at the end, after the columns the file already had.
        const QString path = Path("partial.mdb");
        MakeOldDatabase(path,
                        QString(kEighteen) +
                            ", istopmost INTEGER, bgcolorindex INTEGER, showaslist INTEGER,"
                            " notetype INTEGER, filemd5 VARCHAR(50), ishiddenmode INTEGER,"
                            " hiddenpos INTEGER, hiddenposx INTEGER, hiddenposy INTEGER",
                        "INSERT INTO notes (id, showaslist) VALUES ('p', 3);");
        TNoteStore store;
        QVERIFY(store.Open(path, false));
        QVERIFY(store.UpgradeNotesTable());
        const QStringList cols = TableColumns(path);
        // 28 columns with each name once, and the single missing name is appended last.
        QCOMPARE(cols.size(), 28);
        QCOMPARE(cols.last(), QString("autoheight"));
        QCOMPARE(cols.count("ishiddenmode"), 1);
        QCOMPARE(PimoTest::ReadRow(store, "p")->showaslist, 3); // existing values untouched
    }

    void newNoteAndUploadSelection() {
        const QString path = Path("upload.mdb");
        TNoteStore store;
        QVERIFY(store.Open(path));
        const QDateTime now = QDateTime::currentDateTime();
        // InsertNewNote fills in the default appearance values checked below, stores the given
        // time as ctime, and leaves commited null, which CommitedRaw reports as -1.
        QVERIFY(store.InsertNewNote("A", 1690, 10, now));
        auto row = PimoTest::ReadRow(store, "A");
        QVERIFY(row);
        QCOMPARE(row->showaslist, 2);
        QCOMPARE(row->form_w, 220);
        QCOMPARE(row->form_h, 100);
        QCOMPARE(row->form_trans, 160);
        QCOMPARE(row->fontname, QString("Tahoma"));
        QCOMPARE(row->fontsize, 9);
        QCOMPARE(row->shownote, 1);
        QCOMPARE(row->ctime.toString(Qt::ISODate), now.toString(Qt::ISODate));
        QCOMPARE(CommitedRaw(path, "A"), -1);

        // Without text it is not selected for upload; once its text is stored it is.
        QCOMPARE(store.SelectUploadRows().Rows.size(), 0);
        TWindowState st{1690, 10, 220, 100, true, 160, 0, "Tahoma", 9, false};
        // Once SaveNote stores text the note is selected for upload, with 20 columns in the
        // result.
        QVERIFY(store.SaveNote("A", "hello", st, 0, true));
        TQueryResult up = store.SelectUploadRows();
        QVERIFY(up.Open);
        QCOMPARE(up.Rows.size(), 1);
        QCOMPARE(up.Columns.size(), 20);
        QCOMPARE(up.Text(0, "mynote"), QString("hello"));
        // With true as the second argument the column list ends with notetype. Another id selects
        // nothing.
        QCOMPARE(store.SelectUploadRows("A", true).Columns.last(), QString("notetype"));
        QCOMPARE(store.SelectUploadRows("other").Rows.size(), 0);

        // MarkCommitted sets commited to 1, which removes the note from the upload selection.
        QVERIFY(store.MarkCommitted({"A"}));
        QCOMPARE(CommitedRaw(path, "A"), 1);
        QCOMPARE(store.SelectUploadRows().Rows.size(), 0);
        // Storing only the rectangle leaves `commited` alone; an appearance change clears it.
        QVERIFY(store.SetRect("A", 5, 6, 300, 200));
        QCOMPARE(CommitedRaw(path, "A"), 1);
        QVERIFY(store.SetAppearance("A", TAppearanceColumn::ShowAsList, 4));
        QCOMPARE(CommitedRaw(path, "A"), 0);
        QCOMPARE(PimoTest::ReadRow(store, "A")->showaslist, 4);
        QCOMPARE(PimoTest::ReadRow(store, "A")->form_w, 300);
    }

    void valuesAreBoundNotSpliced() {
        TNoteStore store;
        QVERIFY(store.Open(Path("bind.mdb")));
        // The id and the text contain quotes and SQL fragments. They are stored and read back
        // exactly, and the table still exists for CountOtherNotes, so the values were passed as
        // bound parameters.
        const QString evil = "x'); DROP TABLE notes; --";
        QVERIFY(store.InsertNewNote(evil, 0, 0, QDateTime::currentDateTime()));
        TWindowState st;
        QVERIFY(store.SaveNote(evil, QString::fromUtf8("it's \"quoted\" 中文"), st, 0, true));
        auto row = PimoTest::ReadRow(store, evil);
        QVERIFY(row);
        QCOMPARE(row->mynote, QString::fromUtf8("it's \"quoted\" 中文"));
        int others = -1;
        // CountOtherNotes counts the rows whose id differs from the given one. "nobody" matches
        // none, so the single note counts.
        QVERIFY(store.CountOtherNotes("nobody", others));
        QCOMPARE(others, 1);
    }

    void hiddenNotesAndDeletes() {
        TNoteStore store;
        QVERIFY(store.Open(Path("hidden.mdb")));
        const QDateTime t = QDateTime::currentDateTime();
        for (const char* id : {"a", "b", "c"})
            QVERIFY(store.InsertNewNote(id, 0, 0, t));
        // SetShowNote with 0 moves a note from the visible list to the hidden list.
        QVERIFY(store.SetShowNote("b", 0));
        QCOMPARE(PimoTest::ReadVisible(store).size(), 2);
        const auto hidden = PimoTest::ReadHidden(store);
        QCOMPARE(hidden.size(), 1);
        QCOMPARE(hidden[0].Id, QString("b"));
        int others = -1;
        QVERIFY(store.CountOtherNotes("a", others));
        QCOMPARE(others, 2);
        // DeleteNote removes the row. ClearNoteText empties the text but keeps the row, so
        // ReadAllTexts returns one entry for each of the two remaining rows.
        QVERIFY(store.DeleteNote("a"));
        QVERIFY(!PimoTest::ReadRow(store, "a"));
        QVERIFY(store.ClearNoteText("c"));
        QStringList texts;
        QVERIFY(store.ReadAllTexts(texts));
        QCOMPARE(texts, QStringList({"", ""}));
        // SetEdgeTab stores the hidden-mode flag, hiddenpos and the x position. SetEdgeTabPos
        // later changes the y position.
        QVERIFY(store.SetEdgeTab("c", true, 2, 1904, 300));
        auto c = PimoTest::ReadRow(store, "c");
        QCOMPARE(c->ishiddenmode, 1);
        QCOMPARE(c->hiddenpos, 2);
        QCOMPARE(c->hiddenposx, 1904);
        QVERIFY(store.SetEdgeTabPos("c", 1904, 500));
        QCOMPARE(PimoTest::ReadRow(store, "c")->hiddenposy, 500);
        // SetAlert's three value strings land in alertvalue1 to alertvalue3.
        QVERIFY(store.SetAlert("c", 3, "1", "08:30:00", ""));
        QCOMPARE(PimoTest::ReadRow(store, "c")->alertvalue2, QString("08:30:00"));
    }

    // The store is private and in write-ahead-log mode, whatever the umask.
    void privateFilesAndWriteAheadLog() {
        // With umask 0, any mode narrower than 0666 must come from the store. The umask is
        // restored before any QVERIFY, because a failed check returns from the slot at once.
        const mode_t oldMask = umask(0);
        TNoteStore store;
        const bool opened = store.Open(Path("private.mdb"));
        // A write before the checks makes sure the -wal and -shm files exist when their modes are
        // read.
        const bool inserted = store.InsertNewNote("a", 0, 0, QDateTime::currentDateTime());
        umask(oldMask);
        QVERIFY(opened && inserted);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            struct stat st {};
            const QByteArray file = QFile::encodeName(Path("private.mdb") + suffix);
            QVERIFY2(stat(file.constData(), &st) == 0, suffix);
            QCOMPARE(st.st_mode & 0777, mode_t(0600));
        }
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(Path("private.mdb")).constData(), &db);
        sqlite3_stmt* st = nullptr;
        // A separate connection reads the journal mode, since WAL mode is recorded in the database
        // file itself.
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                 QByteArray("wal"));
        sqlite3_finalize(st);
        sqlite3_close(db);
        // An existing store left readable by others is tightened when opened.
        store.Close();
        // Grants others read access, which reopening the store must take away.
        QFile::setPermissions(Path("private.mdb"), QFileDevice::ReadOwner |
                                                       QFileDevice::WriteOwner |
                                                       QFileDevice::ReadOther);
        QVERIFY(store.Open(Path("private.mdb")));
        QCOMPARE(QFile::permissions(Path("private.mdb")) & QFileDevice::ReadOther,
                 QFileDevice::Permissions());
    }

    // A damaged file: reads say they failed (and never pass for "fewer
    // notes"), and the failure handler hears of it once per run of failures.
    void damagedFileReadsFail() {
        const QString path = Path("damaged.mdb");
        {
            TNoteStore store;
            QVERIFY(store.Open(path));
            // One batch turns the 40 inserts and saves into a single transaction. The
            // 2000-character texts push the file past 40 KiB, so overwriting its middle hits data
            // pages.
            TStoreBatch batch(&store);
            const QString big(2000, QLatin1Char('x'));
            TWindowState st;
            for (int i = 0; i < 40; ++i) {
                const QString id = QString("n%1").arg(i);
                QVERIFY(store.InsertNewNote(id, 0, 0, QDateTime::currentDateTime()));
                QVERIFY(store.SaveNote(id, big, st, 0, false));
            }
            QVERIFY(batch.End());
        }
        {
            // Checkpointed into the main file, then pages in its middle overwritten.
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(path).constData(), &db);
            // The checkpoint moves everything from the WAL into the main file, and DELETE mode
            // drops the WAL. The damage written next therefore cannot be repaired from a log.
            sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", nullptr,
                         nullptr, nullptr);
            sqlite3_close(db);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 40 * 1024);
            f.seek(f.size() / 2);
            // 8 KiB of one repeated byte are written at the file's midpoint.
            f.write(QByteArray(8192, '\xA5'));
        }
        TNoteStore store;
        int reports = 0;
        // Every report must be a read failure with a reason and no busy flag. Counting the reports
        // shows the handler fires once although three reads fail.
        store.SetFailureHandler([&reports](TNoteStore::TOp op, const QString& reason, bool busy) {
            QCOMPARE(op, TNoteStore::TOp::Read);
            QVERIFY(!reason.isEmpty());
            QVERIFY(!busy);
            ++reports;
        });
        QVERIFY(store.Open(path));
        QVector<TNoteRow> rows;
        // ReadVisibleNotes returns false even though rows may hold part of the notes, so callers
        // must trust the return value and not the row count.
        QVERIFY(!store.ReadVisibleNotes(rows));
        QVERIFY(rows.size() < 40);
        QVERIFY(!store.ReadVisibleNotes(rows));
        QStringList texts;
        QVERIFY(!store.ReadAllTexts(texts));
        QCOMPARE(reports, 1);
    }

    // Another program holding the file: writes fail without waiting long, the
    // handler hears once, a batch waits for the lock once and then fails fast.
    void lockedByAnotherProgram() {
        const QString path = Path("locked.mdb");
        TNoteStore store;
        QVERIFY(store.Open(path));
        for (const char* id : {"a", "b", "c"})
            QVERIFY(store.InsertNewNote(id, 0, 0, QDateTime::currentDateTime()));
        QStringList reports;
        store.SetFailureHandler([&reports](TNoteStore::TOp op, const QString&, bool busy) {
            reports << QString("%1 %2").arg(op == TNoteStore::TOp::Read ? "read" : "write",
                                            busy ? "busy" : "other");
        });
        // The 50 ms busy timeout keeps the locked writes from stalling the test.
        store.SetBusyTimeout(50);
        sqlite3* other = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &other);
        // BEGIN IMMEDIATE on another connection takes the write lock and holds it until ROLLBACK.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        TWindowState st;
        // The write fails and is flagged as busy. The next write also fails but adds no second
        // report.
        QVERIFY(!store.SaveWindowState("a", st));
        QVERIFY(store.LastFailureWasBusy());
        QVERIFY(!store.SetShowNote("b", 0));
        {
            // Every write inside the batch fails and End reports failure, yet the report list
            // still holds only the first one.
            TStoreBatch batch(&store);
            for (const char* id : {"a", "b", "c"})
                QVERIFY(!store.SaveWindowState(id, st));
            QVERIFY(!batch.End());
        }
        QCOMPARE(reports, QStringList({"write busy"}));
        // Readers are not held up by a writer in write-ahead-log mode.
        QCOMPARE(PimoTest::ReadVisible(store).size(), 3);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // The lock cleared: writing works again and a later failure is told again.
        QVERIFY(store.SetShowNote("b", 0));
        QCOMPARE(PimoTest::ReadVisible(store).size(), 2);
    }

    void batchIsOneTransaction() {
        TNoteStore store;
        QVERIFY(store.Open(Path("batch.mdb")));
        for (int i = 0; i < 5; ++i)
            QVERIFY(store.InsertNewNote(QString::number(i), 0, 0, QDateTime::currentDateTime()));
        TStoreBatch batch(&store);
        // The rectangle changes stay inside the batch's transaction until End.
        for (int i = 0; i < 5; ++i)
            QVERIFY(store.SetRect(QString::number(i), i, i, 300, 200));
        // Not visible to another connection until the batch ends.
        sqlite3* other = nullptr;
        sqlite3_open(QFile::encodeName(Path("batch.mdb")).constData(), &other);
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(other, "SELECT count(*) FROM notes WHERE form_w = 300", -1, &q, nullptr);
        QCOMPARE(sqlite3_step(q), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(q, 0), 0);
        // Resetting ends the other connection's read, so its next step sees what was committed
        // after the first one.
        sqlite3_reset(q);
        QVERIFY(batch.End());
        QCOMPARE(sqlite3_step(q), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(q, 0), 5);
        sqlite3_finalize(q);
        sqlite3_close(other);
    }

    // What a full download does to the store, case by case.
    void mergeDownload() {
        TNoteStore store;
        QVERIFY(store.Open(Path("merge.mdb")));
        const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
        TWindowState st{300, 200, 250, 150, true, 160, 0, "Tahoma", 9, false};
        // stored inserts a note, saves its text and marks it committed when asked. Each case
        // therefore starts either in step with the service or with local changes.
        auto stored = [&](const QString& id, const QString& text, bool committed) {
            QVERIFY(store.InsertNewNote(id, 0, 0, now));
            QVERIFY(store.SaveNote(id, text, st, 0, true));
            if (committed) QVERIFY(store.MarkCommitted({id}));
        };
        stored("kept", "old text", true);
        stored("attrs", "local text", true);
        stored("gone", "bye", true);
        stored("dirty", "typed offline", false);
        stored("dirtygone", "typed offline too", false);
        stored("audio", "rec", true);
        QVERIFY(store.SetAppearance("audio", TAppearanceColumn::IsTopMost, 1));
        QVERIFY(store.MarkCommitted({"audio"}));
        // RememberDeletion records an id as a pending deletion. That id has no row.
        QVERIFY(store.RememberDeletion("deletedhere"));

        // item builds a downloaded note whose appearance values differ from the local ones, so
        // each row shows whether the merge took them.
        auto item = [](const QString& id, const QString& text, int show) {
            TNoteItem i;
            i.NoteID = id;
            i.NNote = text;
            i.ShowNote = show;
            i.FontName = "Sans";
            i.FontSize = 12;
            i.FmTrans = 200;
            i.BGColorIdx = 4;
            return i;
        };
        TNoteItem audio = item("audio", "rec", 1);
        audio.NoteType = 1;
        audio.VoiceMd5 = "0123456789ABCDEF0123456789ABCDEF"; // upper case never matches
        // One item per case. kept brings new text and attrs has ShowNote 2. gone and nothere have
        // ShowNote 0. dirty and dirtygone carry uncommitted local changes. fresh is new,
        // deletedhere is pending deletion, and audio has a voice digest.
        const QVector<TNoteItem> items{item("kept", "new text", 1),
                                       item("attrs", "service text", 2),
                                       item("gone", "", 0),
                                       item("nothere", "", 0),
                                       item("dirty", "service", 1),
                                       item("dirtygone", "", 0),
                                       item("fresh", "from the phone", 1),
                                       item("deletedhere", "still listed", 1),
                                       audio};
        TMergeOutcome out;
        // The predicate returns true for every item.
        QVERIFY(store.MergeDownload(
            items, now, [](const TNoteItem&) { return true; }, out));

        auto row = [&](const char* id) { return PimoTest::ReadRow(store, id); };
        QCOMPARE(row("kept")->mynote, QString("new text"));
        QCOMPARE(row("kept")->fontsize, 12);
        QCOMPARE(row("kept")->form_x, 300);                    // the window's place stays local
        QCOMPARE(row("attrs")->mynote, QString("local text")); // shownote 2 keeps the text
        QCOMPARE(row("attrs")->bgcolorindex, 4);
        // ShowNote 0 from the service removes a committed note.
        QVERIFY(!row("gone"));
        // An uncommitted row keeps its text and stays uncommitted.
        QCOMPARE(row("dirty")->mynote, QString("typed offline"));
        QCOMPARE(row("dirty")->commited, 0);
        QVERIFY(row("dirtygone")); // local changes are never deleted
        QCOMPARE(row("fresh")->mynote, QString("from the phone"));
        // A new note is stored as committed, with the merge time as its ctime.
        QCOMPARE(row("fresh")->commited, 1);
        QCOMPARE(row("fresh")->ctime, now);
        // The pending deletion wins even though the service still lists the note.
        QVERIFY(!row("deletedhere"));
        // IsTopMost set locally survives the merge.
        QCOMPARE(row("audio")->istopmost, 1);

        // Removed follows the item order. It includes nothere, which had no row, and dirtygone,
        // whose row is kept. KeptLocal lists the uncommitted ids.
        QCOMPARE(out.Removed, QStringList({"gone", "nothere", "dirtygone"}));
        QCOMPARE(out.KeptLocal, QStringList({"dirty", "dirtygone"}));
        QCOMPARE(out.NewNotes.size(), 1);
        QCOMPARE(out.NewNotes.first().NoteID, QString("fresh"));
        QVERIFY(out.TextChanged);
        // Only audio is reported as an attachment.
        QCOMPARE(out.Attachments.size(), 1);
        QCOMPARE(out.Attachments.first().NoteId, QString("audio"));
        QStringList pending;
        QVERIFY(store.PendingDeletions(pending));
        QCOMPARE(pending, QStringList({"deletedhere"})); // still listed: retried

        // Only attributes and a kept text change: no text replaced.
        QVERIFY(store.MergeDownload({item("attrs", "service text", 2)}, now, {}, out));
        QVERIFY(!out.TextChanged);
        // Not listed any more: the deletion is done with.
        QVERIFY(store.MergeDownload({item("kept", "new text", 1)}, now, {}, out));
        QVERIFY(!out.TextChanged);
        QVERIFY(store.PendingDeletions(pending));
        QVERIFY(pending.isEmpty());
    }

    // An answer the service wrote before an upload it then took is older than
    // the row: a download or a refresh that arrives late leaves it alone.
    void lateAnswersDoNotUndoAnUpload() {
        TNoteStore store;
        QVERIFY(store.Open(Path("late.mdb")));
        TWindowState st{1, 2, 220, 100, true, 160, 0, "Tahoma", 9, false};
        QVERIFY(store.InsertNewNote("n", 0, 0, QDateTime::currentDateTime()));
        QVERIFY(store.SaveNote("n", "new text", st, 0, true));
        // UploadStamp is taken before the upload. Passing it to the merge and the refresh marks
        // their answers as older than the upload that follows.
        const quint64 asked = store.UploadStamp(); // the download is asked for
        int marked = 0;
        // MarkSentCommitted compares the rows as sent with the table and reports how many it
        // marked.
        QVERIFY(store.MarkSentCommitted(store.SelectUploadRows(QString(), true), marked));
        QCOMPARE(marked, 1);
        TNoteItem old;
        old.NoteID = "n";
        old.NNote = "old text";
        old.ShowNote = 1;
        TMergeOutcome out;
        // The older answer is held back: the note appears in KeptLocal and its text stays.
        QVERIFY(store.MergeDownload({old}, QDateTime::currentDateTime(), {}, out, asked));
        QCOMPARE(out.KeptLocal, QStringList({"n"}));
        bool updated = true;
        QVERIFY(store.RefreshFromService(old, updated, asked));
        QVERIFY(!updated);
        QCOMPARE(PimoTest::ReadRow(store, "n")->mynote, QString("new text"));
        // An answer asked for after the upload is taken.
        QVERIFY(
            store.MergeDownload({old}, QDateTime::currentDateTime(), {}, out, store.UploadStamp()));
        QCOMPARE(PimoTest::ReadRow(store, "n")->mynote, QString("old text"));
    }

    // An upload marks committed only what is still as it was sent.
    void changeDuringUploadStaysUncommitted() {
        TNoteStore store;
        QVERIFY(store.Open(Path("sent.mdb")));
        TWindowState st{1, 2, 220, 100, true, 160, 0, "Tahoma", 9, false};
        for (const char* id : {"same", "edited", "moved"}) {
            QVERIFY(store.InsertNewNote(id, 0, 0, QDateTime::currentDateTime()));
            QVERIFY(store.SaveNote(id, "text", st, 0, true));
        }
        // The rows as sent, captured before two notes change, one by new text and one by a new
        // rectangle.
        const TQueryResult sent = store.SelectUploadRows(QString(), true);
        QCOMPARE(sent.Rows.size(), 3);
        QVERIFY(store.SaveNote("edited", "text and more", st, 0, true));
        QVERIFY(store.SetRect("moved", 9, 9, 220, 100));
        int marked = -1;
        // Only the unchanged note is marked. The moved note stays at 0 even though SetRect alone
        // leaves commited as it is.
        QVERIFY(store.MarkSentCommitted(sent, marked));
        QCOMPARE(marked, 1);
        QCOMPARE(PimoTest::ReadRow(store, "same")->commited, 1);
        QCOMPARE(PimoTest::ReadRow(store, "edited")->commited, 0);
        QCOMPARE(PimoTest::ReadRow(store, "moved")->commited, 0);
        // Refreshing before editing leaves a row with changes alone.
        TNoteItem service;
        service.NoteID = "edited";
        service.NNote = "from the service";
        bool updated = true;
        // RefreshFromService skips a row that has uncommitted changes and sets updated to false.
        // The committed row takes the service text.
        QVERIFY(store.RefreshFromService(service, updated));
        QVERIFY(!updated);
        QCOMPARE(PimoTest::ReadRow(store, "edited")->mynote, QString("text and more"));
        service.NoteID = "same";
        QVERIFY(store.RefreshFromService(service, updated));
        QVERIFY(updated);
        QCOMPARE(PimoTest::ReadRow(store, "same")->mynote, QString("from the service"));
    }

    void usedFromTwoThreadsAtOnce() {
        TNoteStore store;
        QVERIFY(store.Open(Path("threads.mdb")));
        const int perThread = 200;
        std::atomic<int> failures{0};
        // Each thread inserts, saves, reads back and selects perThread notes on the same store
        // object. failures counts every failed call and every read that does not return the saved
        // text, and it is atomic because both threads increment it.
        auto work = [&](const QString& prefix) {
            for (int i = 0; i < perThread; ++i) {
                const QString id = prefix + QString::number(i);
                if (!store.InsertNewNote(id, i, i, QDateTime::currentDateTime())) ++failures;
                TWindowState st{i, i, 220, 100, true, 160, 0, "Tahoma", 9, false};
                if (!store.SaveNote(id, "text " + id, st, 0, true)) ++failures;
                // value_or gives an empty row when the note is missing, so a missing note counts
                // as a failure.
                if (PimoTest::ReadRow(store, id).value_or(TNoteRow{}).mynote != "text " + id)
                    ++failures;
                store.SelectUploadRows();
            }
        };
        // QThread::create runs the lambda with prefix "w" on a new thread while this thread runs
        // it with prefix "ui", so the ids never clash.
        QThread* worker = QThread::create(work, QString("w"));
        worker->start();
        work("ui");
        // Waits up to 60 seconds for the worker to finish before the totals are checked.
        QVERIFY(worker->wait(60000));
        delete worker;
        QCOMPARE(failures.load(), 0);
        QCOMPARE(PimoTest::ReadVisible(store).size(), 2 * perThread);
        // Every saved note is uncommitted, so all 2 * perThread notes are selected for upload.
        QCOMPARE(store.SelectUploadRows().Rows.size(), 2 * perThread);
    }
};

PIMO_TEST_MAIN(TestNoteStore)
#include "test_notestore.moc"
