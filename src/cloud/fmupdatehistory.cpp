/*
 * Fills the page request for one note's change history: the translated caption, a fixed client
 * size, and the service's POST built from the current credentials and NoteID.
 */
#include "fmupdatehistory.h"

#include "core/globals.h"
#include "core/noteoptions.h"
#include "i18n/languageobject.h"
#include "servicerequests.h"

#include <QWidget>

TFmUpdateHistory::TFmUpdateHistory(QObject* owner) : TWebDialog(owner) {}

TWebPageRequest TFmUpdateHistory::Request() const {
    TWebPageRequest r;
    r.Kind = TWebPageRequest::TKind::UpdateHistory;
    r.Caption = LanguageObject ? LanguageObject->FmUpdateHistoryCaption() : QString();
    r.ClientSize = QSize(418, 520);
    // Without options the request carries no address, method or body.
    if (NoteOptions) {
        const THttpRequest post = BuildUpdateHistoryRequest(
            NoteOptions->Service(), CredentialsSnapshot(*NoteOptions), NoteID);
        r.Url = post.Url;
        r.Method = post.Method;
        r.Body = post.Body;
        r.ContentType = post.ContentType;
    }
    // The history stays above the note it belongs to.
    if (auto* w = qobject_cast<QWidget*>(parent());
        w && w->window()->testAttribute(Qt::WA_WState_Created))
        r.TransientFor = quintptr(w->window()->winId());
    // TransientFor stays unset while the note window has no native window; testing the created
    // flag first keeps winId from creating one.
    return r;
}
