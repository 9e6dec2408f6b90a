/*
 * Runs the whole update from one window. FormCreate downloads the server manifest into the
 * temporary folder, checks that it is authentic, compares it with the local manifest and returns
 * whether to quit, show the window or start a silent run. A run goes from StartRun through
 * DownloadNext and OnFileFinished, one row at a time, into files staged by TFileInstaller.
 * AfterDownloads then checks each digest, StopHostProgram may end the note program, and Install
 * commits every file at once. FReply, FFile, FInstaller and FHostWait are the state these steps
 * share; FailRun and EndRun discard what was staged, and AbortTransfer releases the rest.
 */
#include "fmupdate.h"

#include "fileinstaller.h"
#include "manifestsignature.h"
#include "platform/updplatform.h"
#include "updmessagebox.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>

namespace {

const QString kUpdateIni = QStringLiteral("update.ini");
const QString kLocalManifest = QStringLiteral("filever.xml");
// The folder counts as writable when this file can be opened for writing in it.
const QString kWriteTest = QStringLiteral("UpdateTest.ini");
// The note program of this folder: the only process "-p" may stop.
const QString kNoteProgram = QStringLiteral("orvalet");

// Gives a query such as "?rnd=417", a number from 0 to 999, so repeated requests for the same file
// use differing URLs.
QString RandomQuery() {
    return QStringLiteral("?rnd=") + QString::number(QRandomGenerator::global()->bounded(1000));
}

} // namespace

TFmUpdate::TFmUpdate(const TUpdateEnv& env, QWidget* parent) : QWidget(parent), FEnv(env) {
    setObjectName(QStringLiteral("FmUpdate"));
    // No maximize hint is given, so the title bar offers no maximize button; the size is fixed
    // below anyway.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(kUpdateCaption);
    setFixedSize(kFormWidth, kFormHeight);

    lblUpdateTitle = new QLabel(this);
    lblUpdateTitle->setObjectName(QStringLiteral("lblUpdateTitle"));
    lblUpdateTitle->setWordWrap(true);
    lblUpdateTitle->setTextFormat(Qt::PlainText);
    QFont titleFont = lblUpdateTitle->font();
    titleFont.setBold(true);
    lblUpdateTitle->setFont(titleFont);

    lvFileList = new QTableWidget(0, 5, this);
    lvFileList->setObjectName(QStringLiteral("lvFileList"));
    lvFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFileList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFileList->setShowGrid(true);
    lvFileList->setWordWrap(false);
    lvFileList->setTextElideMode(Qt::ElideMiddle);
    // Rows are the font height plus 8 pixels; FitFileList uses this height to judge whether a
    // scroll bar is needed.
    lvFileList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    lvFileList->verticalHeader()->hide();
    lvFileList->horizontalHeader()->setStretchLastSection(true);
    lvFileList->horizontalHeader()->setHighlightSections(false);
    lvFileList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int widths[] = {120, 80, 80, 60, 80};
    for (int c = 0; c < 5; ++c)
        lvFileList->setColumnWidth(c, widths[c]);
    // Only the digest header is set here; LoadUpdateTexts sets the other four in the user's
    // language once FormCreate has parsed the arguments.
    lvFileList->setHorizontalHeaderItem(4, new QTableWidgetItem(kColMd5));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    pbFile = new QProgressBar(this);
    pbFile->setObjectName(QStringLiteral("pbFile"));
    pbTotal = new QProgressBar(this);
    pbTotal->setObjectName(QStringLiteral("pbTotal"));
    for (QProgressBar* bar : {pbFile, pbTotal}) {
        // A range of 0 to 1 at value 0 shows an empty bar until ShowFileProgress gives the real
        // range.
        bar->setRange(0, 1);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setFixedHeight(14);
    }

    btnIgnoreTheVersion = new QPushButton(this);
    btnIgnoreTheVersion->setObjectName(QStringLiteral("btnIgnoreTheVersion"));
    btnUpdate = new QPushButton(this);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->setDefault(true);
    btnCanel = new QPushButton(this);
    btnCanel->setObjectName(QStringLiteral("btnCanel"));
    for (QPushButton* b : {btnIgnoreTheVersion, btnUpdate, btnCanel})
        b->setMinimumWidth(80);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnIgnoreTheVersion);
    buttons->addStretch(1);
    buttons->addWidget(btnUpdate);
    buttons->addWidget(btnCanel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    layout->addWidget(lblUpdateTitle);
    layout->addWidget(lvFileList, 1);
    layout->addWidget(lblStatus);
    layout->addWidget(pbFile);
    layout->addWidget(pbTotal);
    layout->addSpacing(4);
    layout->addLayout(buttons);

    // One second after FormCreate starts it for a silent run, its timeout presses Update once.
    tmrUpdateSilent = new QTimer(this);
    tmrUpdateSilent->setObjectName(QStringLiteral("tmrUpdateSilent"));
    tmrUpdateSilent->setInterval(1000);
    tmrUpdateSilent->setSingleShot(true);

    connect(btnUpdate, &QPushButton::clicked, this, &TFmUpdate::btnUpdateClick);
    connect(btnIgnoreTheVersion, &QPushButton::clicked, this, &TFmUpdate::btnIgnoreTheVersionClick);
    connect(btnCanel, &QPushButton::clicked, this, &TFmUpdate::btnCanelClick);
    connect(tmrUpdateSilent, &QTimer::timeout, this, &TFmUpdate::tmrUpdateSilentTimer);

    // Centres the window on the primary screen; FitFileList centres it again after it changes the
    // width.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFmUpdate::~TFmUpdate() {
    // Stops any transfer or host wait and closes the staging file before the widgets go.
    AbortTransfer();
}

void TFmUpdate::LoadUpdateTexts() {
    FTexts = ::LoadUpdateTexts(FEnv.LangId);
    // FArgs must already be parsed, because the question names the host.
    lblUpdateTitle->setText(FillIn(FTexts.Question, FArgs.HostName));
    btnUpdate->setText(FTexts.UpdateCaption);
    btnCanel->setText(FTexts.CancelCaption);
    btnIgnoreTheVersion->setText(FTexts.IgnoreCaption);
    const QString heads[] = {FTexts.ColFileName, FTexts.ColLocalVersion, FTexts.ColNewVersion,
                             FTexts.ColFileSize};
    for (int c = 0; c < 4; ++c)
        lvFileList->setHorizontalHeaderItem(c, new QTableWidgetItem(heads[c]));
}

TFmUpdate::TStartResult TFmUpdate::FormCreate() {
    FArgs = ParseUpdateArgs(FEnv.Args);
    HostProcess = FArgs.HostProcess;

    const QString iniFile = FEnv.AppPath + QLatin1Char('/') + kUpdateIni;
    // Shown even without the show switch, and with a fixed text, since the language texts are not
    // loaded yet.
    if (!QFileInfo::exists(iniFile)) {
        ShowUpdMessage(nullptr, TUpdBoxIcon::Warning, kNoUpdateIni);
        return TStartResult::Quit;
    }
    LoadUpdateTexts();

    FConfig.LoadFromFile(iniFile);
    FHttp.SetReferer(FConfig.UpdateUpdateRoot());
    // A relative certificate path is taken from the program folder.
    if (!FConfig.CaCertificates().isEmpty())
        FHttp.AddCaCertificates(QDir(FEnv.AppPath).absoluteFilePath(FConfig.CaCertificates()));
    FServerVerFile = ServerVerFileName(FConfig.UpdateUpdateRoot());

    const QString serverFile = FEnv.TempPath + QLatin1Char('/') + FServerVerFile;
    // The manifest copy is opened with NewOnly below, which fails when the name exists, so any
    // leftover must go first.
    RemoveOldServerManifest();
    const TUpdateHttp::TResult manifest =
        FHttp.Get(QUrl(FConfig.UpdateVersionFile() + RandomQuery()));
    QFile saved(serverFile);
    // Made afresh: whatever lay under that name (another user's file, a link)
    // is never written through.
    if (!manifest.Ok || !saved.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        saved.write(manifest.Body) != manifest.Body.size() || !saved.flush()) {
        // Failures before the window appears are reported only when the show switch was given;
        // otherwise the program just ends.
        if (FArgs.ShowMode) ShowUpdMessage(nullptr, TUpdBoxIcon::Error, FTexts.DownloadInfoFailed);
        return TStartResult::Quit;
    }
    saved.close();

    // Nothing downloaded is installed or run unless the manifest is authentic.
    const QString distrust = CheckAuthenticity(manifest);
    if (!distrust.isEmpty()) {
        // An untrusted manifest does not stay in the temporary folder.
        QFile::remove(serverFile);
        if (FArgs.ShowMode) ShowUpdMessage(nullptr, TUpdBoxIcon::Error, distrust);
        return TStartResult::Quit;
    }
    // StartRun parses again from these bytes, and Install writes them as the new local manifest.
    FManifestBytes = manifest.Body;

    TFileVersionData local;
    const QString localFile = FEnv.AppPath + QLatin1Char('/') + kLocalManifest;
    // A damaged local manifest counts as none: every file is then offered anew.
    if (!QFileInfo::exists(localFile) || !ReadVersionFile(localFile, local))
        ClearVersionData(local);
    FServerData = TFileVersionData();
    if (!ReadVersionData(FManifestBytes, FServerData)) {
        if (FArgs.ShowMode) ShowUpdMessage(nullptr, TUpdBoxIcon::Error, FTexts.DownloadInfoFailed);
        return TStartResult::Quit;
    }

    // DecideUpdate fills FRows with the files to update; Skip ends the program without any
    // message, even in show mode.
    switch (DecideUpdate(local, FServerData, FConfig.IgnoreVersion(), &FRows)) {
    case TUpdateDecision::Skip:
        return TStartResult::Quit;
    case TUpdateDecision::UpToDate:
        if (FArgs.ShowMode) ShowUpdMessage(nullptr, TUpdBoxIcon::Information, FTexts.NewestVersion);
        return TStartResult::Quit;
    case TUpdateDecision::Update:
        break;
    }
    FillFileList(FRows);

    QFile writeTest(FEnv.AppPath + QLatin1Char('/') + kWriteTest);
    if (writeTest.open(QIODevice::WriteOnly)) {
        writeTest.close();
        // The run starts by itself only when the manifest asks for a silent update and the show
        // switch was not given.
        if (FServerData.SilentUpdate && !FArgs.ShowMode) {
            tmrUpdateSilent->start();
            return TStartResult::SilentWait;
        }
        return TStartResult::Show;
    }
    QString error;
    // Without write access the updater starts itself again with more rights; if that succeeds this
    // instance ends, otherwise the error is shown and the window still opens.
    if (UpdPlatform::RunAsAdmin(FEnv.ProgramFile, &error)) return TStartResult::Quit;
    ShowUpdMessage(nullptr, TUpdBoxIcon::Error, error);
    return TStartResult::Show;
}

void TFmUpdate::RemoveOldServerManifest() {
    const QString path = FEnv.TempPath + QLatin1Char('/') + FServerVerFile;
    // QFileInfo::exists follows links, so a link pointing nowhere reports false; the second test
    // removes such a link too.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) QFile::remove(path);
}

QString TFmUpdate::CheckAuthenticity(const TUpdateHttp::TResult& manifest) {
    // A manifest the transfer marks Secure needs no signature.
    if (manifest.Secure) return QString();
    // Without a public key there is no way to check a manifest that did not come over a secure
    // transfer, so it is refused.
    if (FConfig.PublicKey().isEmpty()) return FTexts.NotSecure;
    const TUpdateHttp::TResult sig =
        FHttp.Get(QUrl(FConfig.UpdateVersionFile() + QLatin1String(".sig") + RandomQuery()));
    if (sig.Ok && VerifyManifestSignature(manifest.Body, sig.Body, FConfig.PublicKey()))
        return QString();
    return FTexts.BadSignature;
}

void TFmUpdate::FillFileList(const QList<TUpdateRow>& rows) {
    const QFont digestFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    lvFileList->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TUpdateRow& row = rows[r];
        const QString cells[] = {row.Name, row.LocalVersion, row.NewVersion, row.FileSize,
                                 row.MD5Value};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);
            if (c == 4) item->setFont(digestFont);
            lvFileList->setItem(r, c, item);
        }
    }
    FitFileList();
}

void TFmUpdate::FitFileList() {
    // Every column shows its texts whole, the digest too: the window grows
    // wider than its usual size when the list needs it, up to most of the screen.
    lvFileList->resizeColumnsToContents();
    const int minWidths[] = {120, 80, 80, 60, 80};
    int columns = 0;
    for (int c = 0; c < 5; ++c) {
        // Each column gets 12 pixels of room past its content but never less than its starting
        // width.
        lvFileList->setColumnWidth(c, qMax(minWidths[c], lvFileList->columnWidth(c) + 12));
        columns += lvFileList->columnWidth(c);
    }
    // The window is not shown yet: its layout is placed by hand to learn
    // whether the rows will need a scroll bar.
    layout()->activate();
    layout()->setGeometry(QRect(0, 0, kFormWidth, kFormHeight));
    // The rows' visible height is the list minus both frame edges and the header.
    const int listHeight = lvFileList->height() - 2 * lvFileList->frameWidth() -
                           lvFileList->horizontalHeader()->sizeHint().height();
    // For example 20 rows of 24 pixels need 480 pixels; if the list shows less, a vertical scroll
    // bar will take its width from the columns.
    if (lvFileList->rowCount() * lvFileList->verticalHeader()->defaultSectionSize() > listHeight)
        columns += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lvFileList);
    const QMargins m = layout()->contentsMargins();
    // For example columns of 600, a 1-pixel frame and margins of 10 and 10 give 622; the window
    // never gets narrower than kFormWidth, and on a 1920-pixel screen it is capped at 1728.
    int width = qMax(kFormWidth, columns + 2 * lvFileList->frameWidth() + m.left() + m.right());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        width = qMin(width, screen->availableGeometry().width() * 9 / 10);
    setFixedSize(width, kFormHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TFmUpdate::SilentHidden() const {
    return FServerData.SilentUpdate && !FArgs.ShowMode;
}

void TFmUpdate::tmrUpdateSilentTimer() {
    tmrUpdateSilent->stop();
    btnUpdateClick();
}

void TFmUpdate::btnUpdateClick() {
    // The same button starts a run and stops the one in progress.
    if (FRunning)
        StopRun();
    else
        StartRun();
}

void TFmUpdate::StartRun() {
    // The manifest is read again from the authentic copy held since start-up.
    FServerData = TFileVersionData();
    ReadVersionData(FManifestBytes, FServerData);
    // Each run starts with both stop flags cleared, so a stop of an earlier run does not carry
    // over.
    UserCanceled = false;
    btnUpdate->setText(FTexts.StopCaption);
    StopUpdate = false;
    FRunning = true;
    lblStatus->clear();

    // A path that leaves the program folder fails the run before anything is written.
    for (const TUpdateRow& row : std::as_const(FRows))
        if (TargetPath(FEnv.AppPath, row.Name).isEmpty()) {
            FailRun(row.Name);
            return;
        }
    // A fresh installer for each run; Begin clears backups an interrupted run left behind.
    FInstaller = std::make_unique<TFileInstaller>(FEnv.AppPath);
    FInstaller->Begin();

    // qMax keeps the range non-empty when there are no rows; DownloadNext then goes straight to
    // AfterDownloads.
    pbTotal->setRange(0, qMax(1, int(FRows.size())));
    pbTotal->setValue(0);
    FCurrentRow = 0;
    DownloadNext();
}

void TFmUpdate::DownloadNext() {
    // A stop or the end of the list both lead to AfterDownloads, which tells them apart by
    // UserCanceled.
    if (StopUpdate || FCurrentRow >= FRows.size()) {
        AfterDownloads();
        return;
    }
    const TUpdateRow& row = FRows[FCurrentRow];
    lblStatus->setText(kUpdatingPrefix + row.Name);
    // The temporary file sits beside its target; the target itself is not touched until Commit.
    FFile = FInstaller->Stage(row.Name);
    if (!FFile) {
        FailRun(row.Name);
        return;
    }
    FWriteFailed = false;
    pbFile->setRange(0, 1);
    pbFile->setValue(0);
    // The name is lower-cased for the server, so "Data/Note.DLL" is fetched as "data/note.dll"
    // after the update root.
    const QUrl url(FConfig.UpdateUpdateRoot() + row.Name.toLower());
    FReply = FHttp.Manager()->get(FHttp.Request(url, true));
    FReceived = 0;
    // Each chunk is written as it arrives; a short write aborts the reply, which then finishes
    // with an error and fails the run.
    connect(FReply, &QNetworkReply::readyRead, this, [this] {
        const QByteArray chunk = FReply->readAll();
        if (!FWriteFailed && FFile->write(chunk) != chunk.size()) {
            FWriteFailed = true;
            FReply->abort();
            return;
        }
        // The reply's own progress notices are spaced out; every chunk counts here.
        FReceived += chunk.size();
        // Without a Content-Length header the total is 0, and ShowFileProgress then sizes the bar
        // by what has arrived.
        ShowFileProgress(FReceived,
                         FReply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(FReply, &QNetworkReply::downloadProgress, this, &TFmUpdate::ShowFileProgress);
    connect(FReply, &QNetworkReply::finished, this, &TFmUpdate::OnFileFinished);
}

void TFmUpdate::ShowFileProgress(qint64 received, qint64 total) {
    // Files beyond 2 GB are counted in kilobytes so that they fit the bar.
    const qint64 size = qMax<qint64>(1, total > 0 ? total : received);
    const qint64 unit = size > INT_MAX ? 1024 : 1;
    pbFile->setRange(0, int(size / unit));
    pbFile->setValue(int(qMin(received, size) / unit));
}

void TFmUpdate::OnFileFinished() {
    // FReply is cleared first so AbortTransfer cannot abort it again; deleteLater keeps it usable
    // until control returns to the event loop.
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    reply->deleteLater();
    const QString name = FRows[FCurrentRow].Name;
    // Reads whatever readyRead had not yet taken before the reply finished.
    const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
    if (!FWriteFailed && !rest.isEmpty() && FFile->write(rest) != rest.size()) FWriteFailed = true;
    const bool flushed = FFile->flush();
    FFile->close();
    FFile.reset();
    // A network error, a failed write or a failed flush fails the whole run, not only this file.
    if (reply->error() != QNetworkReply::NoError || FWriteFailed || !flushed) {
        FailRun(name);
        return;
    }
    ++FCurrentRow;
    // The total bar counts finished files.
    pbTotal->setValue(FCurrentRow);
    DownloadNext();
}

void TFmUpdate::AfterDownloads() {
    if (UserCanceled) {
        lblStatus->setText(FTexts.UserCancelled);
        EndRun();
        return;
    }
    for (const TUpdateRow& row : std::as_const(FRows)) {
        // Every staged file is checked before any is placed; a single mismatch discards them all.
        if (!FileMatchesDigest(FInstaller->StagedPath(row.Name), row.MD5Value, row.SHA256Value)) {
            ShowUpdMessage(this, TUpdBoxIcon::None, FillIn(FTexts.Md5Mismatch, row.Name));
            FailRun(row.Name);
            return;
        }
    }
    // From here on the run finishes by itself; there is nothing left to stop.
    btnUpdate->setEnabled(false);
    StopHostProgram();
}

bool TFmUpdate::IsHostProgram(quint32 pid) const {
    // Compares canonical executable paths; an empty path on either side never matches, so a
    // process whose path cannot be read is left alone.
    const QString exe = UpdPlatform::ProcessExecutable(pid);
    const QString own =
        QFileInfo(FEnv.AppPath + QLatin1Char('/') + kNoteProgram).canonicalFilePath();
    return !exe.isEmpty() && !own.isEmpty() && exe == own;
}

void TFmUpdate::StopHostProgram() {
    // Only the note program of this folder is stopped, never another process.
    if (HostProcess == 0 || !IsHostProgram(HostProcess) ||
        !UpdPlatform::TerminateProcess(HostProcess)) {
        // With no host, a process that is not the host, or a failed terminate, the files are
        // installed at once.
        Install();
        return;
    }
    // Polls every 100 ms; after kHostStopWaitMs (10000 ms, so at most 100 ticks) the install goes
    // on whether or not the host has ended.
    FHostWaitedMs = 0;
    FHostWait = new QTimer(this);
    FHostWait->setInterval(100);
    connect(FHostWait, &QTimer::timeout, this, [this] {
        FHostWaitedMs += FHostWait->interval();
        if (UpdPlatform::IsProcessRunning(HostProcess) && FHostWaitedMs < kHostStopWaitMs) return;
        FHostWait->deleteLater();
        FHostWait = nullptr;
        Install();
    });
    FHostWait->start();
}

void TFmUpdate::Install() {
    QString failed;
    // Commit places all files or restores all of them; on failure it names the file that could not
    // be placed.
    if (!FInstaller->Commit(&failed)) {
        FailRun(failed);
        return;
    }
    if (!SilentHidden()) ShowUpdMessage(this, TUpdBoxIcon::Information, FTexts.UpdateFinished);

    // Started only when inside the folder and installed or checked in this run.
    const QStringList installed = FInstaller->Installed();
    for (const TFileItem& item : std::as_const(FServerData.FileData)) {
        if (!item.AutoRun) continue;
        const QString target = TargetPath(FEnv.AppPath, item.srcFileName);
        if (target.isEmpty() || !QFileInfo(target).isFile()) continue;
        // An autorun file not placed in this run starts only if the file already there matches the
        // manifest's digests.
        if (!installed.contains(item.srcFileName) &&
            !FileMatchesDigest(target, item.MD5Value, item.SHA256Value))
            continue;
        UpdPlatform::ShellOpen(target);
    }

    // QSaveFile replaces the local manifest whole or not at all, and only after a successful
    // commit.
    QSaveFile localManifest(FEnv.AppPath + QLatin1Char('/') + kLocalManifest);
    if (localManifest.open(QIODevice::WriteOnly)) {
        localManifest.write(FManifestBytes);
        localManifest.commit();
    }
    btnUpdate->setText(FTexts.UpdateCaption);
    btnUpdate->setEnabled(true);
    FRunning = false;
    FInstaller.reset();
    // Ends the program without closeEvent, so update.ini is not saved on this path.
    emit ProgramEnd();
}

void TFmUpdate::StopRun() {
    UserCanceled = true;
    StopUpdate = true;
    // A silent run has no window to return to, so everything staged is dropped and the program
    // ends.
    if (FServerData.SilentUpdate) {
        // A silent package that was stopped ends the program at once.
        AbortTransfer();
        if (FInstaller) FInstaller->Discard();
        FRunning = false;
        emit ProgramEnd();
        return;
    }
    btnUpdate->setText(FTexts.UpdateCaption);
    pbFile->setValue(0);
    pbTotal->setValue(0);
    // The cut transfer fails, and that file's failure ends the run.
    if (FReply) FReply->abort();
}

void TFmUpdate::FailRun(const QString& name) {
    // The status reads, for example, "[data/note.dll] " followed by the failure text.
    lblStatus->setText(QLatin1Char('[') + name + QLatin1String("] ") + FTexts.UpdateFailed);
    EndRun();
    // A hidden silent run that failed has nobody to tell: the program ends,
    // leaving every file as it was.
    if (SilentHidden() && !isVisible()) emit ProgramEnd();
}

void TFmUpdate::EndRun() {
    // The transfer and staging file are closed before Discard so that the temporary file is no
    // longer open when it is removed.
    AbortTransfer();
    if (FInstaller) FInstaller->Discard();
    FInstaller.reset();
    pbFile->setValue(0);
    pbTotal->setValue(0);
    btnUpdate->setText(FTexts.UpdateCaption);
    btnUpdate->setEnabled(true);
    FRunning = false;
}

void TFmUpdate::AbortTransfer() {
    // Deleting the wait timer also ends its polling, so Install cannot run afterwards.
    if (FHostWait) {
        delete FHostWait;
        FHostWait = nullptr;
    }
    if (FReply) {
        QNetworkReply* reply = FReply;
        FReply = nullptr;
        // Disconnected first so that the finished signal raised by abort does not reach
        // OnFileFinished.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (FFile) {
        FFile->close();
        FFile.reset();
    }
}

void TFmUpdate::btnIgnoreTheVersionClick() {
    // The ignored version reaches update.ini through FormClose, which close() triggers.
    FConfig.SetIgnoreVersion(QString::number(FServerData.Version));
    close();
}

void TFmUpdate::btnCanelClick() {
    close();
}

// Every close, from the title bar or from the buttons, cleans up and then ends the program.
void TFmUpdate::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    emit ProgramEnd();
}

void TFmUpdate::FormClose() {
    if (FRunning) EndRun();
    // Removes the manifest copy from the temporary folder and saves the configuration, which
    // includes any ignored version.
    QFile::remove(FEnv.TempPath + QLatin1Char('/') + FServerVerFile);
    FConfig.SaveToFile(FEnv.AppPath + QLatin1Char('/') + kUpdateIni);
}
