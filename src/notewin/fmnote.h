#pragma once
// A note on the desktop: a borderless, rounded, semi-transparent tool window
// holding the note's text. It is the note's view, its editor and the keeper of
// its row in the store.

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/notetypes.h"
#include "core/ticker.h"

class TTransRichEdit;
class TScheduleObject;
class TSpinner;
class QLabel;
class QPushButton;
class QFrame;
struct TNoteRow;

class TFmNote : public QWidget, private ITickable {
    Q_OBJECT
public:
    // Where a point of the window lies for moving and resizing.
    enum THitArea {
        htClient,
        htLeft,
        htRight,
        htTop,
        htBottom,
        htTopLeft,
        htTopRight,
        htBottomLeft,
        htBottomRight
    };

    explicit TFmNote(QWidget* parent = nullptr);
    ~TFmNote() override;

    // A docked tab as its row describes it.
    struct TDockState {
        bool Hidden = false;
        int Pos = 0;
        int X = 0;
        int Y = 0;
    };
    // The one way a window takes its note, from the store, the service or a
    // new note: place and size (made sane first), font, colours, kind,
    // opacity, the docked tab, topmost, auto height, list style, reminder
    // and text.
    void LoadItem(const TNoteItem& item, const TDockState* dock = nullptr);

    QString NoteId;

    bool IsPreviewMode() const { return FIsPreviewMode; }
    void SetIsPreviewMode(bool v) { FIsPreviewMode = v; }
    bool IsHiddenMode() const { return FIsHiddenMode; }
    void SetIsHiddenMode(bool v) {
        FIsHiddenMode = v;
        UpdateSizeLimits();
    }
    int HiddenPos() const { return FHiddenPos; }
    void SetHiddenPos(int v) { FHiddenPos = v; }
    int HiddenPosX() const { return FHiddenPosX; }
    void SetHiddenPosX(int v) { FHiddenPosX = v; }
    int HiddenPosY() const { return FHiddenPosY; }
    void SetHiddenPosY(int v) { FHiddenPosY = v; }

    int IsTopMost() const { return FIsTopMost; }
    void SetIsTopMost(int v);
    int BgColorIndex() const { return FBgColorIndex; }
    void SetBgColorIndex(int v);
    int ShowAsList() const { return FShowAsList; }
    void SetShowAsList(int v);
    int IsAutoHeight() const { return FIsAutoHeight; }
    void SetIsAutoHeight(int v);
    int NoteType() const { return FNoteType; }
    void SetNoteType(int v);

    // Alpha blending of the whole window (0..255).
    bool AlphaBlend() const { return FAlphaBlend; }
    int AlphaBlendValue() const { return FAlphaBlendValue; }
    void SetAlphaBlend(bool on, int value);

    // The editor's font: face, size in points, colour value, bold.
    void SetEditorFont(const QString& name, int pointSize, int color, bool bold);
    QString EditorFontName() const;
    int EditorFontSize() const;
    int EditorFontColor() const { return FFontColor; }
    bool EditorFontBold() const;

    // Arms the note's reminder (kind and the three stored values).
    void SetReminder(int alertType, const QString& v1, const QString& v2, const QString& v3);

    // The note's text. While the note is not being edited, a text longer than
    // any note can show is shown cut at ShownTextLimit() (with an ellipsis):
    // laying out a megabyte would hold the program for seconds. NoteText()
    // is always the whole text.
    void SetNoteText(const QString& note);
    void SetStoredNote();
    QString NoteText() const;
    bool IsTextCut() const { return FTextCut; }
    static int ShownTextLimit();
    QString StoredNote() const { return storedNote; }

    // Editing (fmnote_editing.cpp). A double-click opens the note for
    // editing, after refreshing it from the service when someone is signed
    // in; leaving the window stores a changed text and uploads it. While the
    // user types, the text goes to the store about once a second.
    void EnableMmoNote();
    void OnGetOneNoteTerminate();
    bool IsEditing() const { return (FNoteState & nsEditing) != 0; }
    // The one way a note uploads a change its row already holds: nothing
    // for a preview or a note without an id.
    void UploadNoteChanges(TUploadFields fields, bool sendAsync);
    // Stores the text typed so far when it differs from what the row holds
    // (`commited` 0, no upload); true when it wrote.
    bool SaveTypedText();
    // What a link of a note opens: the address with `PimoClient` and the
    // note site appended; empty for an address of a kind a note never opens.
    static QString LinkAddress(const QString& link, const QString& siteUrl);

    TNoteState NoteState() const { return FNoteState; }
    bool IsUpdatingNote() const { return FisUpdatingNote; }

    // Docks the note when it touches a screen edge; true when it docked.
    bool IfHideNoteWindow();
    void mmoNoteHeightChange(TTransRichEdit* sender, int& newH);
    void OnScheduleObjFire();

    // Hidden notes: hide this note on this computer, and the note manager.
    void actHideOnThisComputerExecute();
    void actNoteManagerExecute();
    // New Note and Exit: the main controller's, so that a desktop without a
    // tray still offers them.
    void actAddNewNoteExecute();
    void actCloseExecute();

    // The reminder check: once a second, while the note carries a reminder.
    void CheckReminder();
    // The show-desktop watcher: the desktop came to the front or left it.
    void DesktopStateChanged(bool desktopInFront);
    bool ScheduleTimerEnabled() const { return FScheduleTimerEnabled; }
    // Whether the program's second tick visits this note.
    bool ReminderArmed() const;

    TTransRichEdit* mmoNote = nullptr;
    TScheduleObject* SchObj = nullptr;
    TFmNote* Preview() const { return FmNotePreview; }
    bool IsShowDesktop() const { return FIsShowDesktop; }

    // What the window looks like: the pre-rendered surface and the ring step.
    const QImage& Surface() const { return cacheBmp; }
    int FocusRingStep() const { return FocusRingStepFor(FAlphaBlend, FAlphaBlendValue); }
    static int FocusRingStepFor(bool alphaBlend, int alpha);
    THitArea HitTest(const QPoint& clientPos) const;

    QMenu* PopupMenu() {
        EnsureMenu();
        return PopupMenu1;
    }
    QMenu* BgColorMenu() {
        EnsureMenu();
        return menuBGColor;
    }
    QList<QAction*> ListStyleActions() {
        EnsureMenu();
        return FListActions;
    }
    QWidget* SpinnerWidget() const;
    QWidget* BusyPanel() const;

    // A move or resize of the note is running (not a mere press).
    bool IsDragging() const {
        return FDrag == TDrag::System || FDrag == TDrag::Move || FDrag == TDrag::Resize;
    }
    // The end of a drag started on the window, with the rules for docking.
    void EndOfMove();
    // A click on a docked tab: restores the note at its saved place.
    void FormClick();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void FormCreate();
    void WMUpdateLanguage();
    void EnsureMenu();
    void MenuTexts();
    void FillBgColorMenu();
    void CheckListStyle();
    void RebuildSurface();
    void LayoutEditor();
    void FormResize();
    void FormShow();
    void FormMouseEnter();
    void FormMouseLeave();
    void SaveState();
    // Editing (fmnote_editing.cpp).
    void InstallEditing();
    void WMActivate(bool active);
    void WMNoteReload();
    void WMEndSession();
    void mmoNoteLinkClick(int start, int end);
    void mmoNoteChange();
    void ApplyWindowFlags();
    static Qt::WindowFlags BaseWindowFlags();
    void UpdateSizeLimits();
    QPoint ConstrainDocked(const QPoint& pos) const;
    void StartDrag(THitArea area);
    void WatchSystemDrag();
    // After a move the window system ran, the toolkit may hear of the last
    // position late: take the place the window system reports.
    void SyncPosition();
    void FinishDrag();
    void FreePreview();
    void SecondTick() override { CheckReminder(); }

    TNoteState FNoteState = 0;
    int storedTransValue = 0;
    int storedFontColor = 0;
    QString storedNote;
    QString FNoteText;
    bool FTextCut = false;
    int FNoteType = 0;
    bool FIsPreviewMode = false;
    int FIsHiddenNoteChangedX = 0;
    int FIsHiddenNoteChangedY = 0;
    bool FIsHiddenMode = false;
    int FHiddenPos = 0;
    int FHiddenPosX = 0;
    int FHiddenPosY = 0;
    int FIsTopMost = 0;
    int FBgColorIndex = 0;
    int FShowAsList = 0;
    int FIsAutoHeight = 0;
    bool FIsShowDesktop = false;
    QImage cacheBmp;
    QRegion rgnForm;
    QPoint FLastMousePos;
    int DelCountNo = 30;
    QPointer<TFmNote> FmNotePreview;
    bool FisUpdatingNote = false;
    bool FAlphaBlend = false;
    int FAlphaBlendValue = 255;
    int FFontColor = 0;
    bool FScheduleTimerEnabled = true;
    bool FCreated = false;
    // The text the row holds as far as this window knows, and the timer
    // that stores typed text after a short pause.
    QString FWrittenText;
    QTimer* tmrTypingSave = nullptr;

    // A drag in progress: by the window system, or by us where it cannot.
    // Pressed: the button is down but the pointer has not yet moved the
    // desktop's drag distance, so a release is still a click.
    enum class TDrag { None, Pressed, System, Move, Resize };
    TDrag FDrag = TDrag::None;
    THitArea FDragArea = htClient;
    QPoint FDragStartGlobal;
    QRect FDragStartGeometry;
    QTimer FSystemDragWatch;

    TSpinner* imgUpdating = nullptr;
    QLabel* pnlIsUpdating = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* menuBGColor = nullptr;
    QMenu* menuListStyle = nullptr;
    QList<QAction*> FListActions;
    QAction* actTopmost = nullptr;
    QAction* actAutoHeight = nullptr;
    QAction* actAutoHide = nullptr;
    QAction* actHideOnThisComputer = nullptr;
    QAction* actNoteManager = nullptr;
    QAction* actAddNewNote = nullptr;
    QAction* actClose = nullptr;
};

// Opens a note window for a row the way the note loader does. `withDocking`
// restores a docked tab from the row; a note shown again from the note manager
// opens undocked at its saved place. `show` false leaves it hidden.
TFmNote* CreateNoteFromRow(const TNoteRow& row, bool withDocking, bool show);

// Frees every note window of the process (the program's end, tests).
void DeleteAllNoteWindows();
