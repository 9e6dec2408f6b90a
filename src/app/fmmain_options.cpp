// The tray's Options command.

#include "app/fmmain.h"
#include "app/fmoptions.h"
#include "core/messagebox.h"

#include <QPointer>

void TFmMain::actOptionsExecute() {
    // One Options dialog at a time: the tray menu stays usable while it is open.
    static QPointer<TFmOptions> open;
    if (open) {
        open->raise();
        open->activateWindow();
        return;
    }
    QPointer<TFmOptions> dlg = new TFmOptions;
    open = dlg;
    MsgBox::Exec(dlg);
    delete dlg.data();
    actShowNotesOnDesk->setChecked(FOptions.GeneralShowNotesOnDesk());
}
