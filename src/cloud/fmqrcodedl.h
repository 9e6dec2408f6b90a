#pragma once
// The page from which the phone application is downloaded, in a page window
// (see webdialog.h). Opened after a successful sign-in and from the about
// box; not modal, owned by the main form.

#include "webdialog.h"

class TFmQrcodeDl : public TWebDialog {
    Q_OBJECT
public:
    explicit TFmQrcodeDl(QObject* owner);

    // NoteSiteUrl/qrcode_dl.php?userid=<UserID>, in an 810 x 435 browser.
    TWebPageRequest Request() const override;
};
