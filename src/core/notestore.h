#pragma once
// The local note store: the table `notes` in the file orvalet.mdb, one row per
// note. This is the only place that holds SQL. Every value is bound; work on
// several rows runs in one transaction. One connection serves the
// user-interface thread and the workers; calls are serialized.

#include <QDateTime>
#include <QRecursiveMutex>
#include <QString>
#include <QVector>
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

class TNoteStore {
public:
    static const QStringList& Columns(); // the 28 columns, in table order

    TNoteStore() = default;
    ~TNoteStore();
    TNoteStore(const TNoteStore&) = delete;
    TNoteStore& operator=(const TNoteStore&) = delete;

    // Opens the database file. A missing file is created with the table when
    // `create` is set; otherwise opening fails.
    bool Open(const QString& path, bool create = true);
    bool IsOpen() const { return FDb != nullptr; }
    void Close();
    // The store's text for the last failure.
    QString LastError() const;

    // Brings an older table up to the current columns.
    bool UpgradeNotesTable();
    bool ColumnExists(const QString& column);

    // --- reading
    QVector<TNoteRow> ReadVisibleNotes();
    std::optional<TNoteRow> ReadNote(const QString& id);
    QVector<THiddenNote> ReadHiddenNotes();
    QStringList ReadAllTexts();
    int CountOtherNotes(const QString& id);
    // Rows waiting for upload (text and id present, `commited` 0 or null),
    // optionally only one id; `withNoteType` adds the column `notetype`.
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
    bool MarkCommitted(const QStringList& ids);

private:
    class TStatement;
    bool Exec(const char* sql);
    bool Run(const char* sql, const QVariantList& binds);
    bool Fail(const QString& what);
    QVector<TNoteRow> ReadRows(const char* sql, const QVariantList& binds);

    sqlite3* FDb = nullptr;
    mutable QRecursiveMutex FMutex;
    QString FLastError;
};
