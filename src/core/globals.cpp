/*
 * Definitions of the program-wide values declared in globals.h, and the filling of the two note
 * colour tables. ResetGlobals nulls every pointer, zeroes the counters, empties the lists, resets
 * the ticker and refills the colour tables rather than zeroing them.
 */
#include "globals.h"

const QString NoteWindowCaption = QStringLiteral("Pimo Note");

QString AppPath;
QString DataPath;
TNoteOptions* NoteOptions = nullptr;
TNoteStore* NoteStore = nullptr;
TLanguageObject* LanguageObject = nullptr;
IMainController* MainController = nullptr;

TColor NoteStripColors[NoteColorCount] = {};
TColor NoteBodyColors[NoteColorCount] = {};

int CurrentUserId = 0;
std::atomic<int> UploadThreadCount{0};
bool IsGettingNotes = false;
bool IsEditingNote = false;
QStringList OpenAlertNoteIds;
QVector<TAdItem> AdItems;
TSecondTicker SecondTicker;

// Each index of both tables gets the colour parsed from the same NoteColorHex entry; HexToColor
// throws if an entry is malformed.
void FillNoteColorTables() {
    for (int i = 0; i < NoteColorCount; ++i) {
        NoteStripColors[i] = HexToColor(QLatin1String(NoteColorHex[i]));
        NoteBodyColors[i] = HexToColor(QLatin1String(NoteColorHex[i]));
    }
}

void ResetGlobals() {
    AppPath.clear();
    DataPath.clear();
    NoteOptions = nullptr;
    NoteStore = nullptr;
    LanguageObject = nullptr;
    MainController = nullptr;
    // Refilled, not cleared, so code that reads colours after a reset still finds all seven.
    FillNoteColorTables();
    CurrentUserId = 0;
    UploadThreadCount = 0;
    IsGettingNotes = false;
    IsEditingNote = false;
    OpenAlertNoteIds.clear();
    AdItems.clear();
    SecondTicker.Reset();
}
