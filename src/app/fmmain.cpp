#include "fmmain.h"

#include "cloud/getadthread.h"
#include "cloud/notesync.h"
#include "cloud/pushchannel.h"
#include "cloud/servicerequests.h"
#include "core/broadcast.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/screen.h"
#include "notewin/fmnote.h"
#include "notewin/missedalerts.h"
#include "platform/platform.h"

#include <QApplication>
#include <QAudioOutput>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QRegion>
#include <QSessionManager>
#include <QThread>
#include <cstdio>

namespace {

// The tray picture: a small yellow note with its darker strip.
QIcon MakeTrayIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0.5, 0.5, size - 1.0, size - 1.0);
        p.setPen(QColor(0xB8, 0x9A, 0x10));
        p.setBrush(ToQColor(HexToColor(QLatin1String(NoteColorHex[0]))));
        p.drawRoundedRect(r, size / 8.0, size / 8.0);
        p.fillRect(QRectF(1, 1, size - 2, size / 4.0), QColor(0xF0, 0xC8, 0x20));
        p.setPen(QPen(QColor(0x80, 0x6A, 0x10), qMax(1.0, size / 16.0)));
        for (int i = 0; i < 3; ++i) {
            const double y = size * (0.45 + i * 0.17);
            p.drawLine(QPointF(size * 0.2, y), QPointF(size * (i == 2 ? 0.55 : 0.8), y));
        }
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

TFmMain::TFmMain() {
    NoteOptions = &FOptions;
    MainController = this;
    BuildTray();
    tmrLoadNotes.setSingleShot(true);
    tmrLoadNotes.setInterval(100);
    connect(&tmrLoadNotes, &QTimer::timeout, this, &TFmMain::tmrLoadNotesTimer);
    FSync = new TNoteSync(this, this);
    connect(FSync, &TNoteSync::NewNote, this, &TFmMain::CreateNoteFromItem);
    connect(FSync, &TNoteSync::ServiceInfoReady, this, &TFmMain::OnOtherTaskTerminate);
    FPush = new TPushChannel(this);
    connect(FPush, &TPushChannel::NotesChanged, this, &TFmMain::GetNotesFromSrv);
    connect(FSync, &TNoteSync::UploadAnnounced, this, [this](const QString& noteId) {
        // OnUploadThreadTerminate: the account's other computers hear of it.
        if (!FPush->HasSocket()) CreateClientSock();
        FPush->SendNoteChanged(noteId);
    });
    // The session manager asks for the program's data before the session
    // ends, and may end the program without asking it to close.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { WMEndSession(); });
        connect(gui, &QCoreApplication::aboutToQuit, this, [this] {
            if (FClosing) return;
            FClosing = true;
            FormClose(true);
        });
    }
    tmrAppUpdate.setSingleShot(true);
    tmrAppUpdate.setInterval(5000);
    connect(&tmrAppUpdate, &QTimer::timeout, this, &TFmMain::tmrAppUpdateTimer);
    tmrStoreRetry.setInterval(3000);
    connect(&tmrStoreRetry, &QTimer::timeout, this, &TFmMain::tmrStoreRetryTimer);
    FStore.SetFailureHandler([this](TNoteStore::TOp op, const QString& reason, bool busy) {
        // A lock held by another program while the notes load is the
        // loader's to tell and to wait out.
        if (op == TNoteStore::TOp::Read && busy && !FNotesLoaded) return;
        // From any thread: the box opens on the user-interface thread, after
        // whatever used the store has finished.
        QMetaObject::invokeMethod(
            this, [this, op, reason] { QueueStoreFailure(op, reason); }, Qt::QueuedConnection);
    });
}

TFmMain::~TFmMain() {
    // The workers use the store: they end before it closes.
    delete FSync;
    FSync = nullptr;
    // Note windows are owned by nobody; the program's end takes them with it.
    DeleteAllNoteWindows();
    if (NoteStore == &FStore) NoteStore = nullptr;
    if (NoteOptions == &FOptions) NoteOptions = nullptr;
    if (LanguageObject == FLanguage.get()) LanguageObject = nullptr;
    if (MainController == this) MainController = nullptr;
}

void TFmMain::BuildTray() {
    TrayIcon1 = new QSystemTrayIcon(MakeTrayIcon(), this);
    TrayIcon1->setToolTip(QString::fromUtf8("Pimo便签"));
    pmTray = new QMenu;
    pmTray->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(this, &QObject::destroyed, pmTray, [m = pmTray] { delete m; });

    auto make = [this](QAction*& a) {
        a = new QAction(this);
        return a;
    };
    make(actNewNote);
    make(actLogin);
    make(actRegister);
    make(actLogout);
    make(actShowNotesOnDesk)->setCheckable(true);
    make(actOptions);
    make(actAbout);
    make(actFeedBack);
    make(actClose);
    // The Options dialog comes with its own window.
    actOptions->setEnabled(false);

    pmTray->addAction(actNewNote);
    pmTray->addSeparator();
    mnuLogin = actLogin;
    mnuRegister = actRegister;
    mnuLogout = actLogout;
    pmTray->addAction(mnuLogin);
    pmTray->addAction(mnuRegister);
    pmTray->addAction(mnuLogout);
    pmTray->addSeparator();
    pmTray->addAction(actShowNotesOnDesk);
    pmTray->addAction(actOptions);
    pmTray->addSeparator();
    pmTray->addAction(actAbout);
    pmTray->addAction(actFeedBack);
    pmTray->addAction(actClose);

    connect(actNewNote, &QAction::triggered, this, &TFmMain::actNewNoteExecute);
    connect(actShowNotesOnDesk, &QAction::triggered, this, &TFmMain::actShowNotesOnDeskExecute);
    actOptions->setEnabled(true);
    connect(actOptions, &QAction::triggered, this, &TFmMain::actOptionsExecute);
    connect(actClose, &QAction::triggered, this, &TFmMain::actCloseExecute);
    connect(actLogin, &QAction::triggered, this, &TFmMain::actLoginExecute);
    connect(actRegister, &QAction::triggered, this, &TFmMain::actRegisterExecute);
    connect(actLogout, &QAction::triggered, this, &TFmMain::actLogoutExecute);
    connect(actAbout, &QAction::triggered, this, &TFmMain::actAboutExecute);
    connect(actFeedBack, &QAction::triggered, this, &TFmMain::actFeedBackExecute);
    connect(pmTray, &QMenu::aboutToShow, this, &TFmMain::pmTrayPopup);
    TrayIcon1->setContextMenu(pmTray);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A left click opens the same menu as the right button.
                if (reason == QSystemTrayIcon::Trigger) pmTray->popup(QCursor::pos());
            });
    TrayIcon1->show();
}

QString TFmMain::SeedDataFolder() {
    const QString base = GetSpecialFolderPath(CSIDL_APPDATA) + QStringLiteral("/Pimo");
    const QString folder = base + QStringLiteral("/Note/");
    const bool madeBase = !QFileInfo::exists(base);
    QDir().mkpath(folder);
    // Notes are private, whatever the umask.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (madeBase) QFile::setPermissions(base, ownerOnly);
    QFile::setPermissions(folder, ownerOnly);
    const QString db = folder + QStringLiteral("orvalet.mdb");
    const QString templateDb = AppPath + QStringLiteral("orvalet.mdb");
    if (!QFileInfo::exists(db) && QFileInfo::exists(templateDb)) QFile::copy(templateDb, db);
    const QString ini = folder + QStringLiteral("config.ini");
    const QString seedIni = AppPath + QStringLiteral("config.ini");
    if (!QFileInfo::exists(ini) && QFileInfo::exists(seedIni) && QFile::copy(seedIni, ini)) {
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(seedIni);
    }
    return folder;
}

bool TFmMain::FormCreate() {
    AppPath = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    DataPath = SeedDataFolder();
    FillNoteColorTables();
    UploadThreadCount = 0;

    // Settings and texts come first, so that even a store failure is reported
    // in the user's language and the tray stays usable.
    FOptions.LoadFromFile(DataPath + QStringLiteral("config.ini"));
    FLanguage = std::make_unique<TLanguageObject>();
    LoadLanguage(FLanguage.get(), AppPath, FOptions.configLanguage());
    LanguageObject = FLanguage.get();
    MsgBox::TBoxTexts texts;
    texts.Information = FLanguage->Otherstitle_dlginformation();
    texts.Question = FLanguage->Otherstitle_dlgquestion();
    texts.Error = FLanguage->Otherstitle_dlgerror();
    texts.Hint = FLanguage->Otherstitle_dlghint();
    texts.OK = FLanguage->OthersbtnOK_Caption();
    texts.Cancel = FLanguage->OthersbtnCancel_Caption();
    MsgBox::SetTexts(texts);
    SendNoteMessage(this, WM_UPDATELANGUAGE);
    actShowNotesOnDesk->setChecked(FOptions.GeneralShowNotesOnDesk());

    bool ok = false;
    CurrentUserId = FOptions.configUserID().toInt(&ok);
    if (!ok) CurrentUserId = 0;
    bool save = false;
    if (FOptions.configPcID().isEmpty()) {
        FOptions.Set_configPcID(NewGuidText());
        save = true;
    }
    // Without a tray the user is told once where New Note and Exit are.
    if (!QSystemTrayIcon::isSystemTrayAvailable() && FOptions.GeneralShowNoTrayHint()) {
        FOptions.Set_GeneralShowNoTrayHint(false);
        FNoTrayHintDue = true;
        save = true;
    }
    if (save) {
        QString error;
        if (!FOptions.SaveToFile(DataPath + QStringLiteral("config.ini"), &error))
            ReportSettingsNotSaved(error);
    }

    if (!OpenStore()) {
        if (FStore.LastFailureWasBusy()) {
            // Another program holds the file: say so once and keep trying.
            ReportStoreLocked();
            if (!FClosing && !NoteStore) tmrStoreRetry.start();
            return !FClosing;
        }
        MsgBox::Error(nullptr, FStore.LastError());
        actNewNote->setEnabled(false);
        actShowNotesOnDesk->setEnabled(false);
        return false;
    }
    ReportReadOnlyStore();
    StartGetAdThread(AdvertisementAppFlag(), AdvertisementVersionFlag(GetAppVersion()), this,
                     [this] { OnAdUpdateFinish(); });
    StartStoreWork();
    return true;
}

void TFmMain::StartStoreWork() {
    tmrLoadNotes.start();
    StartServiceWork();
}

void TFmMain::StartServiceWork() {
    const TServiceSettings service = FOptions.Service();
    FPush->SetServer(service.PushServerHost(), service.PushServerPort());
    FPush->SetCommandPass(service.PushCommandPass());
    FPush->SocketTimer().start();
    FSync->Start();
    tmrAppUpdate.start();
}

void TFmMain::tmrAppUpdateTimer() {
    // A copy without the updater (a distribution package), or whose updater
    // has no update settings beside it (a build of one's own), has none:
    // the updater would only say that its settings are missing.
    const QString updater = AppPath + QStringLiteral("update");
    if (QFileInfo(updater).isExecutable() &&
        QFileInfo::exists(AppPath + QStringLiteral("update.ini")))
        QProcess::startDetached(updater, {QStringLiteral("Pimo Note")}, AppPath);
}

bool TFmMain::OpenStore() {
    if (!FStore.IsOpen() && !FStore.Open(DataPath + QStringLiteral("orvalet.mdb"))) return false;
    if (!FStore.UpgradeNotesTable()) {
        FStore.Close(); // its failure and whether it was a lock stay readable
        return false;
    }
    NoteStore = &FStore;
    return true;
}

void TFmMain::tmrStoreRetryTimer() {
    // Quick attempts: the user-interface thread must not wait on another
    // program's lock again and again.
    const int normal = FStore.BusyTimeout();
    FStore.SetBusyTimeout(0);
    if (!NoteStore && OpenStore()) {
        ReportReadOnlyStore();
        StartServiceWork();
    }
    if (NoteStore && !FNotesLoaded) tmrLoadNotesTimer();
    FStore.SetBusyTimeout(normal);
    if (FNotesLoaded) tmrStoreRetry.stop();
}

void TFmMain::ReportReadOnlyStore() {
    if (FStore.IsReadOnly())
        MsgBox::Error(nullptr, FormatLangText(FLanguage->ErrorsstoreReadOnly(),
                                              DataPath + QStringLiteral("orvalet.mdb")));
}

void TFmMain::ReportStoreLocked() {
    if (FStoreLockedReported) return;
    FStoreLockedReported = true;
    MsgBox::Information(nullptr, FLanguage->ErrorsstoreLocked());
}

void TFmMain::QueueStoreFailure(TNoteStore::TOp op, const QString& reason) {
    if (FClosing) return; // the close sequence says it itself
    if (op == TNoteStore::TOp::Read) {
        MsgBox::Error(nullptr, FormatLangText(FLanguage->ErrorsstoreReadFailed(), reason));
        return;
    }
    FWriteFailurePending = true;
    QTimer::singleShot(0, this, [this, reason] {
        if (!FWriteFailurePending || FClosing) return;
        ReportStoreWriteFailure(reason);
    });
}

void TFmMain::ReportStoreWriteFailure(const QString& reason) {
    FWriteFailurePending = false;
    MsgBox::Error(nullptr, FormatLangText(FLanguage->ErrorsstoreWriteFailed(), reason));
}

void TFmMain::ReportSettingsNotSaved(const QString& reason, bool bySession) {
    const QString text = FormatLangText(FLanguage->ErrorssettingsSaveFailed(), reason);
    if (bySession)
        fprintf(stderr, "%s\n", qPrintable(text));
    else
        MsgBox::Error(nullptr, text);
}

bool TFmMain::event(QEvent* e) {
    if (e->type() != TNoteMessage::EventType()) return QObject::event(e);
    auto* m = static_cast<TNoteMessage*>(e);
    if (m->Msg == WM_UPDATELANGUAGE)
        WMUpdateLanguage();
    else if (m->Msg == WM_LOGINFAILED) // WMLoaginFailed: the stored account was refused
        actLogin->trigger();
    return true;
}

void TFmMain::WMUpdateLanguage() {
    const TLanguageObject& L = *FLanguage;
    actClose->setText(L.FmMainactClose_Caption());
    actNewNote->setText(L.FmMainactNewNote_Caption());
    actLogin->setText(L.FmMainactLogin_Caption());
    actRegister->setText(L.FmMainactRegister_Caption());
    actLogout->setText(L.FmMainactLogout_Caption());
    actAbout->setText(L.FmMainactAbout_Caption());
    actFeedBack->setText(L.FmMainactFeedback_Caption());
    actOptions->setText(L.FmMainactOptions_Caption());
    actShowNotesOnDesk->setText(L.FmMainactShowNotesOnDesk_Caption());
}

void TFmMain::pmTrayPopup() {
    const bool signedOut = FOptions.configUserID().isEmpty();
    mnuLogin->setVisible(signedOut);
    mnuRegister->setVisible(signedOut);
    mnuLogout->setVisible(!signedOut);
    actShowNotesOnDesk->setChecked(FOptions.GeneralShowNotesOnDesk());
}

void TFmMain::tmrLoadNotesTimer() {
    tmrLoadNotes.stop();
    if (!NoteStore || FNotesLoaded) return;
    QVector<TNoteRow> rows;
    const bool complete = FStore.ReadVisibleNotes(rows);
    if (!complete && FStore.LastFailureWasBusy() && rows.isEmpty()) {
        // Held by another program: the notes come as soon as it lets go.
        ReportStoreLocked();
        if (!FClosing) tmrStoreRetry.start();
        return;
    }
    FNotesLoaded = true;
    const bool show = FOptions.GeneralShowNotesOnDesk();
    for (const TNoteRow& row : rows)
        CreateNoteFromRow(row, true, show);
    // What could be read is shown (the store has told the user what failed);
    // nothing is written on the strength of a read that failed: no blank
    // note, no download merged into the file.
    if (!complete) return;
    // One-time reminders that came due while the program was not running.
    OpenMissedAlerts();
    FRemindersWatched = true;
    GetNotesFromSrv();
    if (rows.isEmpty()) CreateNewNote(FLanguage->FmNoteblankNoteHint());
    if (FNoTrayHintDue) {
        FNoTrayHintDue = false;
        MsgBox::HintModeless(FLanguage->DesktopnoTrayHint());
    }
    if (qEnvironmentVariableIsSet("PIMO_STARTUP_PROBE")) {
        // For the start-up benchmark: the moment every note window is shown,
        // on the system's monotonic clock, once the shows have been handled.
        QTimer::singleShot(0, this, [] {
            int shown = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("TFmNote") && w->isVisible()) ++shown;
            fprintf(stdout, "PIMO-READY %llu %d\n",
                    static_cast<unsigned long long>(Platform::TickCount()), shown);
            fflush(stdout);
        });
    }
}

QPoint TFmMain::GetNewNotesPos(int newWidth, int newHeight) {
    const QRect wa = Screen::WorkArea();
    const int W = wa.width(), H = wa.height();
    const QPoint fallback(W - newWidth - 10, 10);
    QRegion occupied;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowTitle() != NoteWindowCaption) continue;
        occupied += w->frameGeometry();
    }
    const int lastRow = (H - newHeight) / 10;
    for (int c = (W - newWidth - 10) / 10; c >= 0; --c) {
        for (int r = 0; r <= lastRow; ++r) {
            const QRect candidate(c * 10, (r + 1) * 10, newWidth, newHeight);
            if (!occupied.intersects(candidate)) return candidate.topLeft();
        }
    }
    return fallback;
}

void TFmMain::CreateNewNote(const QString& initText) {
    if (!NoteStore) return;
    const QString id = NewGuidText();
    const QPoint at = GetNewNotesPos(220, 100);
    if (!FStore.InsertNewNote(id, at.x(), at.y(), Clock::Now())) {
        // The first failure of a run is on its way to the user already.
        if (!FWriteFailurePending) ReportStoreWriteFailure(FStore.LastError());
        return;
    }
    TNoteItem item = NewNoteItem(id, at.x(), at.y());
    item.NNote = initText;
    auto* note = new TFmNote;
    note->LoadItem(item);
    note->show();
}

void TFmMain::CreateNoteFromItem(const TNoteItem& nItem) {
    TNoteItem item = nItem;
    const QRect size = Screen::SaneNoteRect(0, 0, item.FmW, item.FmH);
    const QPoint at = GetNewNotesPos(size.width(), size.height());
    if (item.FmX == 0) item.FmX = at.x();
    if (item.FmY == 0) item.FmY = at.y();
    auto* note = new TFmNote;
    // The reminder is armed at once, as for a note loaded at start.
    note->LoadItem(item);
    // Its place is kept at once: a note that arrived is where it was shown,
    // even if the program does not end normally.
    const QRect g = note->geometry();
    FStore.SetRect(item.NoteID, g.x(), g.y(), g.width(), g.height());
    if (FOptions.GeneralShowNotesOnDesk()) note->show();
}

void TFmMain::GetNotesFromSrv() {
    if (NoteStore) FSync->GetNotesFromSrv();
}

void TFmMain::RunMainAction(TMainAction action) {
    QAction* a = nullptr;
    switch (action) {
    case TMainAction::Login:
        a = actLogin;
        break;
    case TMainAction::Register:
        a = actRegister;
        break;
    case TMainAction::Logout:
        a = actLogout;
        break;
    case TMainAction::UserInfo:
        ShowUserInfo();
        return;
    case TMainAction::Options:
        a = actOptions;
        break;
    case TMainAction::About:
        a = actAbout;
        break;
    case TMainAction::Feedback:
        a = actFeedBack;
        break;
    }
    if (a && a->isEnabled()) a->trigger();
}

QMediaPlayer* TFmMain::SharedPlayer() {
    if (!FPlayer) {
        // Without an audio output a player never ends its playback.
        FPlayer = new QMediaPlayer(this);
        FPlayer->setAudioOutput(new QAudioOutput(FPlayer));
    }
    return FPlayer;
}

void TFmMain::UploadNoteChanges(const QString& noteId, TUploadFields fields, bool sendAsyncCmd) {
    if (NoteStore) FSync->UploadNoteChanges(noteId, fields, sendAsyncCmd);
}

void TFmMain::DeleteOnService(const QString& noteId) {
    if (NoteStore) FSync->DeleteOnService(noteId);
}

void TFmMain::RefreshNote(const QString& noteId, QObject* context, std::function<void()> done) {
    FSync->RefreshNote(noteId, context, std::move(done));
}

void TFmMain::OnOtherTaskTerminate() {
    FPush->SetServer(FSync->PushServerHost(), FSync->PushServerPort());
    CreateClientSock();
}

void TFmMain::CreateClientSock() {
    FPush->CreateClientSock();
}

void TFmMain::CloseClientSock() {
    FPush->CloseClientSock();
}

void TFmMain::actNewNoteExecute() {
    CreateNewNote(QString());
}

void TFmMain::actShowNotesOnDeskExecute() {
    const bool show = !FOptions.GeneralShowNotesOnDesk();
    FOptions.Set_GeneralShowNotesOnDesk(show);
    actShowNotesOnDesk->setChecked(show);
    BroadcastToNotes(show ? WM_NOTE_SHOW : WM_NOTE_HIDE);
    QString error;
    if (!FOptions.SaveToFile(DataPath + QStringLiteral("config.ini"), &error))
        ReportSettingsNotSaved(error); // the choice holds until exit, but is not kept
}

void TFmMain::ShowNotesOnRequest() {
    if (FClosing || !NoteStore) return;
    if (!FOptions.GeneralShowNotesOnDesk()) actShowNotesOnDeskExecute();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* note = qobject_cast<TFmNote*>(w);
        if (!note || note->IsPreviewMode() || !note->isVisible()) continue;
        if (note->isMinimized()) note->showNormal();
        note->raise();
    }
}

void TFmMain::actCloseExecute(bool bySession) {
    if (FClosing) return;
    FClosing = true;
    tmrStoreRetry.stop();
    FormClose(bySession);
    // exit, not quit: it also ends a message box's loop that start-up may be
    // waiting in (an unreadable store).
    QCoreApplication::exit(0);
}

// The note windows, guarded: a message to one may close another.
static QVector<QPointer<QWidget>> NoteWindows() {
    QVector<QPointer<QWidget>> notes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == NoteWindowCaption) notes.append(w);
    return notes;
}

void TFmMain::WMEndSession() {
    if (!NoteStore) return;
    TStoreBatch batch(NoteStore);
    for (const QPointer<QWidget>& w : NoteWindows())
        if (w) SendNoteMessage(w, WM_ENDSESSION);
}

void TFmMain::FormClose(bool bySession) {
    if (!DataPath.isEmpty()) {
        QString error;
        if (!FOptions.SaveToFile(DataPath + QStringLiteral("config.ini"), &error))
            ReportSettingsNotSaved(error, bySession);
    }
    // Window by window: hide, then store its state; all states in one
    // transaction, so a thousand notes are one write and a lock is waited
    // for once. A session that ends stores every text first, as it would
    // without the close sequence.
    bool saved = true;
    {
        TStoreBatch batch(NoteStore);
        for (const QPointer<QWidget>& w : NoteWindows()) {
            if (w && bySession) SendNoteMessage(w, WM_ENDSESSION);
            if (w) SendNoteMessage(w, WM_NOTE_HIDE);
            if (w) SendNoteMessage(w, WM_NOTE_SAVESTATE);
        }
        // Reminders due from now on come due while the program is not running.
        if (FRemindersWatched) NoteStore->SetRemindersHandledUntil(Clock::Now());
        saved = batch.End();
    }
    if (!saved) {
        const QString text =
            FormatLangText(FLanguage->ErrorsstoreWriteFailed(), FStore.LastError());
        if (bySession)
            fprintf(stderr, "%s\n", qPrintable(text));
        else
            MsgBox::Error(nullptr, text);
    }
    // Running uploads finish first (their messages keep being handled
    // meanwhile); then what is still waiting goes up once more, bounded, so
    // a service that never answers cannot hold the exit.
    FSync->UploadOnClose(UploadOnCloseDeadlineMs);
    // The push server hears that this client leaves.
    FPush->SendCloseData();
    CloseClientSock();
    FSync->StopAll(2000);
    TrayIcon1->hide();
}
