/*
 * Decodes what clients send. PercentDecode is the one decoder, and DecodeTwice simply runs it
 * twice. TFormFields::Parse splits a body on '&' and the first '=' before decoding, so encoded
 * separators inside names and values survive as data.
 */
#include "formcodec.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QByteArray> PercentDecode(const QByteArray& in, bool plusIsSpace) {
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '%') {
            // The escape needs two more bytes: for "a%4" (size 3) at i = 1, 3 >= 3 rejects it.
            if (i + 2 >= in.size()) return std::nullopt;
            const int hi = HexValue(in[i + 1]);
            const int lo = HexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += char(hi * 16 + lo);
            // Skips the two hex digits just consumed.
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<QByteArray> DecodeTwice(const QByteArray& in) {
    const auto once = PercentDecode(in, true);
    if (!once) return std::nullopt;
    // Both passes turn '+' into a space: "%252B" becomes "%2B" and then "+", while "%2B" becomes
    // "+" and then " ".
    return PercentDecode(*once, true);
}

bool TFormFields::Parse(const QByteArray& body) {
    // Cleared first, so a failed parse leaves no fields from an earlier body.
    FFields.clear();
    QHash<QByteArray, QByteArray> fields;
    for (const QByteArray& line : body.split('&')) {
        if (line.isEmpty()) continue;
        const qsizetype eq = line.indexOf('=');
        const auto name = PercentDecode(eq < 0 ? line : line.left(eq), true);
        const auto value = PercentDecode(eq < 0 ? QByteArray() : line.mid(eq + 1), true);
        if (!name || !value) return false;
        // A repeated name keeps its first value.
        if (!fields.contains(*name)) fields.insert(*name, *value);
    }
    FFields = std::move(fields);
    return true;
}

QString HtmlEscape(const QString& text) {
    return text.toHtmlEscaped();
}
