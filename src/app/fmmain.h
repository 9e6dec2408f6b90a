#pragma once
// The hidden main form: it starts the program, owns the store, the settings,
// the language texts and the tray icon, opens a window for every visible note,
// places new notes and runs the close sequence.

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

class QDialog;
class QMediaPlayer;
class TNoteSync;
class TPushChannel;

#include "core/controller.h"
#include "core/noteoptions.h"
#include "core/notestore.h"
#include "i18n/languageobject.h"

class TFmMain : public QObject, public IMainController {
    Q_OBJECT
public:
    TFmMain();
    ~TFmMain() override;

    // Main-form creation: the start-up steps. False when the store could not
    // be opened; the program then stays in the tray, usable to exit.
    bool FormCreate();
    bool IsClosing() const { return FClosing; }

    // IMainController
    QPoint GetNewNotesPos(int newWidth, int newHeight) override;
    void CreateNewNote(const QString& initText) override;
    void GetNotesFromSrv() override;
    QObject* MainForm() override { return this; }
    void CloseMainForm() override { actCloseExecute(); }
    void RunMainAction(TMainAction action) override;
    void UploadNoteChanges(const QString& noteId, TUploadFields fields, bool sendAsyncCmd) override;
    void DeleteOnService(const QString& noteId) override;
    void RefreshNote(const QString& noteId, QObject* context, std::function<void()> done) override;
    void CreateClientSock() override;
    void CloseClientSock() override;
    QMediaPlayer* SharedPlayer() override;

    void CreateNoteFromItem(const TNoteItem& nItem);

    // Runs the close sequence once and ends the program. `bySession`: the
    // session asked (a signal), so nobody may be waiting at the screen for a box.
    void actCloseExecute(bool bySession = false);
    void actNewNoteExecute();
    void actShowNotesOnDeskExecute();
    void actOptionsExecute();
    void pmTrayPopup();
    void tmrLoadNotesTimer();
    // Starts the updater beside the program once, without waiting for it.
    void tmrAppUpdateTimer();
    TNoteSync* Sync() const { return FSync; }
    TPushChannel* Push() const { return FPush; }
    // The service information is in: the push channel connects.
    void OnOtherTaskTerminate();
    // The store was held by another program: try again, quietly.
    void tmrStoreRetryTimer();
    bool StoreRetryActive() const { return tmrStoreRetry.isActive(); }
    TNoteStore& Store() { return FStore; }
    // Another start of the program asked for the notes: every note is shown
    // (the setting is switched on when it was off) and brought to the front.
    void ShowNotesOnRequest();

    QMenu* TrayMenu() const { return pmTray; }
    QSystemTrayIcon* TrayIcon() const { return TrayIcon1; }
    QAction* actClose = nullptr;
    QAction* actNewNote = nullptr;
    QAction* actLogin = nullptr;
    QAction* actRegister = nullptr;
    QAction* actLogout = nullptr;
    QAction* actAbout = nullptr;
    QAction* actFeedBack = nullptr;
    QAction* actOptions = nullptr;
    QAction* actShowNotesOnDesk = nullptr;

protected:
    bool event(QEvent* e) override;

private:
    void WMUpdateLanguage();
    void FormClose(bool bySession);
    // The desktop session ends: every note stores its text (in one
    // transaction), a changed one marked for upload.
    void WMEndSession();
    // Opens and upgrades the store; false when it cannot be used (yet).
    bool OpenStore();
    // What runs once the store is open: note loading, sync, the updater.
    void StartStoreWork();
    void StartServiceWork();
    // Tells the user, in their language, what went wrong with the store or
    // the settings; each kind of trouble once.
    void ReportStoreWriteFailure(const QString& reason);
    void QueueStoreFailure(TNoteStore::TOp op, const QString& reason);
    void ReportStoreLocked();
    void ReportReadOnlyStore();
    void ReportSettingsNotSaved(const QString& reason, bool bySession = false);
    void BuildTray();
    QString SeedDataFolder();

    TNoteOptions FOptions;
    TNoteStore FStore;
    std::unique_ptr<TLanguageObject> FLanguage;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* pmTray = nullptr;
    QAction* mnuLogin = nullptr;
    QAction* mnuRegister = nullptr;
    QAction* mnuLogout = nullptr;
    QMediaPlayer* FPlayer = nullptr;
    TNoteSync* FSync = nullptr;
    TPushChannel* FPush = nullptr;
    QTimer tmrAppUpdate;
    QTimer tmrLoadNotes;
    QTimer tmrStoreRetry;
    bool FClosing = false;
    bool FWriteFailurePending = false;
    bool FStoreLockedReported = false;
    bool FNotesLoaded = false;
    bool FNoTrayHintDue = false;
    bool FRemindersWatched = false; // missed reminders were looked for at start

public:
    // Accounts, about box, feedback and advertisement lines (fmmain_account.cpp).
    void actLoginExecute();
    void actRegisterExecute();
    void actLogoutExecute();
    void actAboutExecute();
    void actFeedBackExecute();
    // "My Account", not modal; asked again, it shows the account afresh.
    void ShowUserInfo();
    void ShowUpdateHistory(QObject* note, const QString& noteId) override;
    void OnAdUpdateFinish();

private:
    QPointer<QDialog> FLoginDialog;
    QPointer<QDialog> FUserInfo;
};
