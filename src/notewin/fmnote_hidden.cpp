// Hiding a note on this computer and bringing hidden notes back.

#include "fmnote.h"

#include "core/globals.h"
#include "core/messagebox.h"
#include "core/notestore.h"
#include "i18n/languageobject.h"
#include "notewin/fmnotemanager.h"

#include <QPointer>

void TFmNote::actHideOnThisComputerExecute() {
    if (FIsPreviewMode) return;
    const QString text = LanguageObject ? LanguageObject->FmNotehideNoteConfirm() : QString();
    if (!MsgBox::Question(this, text)) return;
    // The hidden state stays on this computer: the row keeps its `commited`
    // value, so nothing goes to the service. When it cannot be stored the
    // note stays on the desktop (the store tells the user why).
    if (NoteStore && !NoteId.isEmpty() && !NoteStore->SetShowNote(NoteId, 0)) return;
    close();
}

void TFmNote::actNoteManagerExecute() {
    // The note may close while the dialog runs (program exit), taking the
    // dialog with it.
    QPointer<TFmNoteManager> dlg = new TFmNoteManager(this);
    MsgBox::Exec(dlg);
    delete dlg.data();
}
