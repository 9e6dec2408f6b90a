#pragma once
// Reading what the services answer. Every reader takes any bytes the network
// may deliver: a reply of an unexpected shape reads as empty, never as a
// fault, and nothing here keeps state.
//
// XML replies are read as the reply declares them: with the character set of
// the HTTP reply when it names one, else by the document's own declaration
// (UTF-8 by default). A document that is not well-formed yields nothing.
// Text replies are decoded (THttpReply::Text) and compared exactly, without
// trimming.

#include "httpclient.h"

#include "core/notetypes.h"

#include <QVector>

// --- notes (get_notes.php, get_single_note.php) ---------------------------

// The NOTEITEM children of a NOTES document, in document order, each read
// with XmlNodeToNoteItem. Any other root, or a broken document: no notes.
QVector<TNoteItem> ReadNotesXml(const QByteArray& body, const QByteArray& charset = {});

struct TNotesReply {
    bool Failed = false;             // the request failed (the reply carries why)
    bool CredentialsRefused = false; // the text was exactly "-2"
    QVector<TNoteItem> Notes;        // empty for a blank or unexpected reply
};
TNotesReply ReadNotesReply(const THttpReply& reply);

// --- upload (update_note.php) ---------------------------------------------

enum class TUploadResult {
    Stored,             // "0": mark the sent notes committed
    CredentialsRefused, // "-2"
    Failed              // any other text, or no answer
};
TUploadResult ReadUploadReply(const THttpReply& reply);

// --- sign-in --------------------------------------------------------------

constexpr int SignInNetworkError = -999; // the request failed
constexpr int SignInNoReply = -1000;     // the reply was empty

struct TSignInReply {
    int Code = SignInNoReply;
    int AccountNumber = 0;
    // True when the reply carried the 8 bytes of code and account number;
    // only then does the account number replace CurrentUserId.
    bool HasAccountNumber = false;
};
// The 8-byte reply: little-endian 32-bit result code, then the account
// number. Empty, or too short to hold both: SignInNoReply.
TSignInReply ParseSignInReply(const QByteArray& body);
// As above; a failed request gives SignInNetworkError.
TSignInReply ReadSignInReply(const THttpReply& reply);

enum class TSignInResult {
    SignedIn,     // 0
    NoSuchUser,   // -1: account does not exist or wrong password
    Refused,      // -2, -3, -4: the dialog shows nothing
    NetworkError, // -999
    Unknown       // anything else, and -1000
};
TSignInResult ClassifySignIn(int code);

// --- sign-up and feedback -------------------------------------------------

enum class TSignUpResult {
    Success,        // "0"
    IncompleteInfo, // "-1"
    ExistingUser,   // "-2"
    NetworkError,   // "-999", a failed request, or an empty reply
    Unknown
};
TSignUpResult ReadSignUpReply(const THttpReply& reply);

enum class TFeedbackResult {
    Success,        // "0"
    IncompleteInfo, // "-1"
    NetworkError,   // "-999" or a failed request
    Unknown         // any other text, also an empty one
};
TFeedbackResult ReadFeedbackReply(const THttpReply& reply);

// --- advertisement list and service information ---------------------------

// The aditem children of an ads document whose adtext and adurl are both
// non-empty, in document order.
QVector<TAdItem> ReadAdvertisementXml(const QByteArray& body, const QByteArray& charset = {});

// The push server named by basicinfo/asyncserver; empty when the document
// names none (the built-in address then stays in force).
QString ReadServiceInfoXml(const QByteArray& body, const QByteArray& charset = {});
