#include "core/app/fmmain.h"
#include "platform/platform.h"

#include <QApplication>

namespace {
TFmMain* gMainForm = nullptr;

void QuitRequested() {
    // The session asks us to end: the same as the tray's Exit.
    if (gMainForm) gMainForm->actCloseExecute(true);
}
} // namespace

int main(int argc, char** argv) {
    Platform::PrepareGuiPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pimo Note"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (!Platform::AcquireSingleInstance(QStringLiteral("Pimo note"))) return 0;
    TFmMain mainForm;
    gMainForm = &mainForm;
    Platform::InstallQuitHandler(&QuitRequested);
    mainForm.FormCreate();
    // An exit asked for while start-up showed an error has already run.
    const int rc = mainForm.IsClosing() ? 0 : app.exec();
    gMainForm = nullptr;
    return rc;
}
