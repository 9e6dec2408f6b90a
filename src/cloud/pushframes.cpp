/*
 * Builds and reads the push protocol's binary frames: a fixed-size header followed by a fixed-size
 * payload. Integers are 32-bit little-endian, and each text is a byte count plus the bytes in a
 * zero-filled area of fixed size. Each Build*Frame fills a payload struct, clips texts to their
 * area with PushText, encodes it and puts the header from Frame in front. Each Parse* function
 * rejects input shorter than its fixed size and clamps text counts to their area.
 * ParseReceivedBlock reads only the pass and command of a received block.
 */
#include "pushframes.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <cstring>

namespace {

// Callers size the buffer before writing, so the four bytes at offset lie inside it.
void PutInt(QByteArray& out, int offset, uint32_t value) {
    qToLittleEndian<quint32>(value, reinterpret_cast<uchar*>(out.data() + offset));
}

uint32_t GetUInt(const QByteArray& in, int offset) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(in.constData() + offset));
}

// Same bits read as signed: 0xFFFFFFFF gives -1.
int32_t GetInt(const QByteArray& in, int offset) {
    return int32_t(GetUInt(in, offset));
}

// Writes a text into its area: never past the area, whatever the caller passed.
int PutText(QByteArray& out, int offset, const QByteArray& text, int area) {
    // Returns the count copied, which the caller stores as the text's length; the rest of the area
    // keeps its zeros.
    const int n = int(qMin<qsizetype>(text.size(), area));
    memcpy(out.data() + offset, text.constData(), size_t(n));
    return n;
}

// A text read back with the count the frame gives, bounded by the area.
QByteArray GetText(const QByteArray& in, int countOffset, int textOffset, int area) {
    // Example: with area 100 a count of -5 gives 0 bytes and 500 gives 100; mid also stops at the
    // block's end.
    const int32_t n = qBound(0, GetInt(in, countOffset), area);
    return in.mid(textOffset, n);
}

QByteArray Frame(uint32_t pass, const QString& pcId, int32_t command, const QByteArray& payload) {
    TDataHeader h;
    h.CommandPass = pass;
    h.Command = command;
    // Clipped at a character boundary first, so the header's own clipping never splits a UTF-8
    // character.
    h.DeviceID = PushText(pcId, DeviceIdAreaSize);
    return BuildDataHeader(h) + payload;
}

} // namespace

QByteArray PushText(const QString& text, int area) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= area) return bytes;
    int cut = area;
    // bytes[cut] is the first byte left out; a continuation byte there means
    // the character before it would be split.
    while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    // Example: "abé" is 61 62 C3 A9; with area 3, bytes[3] is a continuation byte, so cut moves
    // back to 2 and the result is "ab".
    bytes.truncate(cut);
    return bytes;
}

int32_t AccountNumberFromUserId(const QString& userId) {
    bool ok = false;
    const int v = userId.toInt(&ok, 10);
    // "42" gives 42; "", "4x" or a number outside int gives 0, which frames then carry as the
    // account number.
    return ok ? v : 0;
}

QByteArray BuildDataHeader(const TDataHeader& header) {
    // Zero-filled, so unused text bytes go out as zeros.
    QByteArray out(DataHeaderSize, '\0');
    PutInt(out, 0, header.CommandPass);
    PutInt(out, 4, uint32_t(header.APIVersion));
    PutInt(out, 8, uint32_t(header.Command));
    PutInt(out, 12, uint32_t(header.PackNo));
    PutInt(out, 16, uint32_t(header.int1));
    PutInt(out, 20, uint32_t(header.int2));
    PutInt(out, 24, uint32_t(header.DeviceType));
    // The text is written before its count at 28 because only PutText knows how many bytes fitted.
    const int n = PutText(out, 32, header.DeviceID, DeviceIdAreaSize);
    PutInt(out, 28, uint32_t(n));
    return out;
}

bool ParseDataHeader(const QByteArray& bytes, TDataHeader* header) {
    // Too short fails without touching *header.
    if (bytes.size() < DataHeaderSize) return false;
    header->CommandPass = GetUInt(bytes, 0);
    header->APIVersion = GetInt(bytes, 4);
    header->Command = GetInt(bytes, 8);
    header->PackNo = GetInt(bytes, 12);
    header->int1 = GetInt(bytes, 16);
    header->int2 = GetInt(bytes, 20);
    header->DeviceType = GetInt(bytes, 24);
    header->DeviceID = GetText(bytes, 28, 32, DeviceIdAreaSize);
    return true;
}

QByteArray BuildLoginData(const TLoginData& data) {
    QByteArray out(LoginDataSize, '\0');
    PutInt(out, 0, uint32_t(data.UserId));
    // Name text at 12 and password text at 112, with their counts at 4 and 8.
    PutInt(out, 4, uint32_t(PutText(out, 12, data.UserName, LoginTextAreaSize)));
    PutInt(out, 8, uint32_t(PutText(out, 112, data.UserPass, LoginTextAreaSize)));
    return out;
}

bool ParseLoginData(const QByteArray& bytes, TLoginData* data) {
    if (bytes.size() < LoginDataSize) return false;
    data->UserId = GetInt(bytes, 0);
    data->UserName = GetText(bytes, 4, 12, LoginTextAreaSize);
    data->UserPass = GetText(bytes, 8, 112, LoginTextAreaSize);
    return true;
}

QByteArray BuildNoteChangedData(const TNoteChangedData& data) {
    QByteArray out(NoteChangedDataSize, '\0');
    PutInt(out, 0, uint32_t(data.UserId));
    PutInt(out, 4, uint32_t(PutText(out, 8, data.NoteId, NoteIdAreaSize)));
    return out;
}

bool ParseNoteChangedData(const QByteArray& bytes, TNoteChangedData* data) {
    if (bytes.size() < NoteChangedDataSize) return false;
    data->UserId = GetInt(bytes, 0);
    data->NoteId = GetText(bytes, 4, 8, NoteIdAreaSize);
    return true;
}

QByteArray BuildKeepAliveData(const TKeepAliveData& data) {
    QByteArray out(KeepAliveDataSize, '\0');
    PutInt(out, 0, uint32_t(data.Zero));
    PutInt(out, 4, uint32_t(data.Random));
    return out;
}

bool ParseKeepAliveData(const QByteArray& bytes, TKeepAliveData* data) {
    if (bytes.size() < KeepAliveDataSize) return false;
    data->Zero = GetInt(bytes, 0);
    data->Random = GetInt(bytes, 4);
    return true;
}

QByteArray BuildLogoutData(const TLogoutData& data) {
    QByteArray out(LogoutDataSize, '\0');
    PutInt(out, 0, uint32_t(data.UserId));
    PutInt(out, 4, uint32_t(data.Value1));
    PutInt(out, 8, uint32_t(data.Value2));
    return out;
}

bool ParseLogoutData(const QByteArray& bytes, TLogoutData* data) {
    if (bytes.size() < LogoutDataSize) return false;
    data->UserId = GetInt(bytes, 0);
    data->Value1 = GetInt(bytes, 4);
    data->Value2 = GetInt(bytes, 8);
    return true;
}

QByteArray BuildLoginFrame(uint32_t pass, const QString& pcId, int32_t currentUserId,
                           const QString& userName, const QString& userPass) {
    TLoginData d;
    // The account number is taken as given, while the note-changed and logout frames parse it from
    // the text id.
    d.UserId = currentUserId;
    d.UserName = PushText(userName, LoginTextAreaSize);
    d.UserPass = PushText(userPass, LoginTextAreaSize);
    return Frame(pass, pcId, cmdLogin, BuildLoginData(d));
}

QByteArray BuildNoteChangedFrame(uint32_t pass, const QString& pcId, const QString& userId,
                                 const QString& noteId) {
    TNoteChangedData d;
    d.UserId = AccountNumberFromUserId(userId);
    d.NoteId = PushText(noteId, NoteIdAreaSize);
    return Frame(pass, pcId, cmdNoteChanged, BuildNoteChangedData(d));
}

int32_t KeepAliveRandom() {
    // A value from 0 to 9999.
    return int32_t(QRandomGenerator::global()->bounded(10000));
}

QByteArray BuildKeepAliveFrame(uint32_t pass, const QString& pcId, int32_t random) {
    TKeepAliveData d;
    d.Random = random;
    return Frame(pass, pcId, cmdKeepAlive, BuildKeepAliveData(d));
}

QByteArray BuildLogoutFrame(uint32_t pass, const QString& pcId, const QString& userId) {
    TLogoutData d;
    d.UserId = AccountNumberFromUserId(userId);
    return Frame(pass, pcId, cmdLogout, BuildLogoutData(d));
}

TPushAction ParseReceivedBlock(const QByteArray& block, uint32_t pass) {
    // Twelve bytes cover the pass (0–3) and the command (8–11); longer blocks are not checked
    // further, so a block with the right pass and cmdKeepAlive there yields KeepAlive.
    if (block.size() < 12 || GetUInt(block, 0) != pass) return TPushAction::Ignore;
    // Every other command, including login and logout, is ignored.
    switch (GetInt(block, 8)) {
    case cmdNoteChanged:
        return TPushAction::NotesChanged;
    case cmdKeepAlive:
        return TPushAction::KeepAlive;
    default:
        return TPushAction::Ignore;
    }
}
