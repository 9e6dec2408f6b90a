#pragma once
// The frames of the push channel, the small TCP connection over which the
// push server tells the program that notes changed. Pure functions: nothing
// here owns a socket.
//
// A frame is a 132-byte TDataHeader followed by a command's payload, sent as
// one block. Integers are 32-bit little-endian. Texts are UTF-8 bytes in a
// zero-filled area of fixed width with their byte count in a separate field;
// a text longer than its area is cut to the area at a character boundary, so
// nothing is ever written past it.
//
// Receiving: the client looks only at the start of what one read returns. A
// block shorter than 12 bytes or without the pass value is ignored, and of
// several frames in one block only the first counts.

#include <QByteArray>
#include <QString>
#include <cstdint>

enum TPushCommand : int32_t {
    cmdLogin = 1,
    cmdNoteChanged = 10,
    cmdKeepAlive = 20,
    cmdLogout = 30,
};

constexpr int DataHeaderSize = 132;
constexpr int DeviceIdAreaSize = 100;
constexpr int LoginDataSize = 212;
constexpr int LoginTextAreaSize = 100;
constexpr int NoteChangedDataSize = 58;
constexpr int NoteIdAreaSize = 50;
constexpr int KeepAliveDataSize = 8;
constexpr int LogoutDataSize = 12;

constexpr int32_t PushApiVersion = 1;
constexpr int32_t PushDeviceType = 100; // what this program always sends

struct TDataHeader {
    uint32_t CommandPass = 0;
    int32_t APIVersion = PushApiVersion;
    int32_t Command = 0;
    int32_t PackNo = 0;
    int32_t int1 = 0;
    int32_t int2 = 0;
    int32_t DeviceType = PushDeviceType;
    QByteArray DeviceID; // at most DeviceIdAreaSize bytes; its length is DeviceidLen
};

struct TLoginData {
    int32_t UserId = 0;
    QByteArray UserName; // at most LoginTextAreaSize bytes
    QByteArray UserPass; // at most LoginTextAreaSize bytes
};

struct TNoteChangedData {
    int32_t UserId = 0;
    QByteArray NoteId; // at most NoteIdAreaSize bytes; empty after an all-notes upload
};

struct TKeepAliveData {
    int32_t Zero = 0;
    int32_t Random = 0; // 0..9999, new for each frame
};

struct TLogoutData {
    int32_t UserId = 0;
    int32_t Value1 = 0;
    int32_t Value2 = 1;
};

// The UTF-8 form of a text, cut to at most `area` bytes without splitting a
// character.
QByteArray PushText(const QString& text, int area);

// The account number of a UserID setting: its decimal value, 0 when it is none.
int32_t AccountNumberFromUserId(const QString& userId);

// Exactly DataHeaderSize bytes. DeviceidLen is the (cut) length of DeviceID.
QByteArray BuildDataHeader(const TDataHeader& header);
// Reads the first DataHeaderSize bytes; false when there are fewer. A
// DeviceidLen outside 0..100 is clamped to the area.
bool ParseDataHeader(const QByteArray& bytes, TDataHeader* header);

QByteArray BuildLoginData(const TLoginData& data);
QByteArray BuildNoteChangedData(const TNoteChangedData& data);
QByteArray BuildKeepAliveData(const TKeepAliveData& data);
QByteArray BuildLogoutData(const TLogoutData& data);
// Each reads its payload from the start of `bytes`; false when too short.
bool ParseLoginData(const QByteArray& bytes, TLoginData* data);
bool ParseNoteChangedData(const QByteArray& bytes, TNoteChangedData* data);
bool ParseKeepAliveData(const QByteArray& bytes, TKeepAliveData* data);
bool ParseLogoutData(const QByteArray& bytes, TLogoutData* data);

// Whole frames as the program sends them. `pcId` is the installation id,
// `pass` the shared pass value.
QByteArray BuildLoginFrame(uint32_t pass, const QString& pcId, int32_t currentUserId,
                           const QString& userName, const QString& userPass);
QByteArray BuildNoteChangedFrame(uint32_t pass, const QString& pcId, const QString& userId,
                                 const QString& noteId);
// `random` is KeepAliveRandom() for each frame sent.
QByteArray BuildKeepAliveFrame(uint32_t pass, const QString& pcId, int32_t random);
int32_t KeepAliveRandom(); // 0..9999
QByteArray BuildLogoutFrame(uint32_t pass, const QString& pcId, const QString& userId);

// What a received block asks of the client.
enum class TPushAction {
    Ignore,       // short, wrong pass, or a command the client does not act on
    NotesChanged, // download all notes now
    KeepAlive     // the server is alive
};
TPushAction ParseReceivedBlock(const QByteArray& block, uint32_t pass);
