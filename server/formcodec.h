#pragma once
// Decoding of what clients send: percent encoding, form bodies and the double
// encoding of note uploads and feedback values; escaping of page texts.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// Percent-decodes `in`. With plusIsSpace a plus sign becomes a space. A percent
// sign that is not followed by two hexadecimal digits makes the whole text
// malformed: nothing is returned.
std::optional<QByteArray> PercentDecode(const QByteArray& in, bool plusIsSpace);

// A note upload and the feedback values are URL-encoded by the client and
// then form-encoded again: two decoding passes give the original bytes back.
std::optional<QByteArray> DecodeTwice(const QByteArray& in);

// The fields of an application/x-www-form-urlencoded body. The first
// occurrence of a name wins; a line without "=" is a name with an empty value.
class TFormFields {
public:
    // False when the body holds a malformed escape; the fields are then empty.
    bool Parse(const QByteArray& body);
    bool Contains(const QByteArray& name) const { return FFields.contains(name); }
    QByteArray Raw(const QByteArray& name) const { return FFields.value(name); }
    QString Text(const QByteArray& name) const { return QString::fromUtf8(FFields.value(name)); }

private:
    QHash<QByteArray, QByteArray> FFields;
};

// Text made safe to stand inside HTML element content or a quoted attribute.
QString HtmlEscape(const QString& text);
