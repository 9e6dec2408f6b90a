// The main form's account, about and feedback commands and the end of the
// advertisement fetch.

#include "fmmain.h"

#include "cloud/fmabout.h"
#include "cloud/fmfeedback.h"
#include "cloud/fmlogin.h"
#include "cloud/fmlogout.h"
#include "cloud/fmregister.h"
#include "cloud/fmupdatehistory.h"
#include "cloud/fmuserinfo.h"
#include "core/clock.h"
#include "core/messagebox.h"

#include <QDateTime>
#include <QTimer>
#include <cstdlib>

void TFmMain::actLoginExecute() {
    // Opened once the current message has been handled: a worker that
    // reported the refused account waits for its message, not for the user.
    QTimer::singleShot(0, this, [this] {
        if (FClosing) return;
        // Refusals may come one after another; one sign-in dialog answers all.
        if (FLoginDialog) {
            FLoginDialog->raise();
            FLoginDialog->activateWindow();
            return;
        }
        TFmLogin dlg;
        FLoginDialog = &dlg;
        MsgBox::Exec(&dlg);
    });
}

void TFmMain::actRegisterExecute() {
    TFmRegister dlg;
    MsgBox::Exec(&dlg);
}

void TFmMain::actLogoutExecute() {
    TFmLogout dlg;
    MsgBox::Exec(&dlg);
}

void TFmMain::actAboutExecute() {
    TFmAbout dlg;
    MsgBox::Exec(&dlg);
}

void TFmMain::actFeedBackExecute() {
    TFmFeedback dlg;
    MsgBox::Exec(&dlg);
}

void TFmMain::ShowUpdateHistory(QObject* note, const QString& noteId) {
    // Goes with its note: the window closes when the note does.
    auto* page = new TFmUpdateHistory(note);
    page->NoteID = noteId;
    page->show();
}

void TFmMain::ShowUserInfo() {
    // The account may have changed since an open one was made.
    if (FUserInfo) FUserInfo->close();
    auto* dlg = new TFmUserInfo;
    FUserInfo = dlg;
    connect(this, &QObject::destroyed, dlg, [dlg] { delete dlg; });
    dlg->show();
}

void TFmMain::OnAdUpdateFinish() {
    std::srand(static_cast<unsigned>(Clock::Now().toMSecsSinceEpoch()));
}
