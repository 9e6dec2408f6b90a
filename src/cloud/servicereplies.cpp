/*
 * Turns service replies into plain results. Text replies are decoded and compared as exact codes.
 * XML replies go through a reader from XmlReader, are moved to the root by ToRoot and walked child
 * by child, then drained by WellFormedToEnd, so a fault anywhere discards the whole result. The
 * helpers share only the reader passed to them.
 */
#include "servicereplies.h"

#include "core/helpers.h"

#include <QXmlStreamReader>
#include <QtEndian>
#include <memory>

namespace {

// A declared character set wins over the document's own declaration, as the
// text has already been decoded with it; without one the XML rules decide.
std::unique_ptr<QXmlStreamReader> XmlReader(const QByteArray& body, const QByteArray& charset) {
    // Once the body is decoded to a QString, the reader ignores any encoding named in the XML
    // declaration.
    if (!charset.isEmpty())
        return std::make_unique<QXmlStreamReader>(DecodeReplyText(body, charset));
    return std::make_unique<QXmlStreamReader>(body);
}

// Moves to the root element; false when there is none.
bool ToRoot(QXmlStreamReader& r) {
    while (!r.atEnd()) {
        // A parse error also ends the loop, because atEnd turns true on an error, so a broken
        // prologue gives false.
        if (r.readNext() == QXmlStreamReader::StartElement) return true;
    }
    return false;
}

// Reads to the end so that content after the root counts as a fault too.
bool WellFormedToEnd(QXmlStreamReader& r) {
    while (!r.atEnd())
        r.readNext();
    return !r.hasError();
}

// Text of an element with its descendants', trimmed as the services'
// indentation would otherwise stay in it.
QString ElementText(QXmlStreamReader& r) {
    return r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
}

} // namespace

QVector<TNoteItem> ReadNotesXml(const QByteArray& body, const QByteArray& charset) {
    auto r = XmlReader(body, charset);
    if (!ToRoot(*r) || r->name() != QLatin1String("NOTES")) return {};
    QVector<TNoteItem> notes;
    // readNextStartElement walks only the root's direct children and returns false at the root's
    // end tag or on an error. A NOTEITEM nested inside another child is skipped along with that
    // child.
    while (r->readNextStartElement()) {
        if (r->name() == QLatin1String("NOTEITEM"))
            notes << XmlNodeToNoteItem(*r);
        else
            r->skipCurrentElement();
    }
    // A fault after the last child, such as a second root in "<NOTES/><x/>", still discards every
    // note read so far.
    if (!WellFormedToEnd(*r)) return {};
    return notes;
}

TNotesReply ReadNotesReply(const THttpReply& reply) {
    TNotesReply out;
    if (!reply.Ok()) {
        out.Failed = true;
        return out;
    }
    const QString text = reply.Text();
    // This is checked before any XML parsing, and the comparison is exact: " -2" is not blank, so
    // it goes to the XML reader, finds no root and gives no notes.
    if (text == QLatin1String("-2")) {
        out.CredentialsRefused = true;
        return out;
    }
    // A whitespace-only reply counts as success with no notes, not as a failure.
    if (text.trimmed().isEmpty()) return out;
    out.Notes = ReadNotesXml(reply.Body, reply.Charset);
    return out;
}

TUploadResult ReadUploadReply(const THttpReply& reply) {
    if (!reply.Ok()) return TUploadResult::Failed;
    const QString text = reply.Text();
    if (text == QLatin1String("0")) return TUploadResult::Stored;
    if (text == QLatin1String("-2")) return TUploadResult::CredentialsRefused;
    return TUploadResult::Failed;
}

TSignInReply ParseSignInReply(const QByteArray& body) {
    TSignInReply out;
    // A reply too short to hold both numbers would leave them half read.
    if (body.size() < 8) return out;
    const auto* p = reinterpret_cast<const uchar*>(body.constData());
    // Example: the bytes 00 00 00 00 2A 00 00 00 give Code 0 and AccountNumber 42. Bytes past the
    // eighth are ignored.
    out.Code = qFromLittleEndian<qint32>(p);
    out.AccountNumber = qFromLittleEndian<qint32>(p + 4);
    out.HasAccountNumber = true;
    return out;
}

TSignInReply ReadSignInReply(const THttpReply& reply) {
    if (!reply.Ok()) {
        TSignInReply out;
        // Only Code is set, so HasAccountNumber stays false and no account number is taken from a
        // failed request.
        out.Code = SignInNetworkError;
        return out;
    }
    return ParseSignInReply(reply.Body);
}

TSignInResult ClassifySignIn(int code) {
    switch (code) {
    case 0:
        return TSignInResult::SignedIn;
    case -1:
        return TSignInResult::NoSuchUser;
    case -2:
    case -3:
    case -4:
        return TSignInResult::Refused;
    case SignInNetworkError:
        return TSignInResult::NetworkError;
    // SignInNoReply (-1000), which comes from a reply under 8 bytes, lands here as Unknown.
    default:
        return TSignInResult::Unknown;
    }
}

TSignUpResult ReadSignUpReply(const THttpReply& reply) {
    // The code starts as "-999"; only a non-empty reply replaces it.
    QString code = QStringLiteral("-999");
    // An empty body on a successful request keeps "-999" and so reads as NetworkError.
    if (reply.Ok() && !reply.Body.isEmpty()) code = reply.Text();
    if (code == QLatin1String("0")) return TSignUpResult::Success;
    if (code == QLatin1String("-1")) return TSignUpResult::IncompleteInfo;
    if (code == QLatin1String("-2")) return TSignUpResult::ExistingUser;
    if (code == QLatin1String("-999")) return TSignUpResult::NetworkError;
    return TSignUpResult::Unknown;
}

TFeedbackResult ReadFeedbackReply(const THttpReply& reply) {
    // Unlike sign-up, an empty successful reply gives "" and therefore Unknown.
    const QString code = reply.Ok() ? reply.Text() : QStringLiteral("-999");
    if (code == QLatin1String("0")) return TFeedbackResult::Success;
    if (code == QLatin1String("-1")) return TFeedbackResult::IncompleteInfo;
    if (code == QLatin1String("-999")) return TFeedbackResult::NetworkError;
    return TFeedbackResult::Unknown;
}

QVector<TAdItem> ReadAdvertisementXml(const QByteArray& body, const QByteArray& charset) {
    auto r = XmlReader(body, charset);
    if (!ToRoot(*r) || r->name() != QLatin1String("ads")) return {};
    QVector<TAdItem> items;
    while (r->readNextStartElement()) {
        if (r->name() != QLatin1String("aditem")) {
            r->skipCurrentElement();
            continue;
        }
        TAdItem item;
        bool haveText = false, haveUrl = false;
        // The inner loop walks one aditem's children and stops at its end tag, which leaves the
        // outer loop ready for the next sibling.
        while (r->readNextStartElement()) {
            // Only the first adtext and the first adurl count; later ones are skipped like unknown
            // elements.
            if (r->name() == QLatin1String("adtext") && !haveText) {
                item.AdText = ElementText(*r);
                haveText = true;
            } else if (r->name() == QLatin1String("adurl") && !haveUrl) {
                item.AdUrl = ElementText(*r);
                haveUrl = true;
            } else {
                r->skipCurrentElement();
            }
        }
        // An item is dropped when either value is missing or is blank after trimming.
        if (!item.AdText.isEmpty() && !item.AdUrl.isEmpty()) items << item;
    }
    if (!WellFormedToEnd(*r)) return {};
    return items;
}

QString ReadServiceInfoXml(const QByteArray& body, const QByteArray& charset) {
    auto r = XmlReader(body, charset);
    if (!ToRoot(*r) || r->name() != QLatin1String("basicinfo")) return {};
    QString host;
    bool found = false;
    while (r->readNextStartElement()) {
        // The first asyncserver wins. An empty one still sets found, so a later one cannot replace
        // it and the result stays empty.
        if (r->name() == QLatin1String("asyncserver") && !found) {
            host = ElementText(*r);
            found = true;
        } else {
            r->skipCurrentElement();
        }
    }
    // A broken document gives an empty host even when asyncserver was already read.
    if (!WellFormedToEnd(*r)) return {};
    return host;
}
