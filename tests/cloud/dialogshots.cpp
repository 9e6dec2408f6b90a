// Pictures of the account, feedback, about and page windows in one language,
// with their window manager frames, for looking at them
// (scripts/dialog-screenshots.sh runs it on a virtual screen).
//
// Usage: pimo_dialogshots LANGUAGE OUTPUT_FOLDER
//   LANGUAGE: English or Chinese (the shipped language files)

#include "common/serverprocess.h"

#include "cloud/fmabout.h"
#include "cloud/fmfeedback.h"
#include "cloud/fmlogin.h"
#include "cloud/fmlogout.h"
#include "cloud/fmqrcodedl.h"
#include "cloud/fmregister.h"
#include "cloud/fmupdatehistory.h"
#include "cloud/fmuserinfo.h"
#include "cloud/servicerequests.h"
#include "core/controller.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/messagebox.h"
#include "core/noteoptions.h"
#include "core/queryresult.h"
#include "i18n/languageobject.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

class TShotController : public QObject, public IMainController {
public:
    QPoint GetNewNotesPos(int, int) override { return {}; }
    void CreateNewNote(const QString&) override {}
    void GetNotesFromSrv() override {}
    QObject* MainForm() override { return this; }
    void CloseMainForm() override {}
    void RunMainAction(TMainAction) override {}
    void UploadNoteChanges(const QString&, TUploadFields, bool) override {}
    void DeleteOnService(const QString&) override {}
    void RefreshNote(const QString&, QObject*, std::function<void()>) override {}
    void CreateClientSock() override {}
    void CloseClientSock() override {}
    QMediaPlayer* SharedPlayer() override { return nullptr; }
};

// A local event loop runs for ms milliseconds, so windows keep getting painted and mapped while
// the program waits. A blocking sleep would stop the very events the pictures depend on.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits at most 30 seconds and returns the trimmed standard output. The exit code is not looked
// at, so a program that is missing or fails gives an empty string.
QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// A pattern for xdotool that matches exactly this title.
QString ExactTitle(const QString& title) {
    // Puts a backslash before each regular expression metacharacter and anchors both ends. For
    // example, "About (x)" becomes "^About \(x\)$", so a window whose title only contains this one
    // is not matched.
    QString p;
    for (QChar c : title) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c)) p += QLatin1Char('\\');
        p += c;
    }
    return "^" + p + "$";
}

// Saves the window with this title, frame included.
bool Shoot(const QString& title, const QString& file) {
    // Gives the window just shown 600 ms to be mapped and painted before it is searched for.
    Wait(600);
    const QString ids = Run("xdotool", {"search", "--onlyvisible", "--name", ExactTitle(title)});
    // Empty output means no visible window has this title, or xdotool gave nothing.
    if (ids.isEmpty()) {
        std::fprintf(stderr, "no window \"%s\"\n", qPrintable(title));
        return false;
    }
    // The search lists one id per line; when several windows match, the last id listed is taken.
    const QString id = ids.split('\n').last();
    // With --sync, activation waits until the window is active, and the 300 ms after lets it
    // repaint that way. Then import takes the window together with its window manager frame.
    Run("xdotool", {"windowactivate", "--sync", id});
    Wait(300);
    Run("import", {"-window", id, "-frame", file});
    std::printf("%s\n", qPrintable(file));
    // A picture counts as taken only if the file exists afterwards.
    return QFile::exists(file);
}

bool WaitLoaded(TWebDialog* dlg) {
    // The spy only catches Loaded emitted after it is made. The result is false if Loaded does not
    // come within 60 seconds.
    QSignalSpy loaded(dlg, &TWebDialog::Loaded);
    return loaded.wait(60000);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Each dialog is closed or destroyed before the next one is shown, so closing the last visible
    // window must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    // Wrong use exits with 2; a service that will not start, or any failed picture, exits with 1.
    if (argc < 3) {
        std::fprintf(stderr, "usage: pimo_dialogshots LANGUAGE OUTPUT_FOLDER\n");
        return 2;
    }
    const QString language = QString::fromLocal8Bit(argv[1]);
    const QString out = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + "/";
    // For example, Chinese with folder "shots" gives ".../shots/zh-login.png". Any language other
    // than "Chinese" gets the "en-" prefix.
    const QString prefix = out + (language == "Chinese" ? "zh-" : "en-");
    QDir().mkpath(out);

    TServerProcess service;
    if (!service.IsRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(service.ErrorText()));
        return 1;
    }
    const QString id = service.RunCommand(
        {"add-account", "--email", "robin@example.org", "--password", "robin-secret"});

    QTemporaryDir data;
    // DataPath points at a temporary folder, so the settings written by the dialogs go there and
    // disappear at exit.
    DataPath = data.path() + "/";
    AppPath = QStringLiteral(PIMO_BIN_DIR) + "/";
    QFile ini(DataPath + "service.ini");
    ini.open(QIODevice::WriteOnly);
    // The note site and the maker site both point at the local service, sign-on at its own
    // address, and its certificate is given as CaCertificates.
    ini.write(QString("[Service]\nNoteSiteUrl=%1\nSignOnBaseUrl=%2\nCaCertificates=%3\n"
                      "MakerSiteUrl=%1\nSupportEmail=support@example.org\n")
                  .arg(service.NoteSiteUrl(), service.SignOnBaseUrl(), service.CertPath())
                  .toUtf8());
    ini.close();
    TServiceSettings settings;
    settings.LoadFromFile(DataPath + "service.ini");

    TNoteOptions options;
    options.SetService(settings);
    // The account holds the password's digest, not the password itself.
    options.SetAccount({id.trimmed(), "robin@example.org", PasswordDigest("robin-secret")});
    // NoteOptions, LanguageObject and MainController point at locals of main, which is why they
    // are set back to null at the end, before those locals go.
    NoteOptions = &options;
    TLanguageObject lang;
    LoadLanguage(&lang, QStringLiteral(PIMO_SOURCE_DIR) + "/", language);
    LanguageObject = &lang;
    MsgBox::TBoxTexts texts;
    texts.Information = lang.Otherstitle_dlginformation();
    texts.Error = lang.Otherstitle_dlgerror();
    texts.OK = lang.OthersbtnOK_Caption();
    texts.Cancel = lang.OthersbtnCancel_Caption();
    MsgBox::SetTexts(texts);
    TShotController controller;
    MainController = &controller;

    // Each result is combined with &=, so every picture is still tried after one fails, and the
    // exit code reports any failure.
    bool ok = true;
    {
        // Each dialog lives in its own block, so it is destroyed before the next is shown and an
        // older window cannot be matched by title.
        TFmLogin dlg;
        dlg.UserNameEdit()->setText("robin@example.org");
        dlg.PasswordEdit()->setText("robin-secret");
        dlg.show();
        ok &= Shoot(dlg.windowTitle(), prefix + "login.png");
        // The failed sign-in is shown only as the status bar text; the service is not contacted.
        dlg.StatusBar()->showMessage(lang.FmLoginlseNoUser());
        ok &= Shoot(dlg.windowTitle(), prefix + "login-failed.png");
    }
    {
        TFmRegister dlg;
        dlg.UserNameEdit()->setText("robin@example.org");
        dlg.UNameEdit()->setText("Robin");
        dlg.show();
        ok &= Shoot(dlg.windowTitle(), prefix + "register.png");
        // Ticking the details box makes the dialog larger, which the second picture shows.
        dlg.DetailedInfoBox()->click();
        ok &= Shoot(dlg.windowTitle(), prefix + "register-details.png");
    }
    {
        TFmLogout dlg;
        dlg.show();
        ok &= Shoot(dlg.windowTitle(), prefix + "logout.png");
    }
    {
        auto* dlg = new TFmUserInfo;
        dlg->show();
        ok &= Shoot(dlg->windowTitle(), prefix + "myaccount.png");
        delete dlg;
    }
    {
        TFmFeedback dlg;
        dlg.NameEdit()->setText("Robin");
        dlg.ContentEdit()->setPlainText(language == "Chinese"
                                            ? QString::fromUtf8("便签可以设置颜色吗？")
                                            : QString("Could notes have a grid view?"));
        dlg.show();
        ok &= Shoot(dlg.windowTitle(), prefix + "feedback.png");
    }
    {
        TFmAbout dlg;
        dlg.show();
        ok &= Shoot(dlg.windowTitle(), prefix + "about.png");
    }
    {
        auto* dlg = new TFmQrcodeDl(&controller);
        dlg->show();
        // Page dialogs are found by their request caption, not by windowTitle. Because of &&, a
        // page that never loads is not shot and counts as a failure.
        ok &= WaitLoaded(dlg) && Shoot(dlg->Request().Caption, prefix + "qrcode-download.png");
        dlg->close();
    }
    {
        // A note with a history: uploaded three times with different texts.
        const QString noteId = "0F8FAD5B-D9CB-469F-A165-70867728950E";
        // Three texts for one note give the history page three entries to list.
        const QStringList versions =
            language == "Chinese"
                ? QStringList{QString::fromUtf8("买牛奶"), QString::fromUtf8("买牛奶和面包"),
                              QString::fromUtf8("买牛奶和面包\n周五交报告")}
                : QStringList{"Buy milk", "Buy milk and bread",
                              "Buy milk and bread\nReport due on Friday"};
        THttpClient client(settings);
        for (const QString& text : versions) {
            TQueryResult q;
            q.Open = true;
            // One row with these six columns is turned into notes XML and uploaded with the
            // account's credentials. The same noteId each time makes the uploads versions of one
            // note.
            q.Columns = QStringList{"id", "mynote", "form_x", "form_y", "form_w", "form_h"};
            q.Rows = {{noteId, text, 100, 100, 220, 120}};
            QString xml;
            NotesToXml(q, xml);
            client.Execute(BuildUploadNotesRequest(settings, CredentialsSnapshot(options),
                                                   TUploadFields(), xml));
            Wait(1100); // one entry per second
        }
        auto* dlg = new TFmUpdateHistory(&controller);
        // NoteID names the note that was just uploaded three times.
        dlg->NoteID = noteId;
        dlg->show();
        ok &= WaitLoaded(dlg) && Shoot(dlg->Request().Caption, prefix + "update-history.png");
        dlg->close();
    }
    // Lets events still waiting from the closed page dialogs run before the globals are cleared.
    Wait(500);
    MainController = nullptr;
    LanguageObject = nullptr;
    NoteOptions = nullptr;
    return ok ? 0 : 1;
}
