#include "common/testmain.h"

#include "core/notestore.h"

#include <QThread>
#include <sqlite3.h>

namespace {

// Builds a database file the way an older installation left it: only the
// first `columns` of the table, with one row.
void MakeOldDatabase(const QString& path, const QString& columnsSql, const QString& insertSql) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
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
    int v = -2;
    if (sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_type(st, 0) == SQLITE_NULL ? -1 : sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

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
        TNoteStore store;
        QVERIFY2(store.Open(Path("new.mdb")), qPrintable(store.LastError()));
        QCOMPARE(TableColumns(Path("new.mdb")), TNoteStore::Columns());
        QCOMPARE(TNoteStore::Columns().size(), 28);
        QVERIFY(store.UpgradeNotesTable());
        QCOMPARE(TableColumns(Path("new.mdb")).size(), 28);
    }

    void openFailures() {
        TNoteStore store;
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
        QVERIFY2(store.UpgradeNotesTable(), qPrintable(store.LastError()));
        QCOMPARE(TableColumns(path), TNoteStore::Columns());
        auto row = store.ReadNote("old");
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
        QCOMPARE(cols.size(), 28);
        QCOMPARE(cols.last(), QString("autoheight"));
        QCOMPARE(cols.count("ishiddenmode"), 1);
        QCOMPARE(store.ReadNote("p")->showaslist, 3); // existing values untouched
    }

    void newNoteAndUploadSelection() {
        const QString path = Path("upload.mdb");
        TNoteStore store;
        QVERIFY(store.Open(path));
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(store.InsertNewNote("A", 1690, 10, now));
        auto row = store.ReadNote("A");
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
        QVERIFY(store.SaveNote("A", "hello", st, 0, true));
        TQueryResult up = store.SelectUploadRows();
        QVERIFY(up.Open);
        QCOMPARE(up.Rows.size(), 1);
        QCOMPARE(up.Columns.size(), 20);
        QCOMPARE(up.Text(0, "mynote"), QString("hello"));
        QCOMPARE(store.SelectUploadRows("A", true).Columns.last(), QString("notetype"));
        QCOMPARE(store.SelectUploadRows("other").Rows.size(), 0);

        QVERIFY(store.MarkCommitted({"A"}));
        QCOMPARE(CommitedRaw(path, "A"), 1);
        QCOMPARE(store.SelectUploadRows().Rows.size(), 0);
        // Storing only the rectangle leaves `commited` alone; an appearance change clears it.
        QVERIFY(store.SetRect("A", 5, 6, 300, 200));
        QCOMPARE(CommitedRaw(path, "A"), 1);
        QVERIFY(store.SetAppearance("A", TAppearanceColumn::ShowAsList, 4));
        QCOMPARE(CommitedRaw(path, "A"), 0);
        QCOMPARE(store.ReadNote("A")->showaslist, 4);
        QCOMPARE(store.ReadNote("A")->form_w, 300);
    }

    void valuesAreBoundNotSpliced() {
        TNoteStore store;
        QVERIFY(store.Open(Path("bind.mdb")));
        const QString evil = "x'); DROP TABLE notes; --";
        QVERIFY(store.InsertNewNote(evil, 0, 0, QDateTime::currentDateTime()));
        TWindowState st;
        QVERIFY(store.SaveNote(evil, QString::fromUtf8("it's \"quoted\" 中文"), st, 0, true));
        auto row = store.ReadNote(evil);
        QVERIFY(row);
        QCOMPARE(row->mynote, QString::fromUtf8("it's \"quoted\" 中文"));
        QCOMPARE(store.CountOtherNotes("nobody"), 1);
    }

    void hiddenNotesAndDeletes() {
        TNoteStore store;
        QVERIFY(store.Open(Path("hidden.mdb")));
        const QDateTime t = QDateTime::currentDateTime();
        for (const char* id : {"a", "b", "c"})
            QVERIFY(store.InsertNewNote(id, 0, 0, t));
        QVERIFY(store.SetShowNote("b", 0));
        QCOMPARE(store.ReadVisibleNotes().size(), 2);
        const auto hidden = store.ReadHiddenNotes();
        QCOMPARE(hidden.size(), 1);
        QCOMPARE(hidden[0].Id, QString("b"));
        QCOMPARE(store.CountOtherNotes("a"), 2);
        QVERIFY(store.DeleteNote("a"));
        QVERIFY(!store.ReadNote("a"));
        QVERIFY(store.ClearNoteText("c"));
        QCOMPARE(store.ReadAllTexts(), QStringList({"", ""}));
        QVERIFY(store.SetEdgeTab("c", true, 2, 1904, 300));
        auto c = store.ReadNote("c");
        QCOMPARE(c->ishiddenmode, 1);
        QCOMPARE(c->hiddenpos, 2);
        QCOMPARE(c->hiddenposx, 1904);
        QVERIFY(store.SetEdgeTabPos("c", 1904, 500));
        QCOMPARE(store.ReadNote("c")->hiddenposy, 500);
        QVERIFY(store.SetAlert("c", 3, "1", "08:30:00", ""));
        QCOMPARE(store.ReadNote("c")->alertvalue2, QString("08:30:00"));
    }

    void usedFromTwoThreadsAtOnce() {
        TNoteStore store;
        QVERIFY(store.Open(Path("threads.mdb")));
        const int perThread = 200;
        std::atomic<int> failures{0};
        auto work = [&](const QString& prefix) {
            for (int i = 0; i < perThread; ++i) {
                const QString id = prefix + QString::number(i);
                if (!store.InsertNewNote(id, i, i, QDateTime::currentDateTime())) ++failures;
                TWindowState st{i, i, 220, 100, true, 160, 0, "Tahoma", 9, false};
                if (!store.SaveNote(id, "text " + id, st, 0, true)) ++failures;
                if (store.ReadNote(id).value_or(TNoteRow{}).mynote != "text " + id) ++failures;
                store.SelectUploadRows();
            }
        };
        QThread* worker = QThread::create(work, QString("w"));
        worker->start();
        work("ui");
        QVERIFY(worker->wait(60000));
        delete worker;
        QCOMPARE(failures.load(), 0);
        QCOMPARE(store.ReadVisibleNotes().size(), 2 * perThread);
        QCOMPARE(store.SelectUploadRows().Rows.size(), 2 * perThread);
    }
};

PIMO_TEST_MAIN(TestNoteStore)
#include "test_notestore.moc"
