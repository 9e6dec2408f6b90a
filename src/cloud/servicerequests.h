#pragma once
// The requests of the note program to its services, built exactly as the
// services expect them: address and query string, method, form fields in
// their order, encoding, profile. Nothing here sends anything or keeps state;
// hand the result to THttpClient.
//
// Credentials come in as one TServiceCredentials snapshot taken by the
// caller, so that a sign-in or sign-out on the user-interface thread never
// gives a request half old and half new values.
//
// Query values are form-encoded: the identifiers and digests the program
// sends (digits, hexadecimal digits, "-") go out unchanged, and an odd value
// from a file or the network cannot add or change parameters.

#include "httpclient.h"

#include "core/notetypes.h"
#include "core/servicesettings.h"

#include <QString>
#include <QStringList>

class TNoteOptions;

struct TServiceCredentials {
    QString UserID;   // account number in decimal; empty when nobody is signed in
    QString UserName; // account name as typed at sign-in
    QString UserPass; // PasswordDigest of the password
    QString PcID;     // this installation's identifier
    QString AffId;    // sent only with the sign-up
};

// One consistent copy of the account and identity settings.
TServiceCredentials CredentialsSnapshot(const TNoteOptions& options);

// MD5 of the password's UTF-8 bytes, 32 lower-case hexadecimal digits. The
// services take it as the account's credential.
QString PasswordDigest(const QString& password);

// The form encoding of the HTTP client: ASCII letters, digits and "*-._"
// stay, a space becomes "+", every other character "%XX" per byte of its
// UTF-8 form.
QByteArray FormEncodeComponent(const QString& text);
// A form body from lines "name=value": name and value are encoded separately
// (split at the first "="), a line without "=" is encoded whole, and the
// lines are joined with "&".
QByteArray FormEncodeLines(const QStringList& lines);

// Content-Type of every form post.
extern const QByteArray FormContentType;

// The upload of notes (update_note.php). `notesXml` is the notes document
// (NotesToXml); it travels as UTF-8, put through UrlEncode and form-encoded
// again. `fields` are the changed fields (empty: all).
THttpRequest BuildUploadNotesRequest(const TServiceSettings& settings,
                                     const TServiceCredentials& credentials, TUploadFields fields,
                                     const QString& notesXml);
// The last upload when the program closes: same address without
// uploadfields and os, plain profile, and bounded by UploadOnCloseDeadlineMs
// so that a silent service cannot hold the close.
constexpr int UploadOnCloseDeadlineMs = 10000;
THttpRequest BuildUploadOnCloseRequest(const TServiceSettings& settings,
                                       const TServiceCredentials& credentials,
                                       const QString& notesXml);
// Deletion of a note on the service (del_note.php); its reply is not read.
THttpRequest BuildDeleteNoteRequest(const TServiceSettings& settings,
                                    const TServiceCredentials& credentials, const QString& noteId);
// Every note of the account (get_notes.php).
THttpRequest BuildGetNotesRequest(const TServiceSettings& settings,
                                  const TServiceCredentials& credentials);
// One note (get_single_note.php).
THttpRequest BuildGetSingleNoteRequest(const TServiceSettings& settings,
                                       const TServiceCredentials& credentials,
                                       const QString& noteId);
// The attachment of an audio (1) or handwritten (2) note (downloadfiles.php).
THttpRequest BuildAttachmentRequest(const TServiceSettings& settings,
                                    const TServiceCredentials& credentials, const QString& noteId,
                                    int noteType);
// The same without the note type, as the refresh before editing asks for
// the recording of an audio note.
THttpRequest BuildSingleNoteAttachmentRequest(const TServiceSettings& settings,
                                              const TServiceCredentials& credentials,
                                              const QString& noteId);
// The service information naming the push server (NoteSiteUrl/pimonote.xml).
THttpRequest BuildServiceInfoRequest(const TServiceSettings& settings);

// Sign-in: the typed account name (sent trimmed) and the typed password, of
// which only the digest is sent.
THttpRequest BuildSignInRequest(const TServiceSettings& settings, const QString& typedName,
                                const QString& password, const QString& appVersion);

// What the sign-up dialog collects, as typed.
struct TSignUpForm {
    QString Email; // the account name; sent trimmed as username, as typed as uemail
    QString Password;
    QString UName;
    QString Tel;
    QString Mobile;
    QString Site;
    QString Province;
    QString City;
    QString QQ;
    QString Msn;
    QString Remark;
};
// Sign-up: the only request that carries the password itself (over TLS).
THttpRequest BuildSignUpRequest(const TServiceSettings& settings, const TSignUpForm& form,
                                const TServiceCredentials& credentials);

// The flags of the advertisement request: UrlEncode of "Pimo Note", and
// UrlEncode of "v" + the program version (1.0.13.0 gives v1%2E0%2E13%2E0).
QString AdvertisementAppFlag();
QString AdvertisementVersionFlag(const QString& appVersion);
// The advertisement list for the system language `langId` (2052, 1033...).
THttpRequest BuildAdvertisementRequest(const TServiceSettings& settings, int langId,
                                       const QString& appFlag, const QString& versionFlag);

// The feedback form; every value is UrlEncoded and then form-encoded again.
THttpRequest BuildFeedbackRequest(const TServiceSettings& settings, const QString& name,
                                  const QString& email, const QString& content,
                                  const QString& appVersion);

// Pages opened in an embedded browser or the user's own programs.
QString QrDownloadPageUrl(const TServiceSettings& settings, const TServiceCredentials& credentials);
// The update history of a note: a POST the embedded browser makes itself
// (Url, Body and ContentType are what it needs).
THttpRequest BuildUpdateHistoryRequest(const TServiceSettings& settings,
                                       const TServiceCredentials& credentials,
                                       const QString& noteId);
QString HomePageUrl(const TServiceSettings& settings, const QString& appVersion);
QString ForgotPasswordUrl(const TServiceSettings& settings);
QString SupportMailUrl(const TServiceSettings& settings);
