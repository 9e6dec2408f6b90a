/*
 * Builds the service's HTML pages as UTF-8 bytes. Each public function supplies a title and a body
 * fragment to the shared Page wrapper, which adds the document frame and the inline stylesheet.
 * Text that comes from callers or the store goes through HtmlEscape before it is placed in markup.
 * Body fragments built here are trusted as markup.
 */
#include "pages.h"

#include "formcodec.h"

#include <QDateTime>

namespace {

// The title is escaped here and used twice, in the title tag and the h1. body is inserted
// unescaped, so callers must escape whatever they put into it. The multi-argument arg substitutes
// in a single pass, so a "%2" inside the title is not expanded again.
QByteArray Page(const QString& title, const QString& body) {
    // Built once and shared by all pages.
    static const QString css = QStringLiteral(
        "body{margin:0;font:15px/1.5 'DejaVu Sans',Arial,sans-serif;color:#333;"
        "background:#fffbe0}"
        ".strip{height:10px;background:#feea3e}"
        "main{max-width:720px;margin:0 auto;padding:18px 22px}"
        "h1{font-size:22px;font-weight:normal;margin:4px 0 14px}"
        "p{margin:0 0 12px}"
        "ul{margin:0 0 12px;padding-left:22px}"
        ".note{background:#fff;border:1px solid #eadc8a;border-radius:6px;padding:10px 12px;"
        "margin:0 0 10px;box-shadow:0 1px 2px rgba(0,0,0,.08)}"
        ".when{color:#777;font-size:13px;margin-bottom:4px}"
        ".text{white-space:pre-wrap;word-wrap:break-word}"
        ".quiet{color:#777}");
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width\">"
                                        "<title>%1</title><style>%2</style></head>"
                                        "<body><div class=\"strip\"></div><main><h1>%1</h1>%3"
                                        "</main></body></html>\n")
                             .arg(HtmlEscape(title), css, body);
    return html.toUtf8();
}

} // namespace

QByteArray HomePage() {
    return Page(
        QStringLiteral("Pimo Note service"),
        QStringLiteral("<p>This is a Pimo Note service. Sign in from the note program to keep "
                       "your notes in step on all your computers.</p><ul>"
                       "<li>Notes are kept per account; a deleted note disappears everywhere.</li>"
                       "<li>Each note's earlier texts can be read from its menu "
                       "(Update History).</li>"
                       "<li>A note changed on one computer reaches the others at once.</li>"
                       "</ul>"));
}

QByteArray ForgotPasswordPage() {
    return Page(QStringLiteral("Forgot your password?"),
                QStringLiteral("<p>This service does not send passwords or reset links by "
                               "e-mail.</p><p>Ask the person who runs this service to make "
                               "you a new account.</p>"));
}

QByteArray PortableVersionPage() {
    return Page(QStringLiteral("Pimo Note without installation"),
                QStringLiteral("<p>This service does not offer the program for download. Ask "
                               "the person who runs it where to get Pimo Note.</p>"));
}

QByteArray QrDownloadPage(const QString& userId) {
    QString body = QStringLiteral(
        "<p>With the phone application you take your notes with you. It signs in to the same "
        "account with the QR code that the note program shows under My Account.</p>"
        "<p class=\"quiet\">This service does not offer the phone application for "
        "download.</p>");
    // The account line appears only when an id was given.
    if (!userId.isEmpty())
        body += QStringLiteral("<p class=\"quiet\">Account number: %1</p>").arg(HtmlEscape(userId));
    return Page(QStringLiteral("Pimo Note on your phone"), body);
}

// Entries are shown in the order given, which NoteHistory makes newest first. Times are formatted
// in the server's local time zone from the stored milliseconds. An empty list shows a single
// notice. The note id line is added in every case.
QByteArray HistoryPage(const QString& noteId, const QVector<THistoryEntry>& entries) {
    QString body;
    if (entries.isEmpty()) {
        body = QStringLiteral("<p class=\"quiet\">The service has kept no text of this note.</p>");
    } else {
        for (const THistoryEntry& entry : entries) {
            // For example, a SavedMs of 0 shows the epoch in local time, such as 1970-01-01
            // 00:00:00 on a UTC host.
            const QString when = QDateTime::fromMSecsSinceEpoch(entry.SavedMs)
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            body += QStringLiteral("<div class=\"note\"><div class=\"when\">%1</div>"
                                   "<div class=\"text\">%2</div></div>")
                        .arg(when, HtmlEscape(entry.Text));
        }
    }
    body += QStringLiteral("<p class=\"quiet\">Note %1</p>").arg(HtmlEscape(noteId));
    return Page(QStringLiteral("Note history"), body);
}

// Both title and text are escaped: the title inside Page and the text here.
QByteArray MessagePage(const QString& title, const QString& text) {
    return Page(title, QStringLiteral("<p>%1</p>").arg(HtmlEscape(text)));
}
