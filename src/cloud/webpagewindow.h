#pragma once
// The window of the page window program (orvalet-web): an embedded browser
// that fills the window and opens what the note program asks for.

#include "webpagerequest.h"

#include <QDialog>

class TPageView;

class TWebPageWindow : public QDialog {
    Q_OBJECT
public:
    explicit TWebPageWindow(QWidget* parent = nullptr);

    // Takes the caption, size and options, shows the window (or brings it to
    // the front) and opens the request.
    void Open(const TWebPageRequest& request);

signals:
    void Loaded(bool ok);

private:
    TPageView* EmbeddedWB1 = nullptr;
    bool FShown = false;
};
