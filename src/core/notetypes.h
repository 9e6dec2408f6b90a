#pragma once
// The vocabulary every part of the note program shares: one note as it travels
// between store, workers, service XML and windows, and the small sets around it.

#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>

struct TNoteItem {
    QString NoteID;
    QString NNote;
    int NoteType = 0;
    int FmTrans = 0;
    int FmX = 0;
    int FmY = 0;
    int FmW = 0;
    int FmH = 0;
    int FontColor = 0;
    int FontSize = 0;
    QString FontName;
    int FontBold = 0;
    int BGColorIdx = 0;
    int Deleted = 0;
    int ShowNote = 0;
    int AlertType = 0;
    QString AlertValue1;
    QString AlertValue2;
    QString AlertValue3;
    int IsTopMost = 0;
    int AutoHeight = 0;
    int ShowAsList = 0;
    QString VoiceMd5;

    bool operator==(const TNoteItem& o) const;
    bool operator!=(const TNoteItem& o) const { return !(*this == o); }
};

enum TUploadField : uint8_t {
    utNote = 0,
    utBgcolor,
    utFontName,
    utFontSize,
    utFontBold,
    utTransparency,
    utShowAsList,
    utAlert,
    utIsTopMost,
    utAutoHeight,
    utFontColor
};

// Set of TUploadField kept in 16 bits, member n at bit n. Empty means "all".
class TUploadFields {
public:
    constexpr TUploadFields() = default;
    constexpr TUploadFields(std::initializer_list<TUploadField> fields) {
        for (TUploadField f : fields)
            FBits = uint16_t(FBits | (1u << f));
    }
    static constexpr TUploadFields FromBits(uint16_t bits) {
        TUploadFields s;
        s.FBits = bits;
        return s;
    }
    constexpr uint16_t Bits() const { return FBits; }
    constexpr bool Contains(TUploadField f) const { return (FBits >> f) & 1u; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    TUploadFields& operator+=(TUploadField f) {
        FBits = uint16_t(FBits | (1u << f));
        return *this;
    }
    TUploadFields& operator-=(TUploadField f) {
        FBits = uint16_t(FBits & ~(1u << f));
        return *this;
    }
    constexpr bool operator==(TUploadFields o) const { return FBits == o.FBits; }

private:
    uint16_t FBits = 0;
};

enum TNoteStateFlag : uint8_t { nsFocused = 1u << 0, nsEditing = 1u << 1 };
using TNoteState = uint8_t;

struct TFontInfo {
    QString FontName;
    int FontSize = 0;
    int FontColor = 0;
    bool FontBold = false;
};

// One advertisement line: the text shown and the address a click opens.
struct TAdItem {
    QString AdText;
    QString AdUrl;
    bool operator==(const TAdItem& o) const { return AdText == o.AdText && AdUrl == o.AdUrl; }
};

// One attachment a full download fetches after the merge: the note's id and
// text, its kind (1 audio recording, 2 handwritten picture) and the digest the
// service reported.
struct TAudioDLItem {
    QString NoteId;
    QString Note;
    int NoteType = 0;
    QString ServerMd5;
};

// Raised once per note a download worker delivers.
using GetNewNoteEvent = std::function<void(const TNoteItem& nItem)>;
