#pragma once
// The change history of one note, in a page window (see webdialog.h). Opened
// from a note's menu; not modal, owned by that note window.

#include "webdialog.h"

class TFmUpdateHistory : public TWebDialog {
    Q_OBJECT
public:
    explicit TFmUpdateHistory(QObject* owner);

    // Set by the opener before show().
    QString NoteID;

    // A POST of userid, the password digest and the note id to
    // NoteSiteUrl/update_his.php, in a 418 x 520 browser.
    TWebPageRequest Request() const override;
};
