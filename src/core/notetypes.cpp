/*
 * Two notes are equal only when every stored field matches, with texts compared exactly and case
 * included.
 */
#include "notetypes.h"

bool TNoteItem::operator==(const TNoteItem& o) const {
    // A field added to TNoteItem must be added here too, or two notes that differ only in that
    // field count as equal.
    return NoteID == o.NoteID && NNote == o.NNote && NoteType == o.NoteType &&
           FmTrans == o.FmTrans && FmX == o.FmX && FmY == o.FmY && FmW == o.FmW && FmH == o.FmH &&
           FontColor == o.FontColor && FontSize == o.FontSize && FontName == o.FontName &&
           FontBold == o.FontBold && BGColorIdx == o.BGColorIdx && Deleted == o.Deleted &&
           ShowNote == o.ShowNote && AlertType == o.AlertType && AlertValue1 == o.AlertValue1 &&
           AlertValue2 == o.AlertValue2 && AlertValue3 == o.AlertValue3 &&
           IsTopMost == o.IsTopMost && AutoHeight == o.AutoHeight && ShowAsList == o.ShowAsList &&
           VoiceMd5 == o.VoiceMd5;
}
