// orvalet-web: shows one page window for the note program. The note program
// starts it with the name of a local socket, sends what to show as lines of
// JSON and ends it by closing the connection; when the user closes the
// window, the program ends and the note program hears of it.

#include "webpagerequest.h"
#include "webpagewindow.h"

#include <QApplication>
#include <QLocalSocket>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pimo Note"));
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--connect"));
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "orvalet-web: shows the web pages of Pimo Note; it is started by "
                             "the note program (usage: orvalet-web --connect NAME)\n");
        return 2;
    }
    QLocalSocket socket;
    socket.connectToServer(args.at(at + 1));
    if (!socket.waitForConnected(10000)) {
        std::fprintf(stderr, "orvalet-web: cannot reach the note program: %s\n",
                     qPrintable(socket.errorString()));
        return 1;
    }

    std::unique_ptr<TWebPageWindow> window;
    QByteArray buffer;
    QObject::connect(&socket, &QLocalSocket::readyRead, &app, [&] {
        buffer += socket.readAll();
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            TWebPageRequest request;
            if (!TWebPageRequest::FromLine(line, &request)) continue;
            if (!window) {
                window = std::make_unique<TWebPageWindow>();
                QObject::connect(window.get(), &TWebPageWindow::Loaded, &socket,
                                 [&socket](bool ok) { socket.write(LoadedLine(ok)); });
                QObject::connect(window.get(), &QDialog::finished, &app, &QCoreApplication::quit);
            }
            window->Open(request);
        }
        if (buffer.size() > 1024 * 1024) buffer.clear();
    });
    // The note program closed the window, or went away.
    QObject::connect(&socket, &QLocalSocket::disconnected, &app, &QCoreApplication::quit);
    if (socket.bytesAvailable() > 0) emit socket.readyRead();

    const int rc = app.exec();
    window.reset();
    return rc;
}
