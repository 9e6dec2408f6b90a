#pragma once
// The service's store: accounts, notes (keyed by account and note id, with
// tombstones for deleted notes), every text a note had, attachments and
// feedback. It goes through Qt SQL with portable statements and bound values;
// SQLite is the backend built now.

#include "credentials.h"
#include "notexml.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <optional>

struct TNewAccount {
    QString Email;
    QString Digest; // the password digest; only its stretched form is stored
    QString Name;
    QString Tel, Mobile, Site, Province, City, QQ, Msn, Remark, RegFrom, AffId;
};

struct THistoryEntry {
    QString Text;
    qint64 SavedMs = 0;
};

struct TAttachment {
    int NoteType = 0;
    QByteArray Content;
};

struct TFeedback {
    QString Name, Email, Content, Product, Remote;
};

class TServerStore {
public:
    TServerStore();
    ~TServerStore();
    TServerStore(const TServerStore&) = delete;
    TServerStore& operator=(const TServerStore&) = delete;

    bool Open(const QString& path, QString* error);
    QString LastError() const { return FLastError; }

    enum class TAddResult { Added, Exists, Failed };
    TAddResult AddAccount(const TNewAccount& account, qint64* userId);
    // The account number of the e-mail address, 0 when there is none.
    qint64 FindAccount(const QString& email);
    // Sign-in: the account number, or 0 for an unknown account or a wrong
    // credential.
    qint64 SignIn(const QString& email, const QString& digest);
    bool CheckCredential(qint64 userId, const QString& digest);
    // The push server's login check: the account number, the name the user
    // signed in with and the credential must all belong together.
    bool CheckLogin(qint64 userId, const QString& name, const QString& digest);

    // Stores the uploaded notes in one transaction. `mask` holds, per upload
    // field, whether that field changes an existing note.
    bool ApplyUpload(qint64 userId, const QVector<TUploadedNote>& notes,
                     const std::array<bool, 11>& mask);
    enum class TDeleteResult { Deleted, Unknown, Failed };
    TDeleteResult DeleteNote(qint64 userId, const QString& noteId);
    // Every note of the account, tombstones included, in the order they were
    // made; with a note id only that note when it is live.
    std::optional<QVector<TNoteRow>> ReadNotes(qint64 userId);
    std::optional<QVector<TNoteRow>> ReadLiveNote(qint64 userId, const QString& noteId);
    std::optional<TAttachment> ReadAttachment(qint64 userId, const QString& noteId);
    // Newest first.
    std::optional<QVector<THistoryEntry>> NoteHistory(qint64 userId, const QString& noteId);
    // A note with an attached recording (1) or picture (2); returns its id.
    std::optional<QString> AddAttachedNote(qint64 userId, int noteType, const QByteArray& content,
                                           const QString& text);

    bool AddFeedback(const TFeedback& feedback);

    // Account numbers are given out from here up.
    static constexpr qint64 FirstAccountNumber = 12345;

private:
    bool Exec(class QSqlQuery& query);
    bool BeginWrite();
    bool Commit();
    void Rollback();
    bool CreateSchema();
    bool AddHistory(qint64 userId, const QString& noteId, const QString& text, qint64 now);
    bool ApplyOne(qint64 userId, const TUploadedNote& note, const std::array<bool, 11>& mask,
                  qint64 now);

    QString FConnection;
    QString FLastError;
    TCredentialCache FCache;
};
