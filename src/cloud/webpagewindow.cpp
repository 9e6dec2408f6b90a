/*
 * The page window: a dialog whose only content is a browser view, set up anew for each request and
 * reporting each finished load through its Loaded signal. Open may be called again on the same
 * window. The first call also centres it on the primary screen and, on X11, ties it to its owner;
 * later calls only change the caption, size, menu, scroll bars and selection script, then load the
 * new request. TPageView decides, from a flag Open sets, whether a right-click shows a menu.
 */
#include "webpagewindow.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

// The browser control with the page's menu as the window's kind allows.
class TPageView : public QWebEngineView {
public:
    using QWebEngineView::QWebEngineView;
    // Set by Open. When true, a right-click shows the standard menu only while the page has a
    // selection; when false, this handler shows no menu at all.
    bool SelectionMenuOnly = false;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (!SelectionMenuOnly || !page()->hasSelection()) return;
        QMenu* menu = createStandardContextMenu();
        // The popup does not block and nothing else owns the menu, so it deletes itself when
        // closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPos());
    }
};

TWebPageWindow::TWebPageWindow(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    EmbeddedWB1 = new TPageView(this);
    layout->addWidget(EmbeddedWB1);
    // Signal to signal: every finished load, failed ones too, reaches the listeners of Loaded with
    // the engine's success flag.
    connect(EmbeddedWB1, &QWebEngineView::loadFinished, this, &TWebPageWindow::Loaded);
}

void TWebPageWindow::Open(const TWebPageRequest& request) {
    setWindowTitle(request.Caption);
    setFixedSize(request.ClientSize);

    const bool qr = request.Kind == TWebPageRequest::TKind::QrDownload;
    EmbeddedWB1->setContextMenuPolicy(qr ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    EmbeddedWB1->SelectionMenuOnly = !qr;
    QWebEnginePage* page = EmbeddedWB1->page();
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, !qr);
    QWebEngineScriptCollection& scripts = page->scripts();
    // Scripts stay in the page's collection across calls. Removing the named script first lets a
    // later UpdateHistory request on the same window select text again, and keeps repeated
    // QrDownload opens from stacking copies.
    const QString noSelect = QStringLiteral("pimo-no-selection");
    for (const QWebEngineScript& s : scripts.find(noSelect))
        scripts.remove(s);
    if (qr) {
        QWebEngineScript script;
        script.setName(noSelect);
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        // An isolated script world that still shares the DOM, so the injected style applies to the
        // page.
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setSourceCode(
            QStringLiteral("(function(){var s=document.createElement('style');"
                           "s.textContent='*{-webkit-user-select:none;user-select:none}';"
                           "(document.head||document.documentElement).appendChild(s);})();"));
        scripts.insert(script);
    }

    // Any method other than "POST" is sent as GET, and then Body and ContentType are ignored.
    QWebEngineHttpRequest http(QUrl(request.Url), request.Method == "POST"
                                                      ? QWebEngineHttpRequest::Post
                                                      : QWebEngineHttpRequest::Get);
    if (request.Method == "POST") {
        http.setPostData(request.Body);
        if (!request.ContentType.isEmpty())
            http.setHeader(QByteArrayLiteral("Content-Type"), request.ContentType);
    }

    // Placement happens once, so a window the user moved stays where it is on later requests.
    if (!FShown) {
        FShown = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect r = screen->availableGeometry();
            // Uses the fixed size just set: an available area of 0,0 1920x1080 and a 400x300
            // window give the position 760,390.
            move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
        }
        if (request.TransientFor && QGuiApplication::platformName() == QLatin1String("xcb")) {
            // The handle is treated as a foreign window id only under xcb; winId() creates the
            // native window so that windowHandle() is not null.
            winId(); // the native window, to hang on its owner
            if (QWindow* owner = QWindow::fromWinId(WId(request.TransientFor)))
                windowHandle()->setTransientParent(owner);
        }
    }
    // Loaded last, so the new settings, menu policy and script apply to this document.
    EmbeddedWB1->load(http);
    show();
    raise();
    activateWindow();
}
