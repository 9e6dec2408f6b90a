#pragma once
// The updater's only window: what is to be updated, two progress bars, and
// Update/Stop, Ignore This Version and Cancel. It also runs the start-up
// checks and the update itself, shown or silent.

#include "commandline.h"
#include "updateconfig.h"
#include "updatehttp.h"
#include "updatetexts.h"
#include "versionfile.h"

#include <QWidget>
#include <memory>

class QFile;
class QLabel;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;
class TFileInstaller;

// What the program gets from its surroundings at start.
struct TUpdateEnv {
    QString AppPath;     // the updater's own folder, without trailing separator
    QString TempPath;    // the user's temporary folder
    QString ProgramFile; // the updater itself, for a restart with more rights
    int LangId = 1033;   // the system's default language identifier
    QStringList Args;    // the command line, the program's own path first
};

class TFmUpdate : public QWidget {
    Q_OBJECT
public:
    enum class TStartResult {
        Quit,       // the program ends without showing the window
        Show,       // the window is shown and waits for the user
        SilentWait, // the window stays hidden; the update starts in a second
    };

    explicit TFmUpdate(const TUpdateEnv& env, QWidget* parent = nullptr);
    ~TFmUpdate() override;

    // Arguments, configuration, the server manifest and the decision.
    TStartResult FormCreate();

    // The window's usual client size; it grows wider only for a wide list.
    static constexpr int kFormWidth = 442;
    static constexpr int kFormHeight = 382;
    // How long the host program gets to end before files are replaced anyway.
    static constexpr int kHostStopWaitMs = 10000;

    QString ServerVerFile() const { return FServerVerFile; }
    const TUpdateArgs& Args() const { return FArgs; }
    const TUpdateConfig& Config() const { return FConfig; }

signals:
    // The program ends by itself (after an update, or a silent run that
    // stopped); the window's close handling does not run.
    void ProgramEnd();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadUpdateTexts();
    void RemoveOldServerManifest();
    QString CheckAuthenticity(const TUpdateHttp::TResult& manifest);
    void FillFileList(const QList<TUpdateRow>& rows);
    void FitFileList();

    void btnUpdateClick();
    void btnIgnoreTheVersionClick();
    void btnCanelClick();
    void tmrUpdateSilentTimer();
    void FormClose();

    void StartRun();
    void StopRun();
    void DownloadNext();
    void ShowFileProgress(qint64 received, qint64 total);
    void OnFileFinished();
    void AfterDownloads();
    void StopHostProgram();
    void Install();
    void FailRun(const QString& name);
    void EndRun();
    void AbortTransfer();
    bool IsHostProgram(quint32 pid) const;
    bool SilentHidden() const;

    TUpdateEnv FEnv;
    TUpdateArgs FArgs;
    TUpdateTexts FTexts;
    TUpdateConfig FConfig;
    TUpdateHttp FHttp;
    QString FServerVerFile;
    QByteArray FManifestBytes; // the authentic server manifest
    TFileVersionData FServerData;
    QList<TUpdateRow> FRows;

    quint32 HostProcess = 0;
    bool StopUpdate = false;
    bool UserCanceled = false;

    bool FRunning = false;
    int FCurrentRow = 0;
    bool FWriteFailed = false;
    qint64 FReceived = 0;
    QNetworkReply* FReply = nullptr;
    std::unique_ptr<QFile> FFile;
    std::unique_ptr<TFileInstaller> FInstaller;
    QTimer* FHostWait = nullptr;
    int FHostWaitedMs = 0;

    QLabel* lblUpdateTitle;
    QTableWidget* lvFileList;
    QLabel* lblStatus;
    QProgressBar* pbFile;
    QProgressBar* pbTotal;
    QPushButton* btnIgnoreTheVersion;
    QPushButton* btnUpdate;
    QPushButton* btnCanel;
    QTimer* tmrUpdateSilent;
};
