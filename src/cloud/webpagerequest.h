#pragma once
// What the page window program (orvalet-web) is asked to show: one window
// with an embedded browser and the request it opens. The note program sends
// it as one line of JSON over a local socket that only this user can open;
// the request may carry the account's credential, so it never travels on a
// command line.

#include <QByteArray>
#include <QSize>
#include <QString>

struct TWebPageRequest {
    enum class TKind {
        QrDownload,   // no text selection, no scroll bars, no context menu
        UpdateHistory // the only context menu is the one of selected text
    };
    TKind Kind = TKind::QrDownload;
    QString Caption;
    QSize ClientSize;
    QString Url;
    QByteArray Method = "GET"; // "GET" or "POST"
    QByteArray Body;           // POST only, sent as it is
    QByteArray ContentType;    // POST only
    // Native handle of the window that owns this one (0: none); the page
    // window then stays above it.
    quintptr TransientFor = 0;

    // One line of JSON, ending in "\n".
    QByteArray ToLine() const;
    // False for anything that is not such a line, and for an address that
    // is not http or https.
    static bool FromLine(const QByteArray& line, TWebPageRequest* out);

    bool operator==(const TWebPageRequest& o) const;
};

// The page window program's report of a finished page load: "loaded 1" or
// "loaded 0", one per line.
QByteArray LoadedLine(bool ok);
// True when `line` is such a report; `ok` tells how the load ended.
bool ParseLoadedLine(const QByteArray& line, bool* ok);
