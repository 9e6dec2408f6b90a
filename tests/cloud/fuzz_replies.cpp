// libFuzzer entry for every reader of bytes from the network: service
// replies and push frames. Each input goes through all of them; none may
// crash, hang or read outside what it was given.

#include "cloud/pushframes.h"
#include "cloud/servicereplies.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ReadNotesXml(bytes);
    ReadNotesXml(bytes, "gbk");
    ReadAdvertisementXml(bytes);
    ReadServiceInfoXml(bytes, "utf-16le");
    ParseSignInReply(bytes);
    ParseReceivedBlock(bytes, 1346981199u);
    TDataHeader header;
    if (ParseDataHeader(bytes, &header)) {
        const QByteArray payload = bytes.mid(DataHeaderSize);
        TLoginData login;
        TNoteChangedData changed;
        TKeepAliveData alive;
        TLogoutData logout;
        ParseLoginData(payload, &login);
        ParseNoteChangedData(payload, &changed);
        ParseKeepAliveData(payload, &alive);
        ParseLogoutData(payload, &logout);
    }
    return 0;
}
