#pragma once
// What the note windows and dialogs ask of the main controller. The program's
// TFmMain implements it; tests plug in a small fake.

#include <QPoint>
#include <QString>

#include "notetypes.h"

class QObject;

class IMainController {
public:
    virtual ~IMainController() = default;
    // Free place for a new note of the given size (the placement search).
    virtual QPoint GetNewNotesPos(int newWidth, int newHeight) = 0;
    // Makes a new note row and opens its window.
    virtual void CreateNewNote(const QString& initText) = 0;
    // Starts the download of all notes from the service.
    virtual void GetNotesFromSrv() = 0;
    // The object that receives messages addressed to the main form.
    virtual QObject* MainForm() = 0;
    // Closes the main form: the close sequence runs and the program ends.
    virtual void CloseMainForm() = 0;
};
