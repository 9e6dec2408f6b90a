#include "app/fmmain.h"
#include "core/helpers.h"
#include "core/inifile.h"
#include "core/messagebox.h"
#include "i18n/languageobject.h"
#include "platform/platform.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {
TFmMain* gMainForm = nullptr;

void QuitRequested() {
    // The session asks us to end: the same as the tray's Exit.
    if (gMainForm) gMainForm->actCloseExecute(true);
}

void LaterStart() {
    // The user started the program again: the notes come to the front.
    if (gMainForm) gMainForm->ShowNotesOnRequest();
}

// No folder that only this user can write holds the running-instance guard:
// said in the user's language, on stderr and, where someone can see it, in a box.
void ReportNoPrivateFolder(const QString& folder) {
    const TIniFile ini(GetSpecialFolderPath(CSIDL_APPDATA) +
                       QStringLiteral("/Pimo/Note/config.ini"));
    TLanguageObject lang;
    LoadLanguage(&lang, QCoreApplication::applicationDirPath() + QLatin1Char('/'),
                 ini.ReadString(QStringLiteral("config"), QStringLiteral("Language"),
                                QStringLiteral("Chinese")));
    const QString text =
        FormatLangText(lang.DesktopnoLockFolder(), QDir::toNativeSeparators(folder));
    fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        MsgBox::Show(nullptr, QMessageBox::Critical, lang.Otherstitle_dlgerror(), text);
}
} // namespace

int main(int argc, char** argv) {
    QString displayMessage;
    const bool displayUsable = Platform::PrepareGuiPlatform(&displayMessage);
    if (!displayMessage.isEmpty())
        fprintf(stderr, "%s\n", displayMessage.toLocal8Bit().constData());
    if (!displayUsable) return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pimo Note"));
    QApplication::setQuitOnLastWindowClosed(false);
    // As early as can be: a session that ends while the program starts still
    // gets its close sequence (the handler runs from the event loop).
    Platform::InstallQuitHandler(&QuitRequested);
    QString lockFolder;
    switch (Platform::AcquireSingleInstance(QStringLiteral("Pimo note"), &lockFolder)) {
    case Platform::TInstanceLock::Acquired:
        break;
    case Platform::TInstanceLock::AlreadyRunning:
        // Ends at once and silently, after asking the running one to show its notes.
        Platform::TellRunningInstance();
        return 0;
    case Platform::TInstanceLock::NoPrivateFolder:
        ReportNoPrivateFolder(lockFolder);
        return 1;
    }
    TFmMain mainForm;
    gMainForm = &mainForm;
    Platform::ListenForLaterStarts(&LaterStart);
    mainForm.FormCreate();
    // An exit asked for while start-up showed an error has already run.
    const int rc = mainForm.IsClosing() ? 0 : app.exec();
    gMainForm = nullptr;
    return rc;
}
