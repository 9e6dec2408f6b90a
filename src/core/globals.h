#pragma once
// Program-wide values, set during start-up and read everywhere. ResetGlobals
// puts them back to their start state for tests.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>

#include "helpers.h"
#include "ticker.h"

class TNoteOptions;
class TNoteStore;
class TLanguageObject;
class IMainController;

// Caption by which the note windows of this process are found.
extern const QString NoteWindowCaption;

extern QString AppPath;  // program folder, with a trailing separator
extern QString DataPath; // data folder, with a trailing separator
extern TNoteOptions* NoteOptions;
extern TNoteStore* NoteStore;
extern TLanguageObject* LanguageObject;
extern IMainController* MainController;

extern TColor NoteStripColors[NoteColorCount];
extern TColor NoteBodyColors[NoteColorCount];
void FillNoteColorTables();

extern int CurrentUserId;
extern std::atomic<int> UploadThreadCount;
// Written on the user-interface thread only.
extern bool IsGettingNotes;
extern bool IsEditingNote;

// Identifiers of notes whose alert window is open; user-interface thread only.
extern QStringList OpenAlertNoteIds;

// The advertisement lines, published in one step by the worker that fetched
// them; user-interface thread only.
extern QVector<TAdItem> AdItems;

// The one-second tick of the whole program; user-interface thread only.
extern TSecondTicker SecondTicker;

void ResetGlobals();
