/*
 * Describes the phone download page for the page window: its kind, caption, an 810 by 435 client
 * size, and an address built from the service settings and stored credentials.
 */
#include "fmqrcodedl.h"

#include "core/globals.h"
#include "core/noteoptions.h"
#include "i18n/languageobject.h"
#include "servicerequests.h"

TFmQrcodeDl::TFmQrcodeDl(QObject* owner) : TWebDialog(owner) {}

TWebPageRequest TFmQrcodeDl::Request() const {
    TWebPageRequest r;
    r.Kind = TWebPageRequest::TKind::QrDownload;
    r.Caption = LanguageObject ? LanguageObject->FmQrcodeDLCaption() : QString();
    r.ClientSize = QSize(810, 435);
    if (NoteOptions)
        r.Url = QrDownloadPageUrl(NoteOptions->Service(), CredentialsSnapshot(*NoteOptions));
    return r;
}
