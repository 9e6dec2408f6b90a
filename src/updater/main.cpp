// The updater: started by the note program a few seconds after its start, it
// compares the server's manifest with the installed one and updates the
// program folder, silently or in its window.

#include "fmupdate.h"
#include "platform/updplatform.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Message boxes shown while the window is hidden must not end the program.
    app.setQuitOnLastWindowClosed(false);

    TUpdateEnv env;
    env.AppPath = QCoreApplication::applicationDirPath();
    env.TempPath = UpdPlatform::TempPath();
    env.ProgramFile = QCoreApplication::applicationFilePath();
    env.LangId = UpdPlatform::SystemDefaultLangId();
    env.Args = QCoreApplication::arguments();

    TFmUpdate form(env);
    QObject::connect(
        &form, &TFmUpdate::ProgramEnd, &app, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    switch (form.FormCreate()) {
    case TFmUpdate::TStartResult::Quit:
        return 0;
    case TFmUpdate::TStartResult::Show:
        form.show();
        break;
    case TFmUpdate::TStartResult::SilentWait:
        break;
    }
    return app.exec();
}
