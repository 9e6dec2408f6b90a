/*
 * Turns a page request into one compact JSON line and back, the form in which the note program
 * sends requests over the local socket and the page window program reads them, and does the same
 * for the short "loaded" answer that travels the other way. ToLine writes every field, with the
 * body as base64 and the window handle as decimal text. FromLine rejects any line whose kind,
 * method, size or address scheme falls outside the accepted set before it fills in the result.
 * LoadedLine writes exactly what ParseLoadedLine accepts.
 */
#include "webpagerequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {
// Any kind other than UpdateHistory is written as "qrcode", which FromLine maps back to
// QrDownload.
const char* KindName(TWebPageRequest::TKind kind) {
    return kind == TWebPageRequest::TKind::UpdateHistory ? "history" : "qrcode";
}
} // namespace

QByteArray TWebPageRequest::ToLine() const {
    QJsonObject o;
    o.insert(QStringLiteral("kind"), QLatin1String(KindName(Kind)));
    o.insert(QStringLiteral("caption"), Caption);
    o.insert(QStringLiteral("width"), ClientSize.width());
    o.insert(QStringLiteral("height"), ClientSize.height());
    o.insert(QStringLiteral("url"), Url);
    o.insert(QStringLiteral("method"), QString::fromLatin1(Method));
    o.insert(QStringLiteral("body"), QString::fromLatin1(Body.toBase64()));
    o.insert(QStringLiteral("contentType"), QString::fromLatin1(ContentType));
    // As text: a JSON number cannot hold every 64-bit handle exactly.
    o.insert(QStringLiteral("transientFor"), QString::number(quint64(TransientFor)));
    // The newline ends the line, since both readers split on '\n'. Compact output keeps the JSON
    // itself free of newlines.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

bool TWebPageRequest::FromLine(const QByteArray& line, TWebPageRequest* out) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
    const QString kind = o.value(QStringLiteral("kind")).toString();
    if (kind != QLatin1String("qrcode") && kind != QLatin1String("history")) return false;
    const QString method = o.value(QStringLiteral("method")).toString();
    if (method != QLatin1String("GET") && method != QLatin1String("POST")) return false;
    const int w = o.value(QStringLiteral("width")).toInt();
    const int h = o.value(QStringLiteral("height")).toInt();
    // A missing or non-number width or height reads as 0 and fails here.
    if (w <= 0 || h <= 0 || w > 10000 || h > 10000) return false;
    // Web pages only: nothing on this computer is opened through here.
    const QUrl url(o.value(QStringLiteral("url")).toString());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    // Nothing is written to out unless every check above passed.
    TWebPageRequest r;
    r.Kind = kind == QLatin1String("history") ? TKind::UpdateHistory : TKind::QrDownload;
    r.Caption = o.value(QStringLiteral("caption")).toString();
    r.ClientSize = QSize(w, h);
    // The address is kept as the text received, not as QUrl's parsed form.
    r.Url = o.value(QStringLiteral("url")).toString();
    r.Method = method.toLatin1();
    r.Body = QByteArray::fromBase64(o.value(QStringLiteral("body")).toString().toLatin1());
    r.ContentType = o.value(QStringLiteral("contentType")).toString().toLatin1();
    // A missing or non-numeric value gives 0 here.
    r.TransientFor = quintptr(o.value(QStringLiteral("transientFor")).toString().toULongLong());
    *out = r;
    return true;
}

bool TWebPageRequest::operator==(const TWebPageRequest& o) const {
    return Kind == o.Kind && Caption == o.Caption && ClientSize == o.ClientSize && Url == o.Url &&
           Method == o.Method && Body == o.Body && ContentType == o.ContentType &&
           TransientFor == o.TransientFor;
}

QByteArray LoadedLine(bool ok) {
    return ok ? QByteArrayLiteral("loaded 1\n") : QByteArrayLiteral("loaded 0\n");
}

bool ParseLoadedLine(const QByteArray& line, bool* ok) {
    const QByteArray t = line.trimmed();
    if (t != "loaded 1" && t != "loaded 0") return false;
    *ok = t.endsWith('1');
    return true;
}
