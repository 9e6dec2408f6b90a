/*
 * A frameless sticky-note window: a rich-text editor laid over a surface drawn once into
 * `cacheBmp` and clipped by a rounded or tab-shaped mask. LoadItem or CreateNoteFromRow fill it
 * from a stored row through the property setters. RebuildSurface draws only once the note is
 * created and visible. Broadcast note messages arrive through `event()` and drive language,
 * visibility, sync, saving and the full-screen rule. The context menu is built on first use,
 * reminders tick through `SecondTicker`, and the desktop watcher hears of each new note and each
 * topmost change.
 */
#include "fmnote.h"

#include "core/broadcast.h"
#include "core/controller.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "core/noteoptions.h"
#include "core/notestore.h"
#include "core/screen.h"
#include "i18n/languageobject.h"
#include "notewin/desktopwatcher.h"
#include "notewin/spinner.h"
#include "notewin/textformat.h"
#include "notewin/transrichedit.h"
#include "platform/platform.h"
#include "reminders/scheduleobject.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace {

// Height in pixels of the coloured strip across the note's top, drawn by RebuildSurface.
constexpr int kStripHeight = 20;

// A small note of colour `index` for its menu item.
QIcon ColorSwatch(int index) {
    // Both sizes are drawn from one 16-pixel layout scaled by `unit`; `index` must be below
    // NoteColorCount, since it indexes the colour tables directly.
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal unit = size / 16.0;
        const QRectF r(1.5 * unit, 2.5 * unit, 13 * unit, 11 * unit);
        p.setPen(QPen(QColor(0x4b, 0x4f, 0x58), 1.0 * unit));
        p.setBrush(ToQColor(NoteBodyColors[index]));
        p.drawRoundedRect(r, 1.5 * unit, 1.5 * unit);
        p.fillRect(
            QRectF(r.left() + 0.5 * unit, r.top() + 0.5 * unit, r.width() - unit, 2.5 * unit),
            ToQColor(NoteStripColors[index]));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QRegion RoundedRegion(const QRect& r) {
    // Corners cut by a 6 x 6 ellipse, as a plain region for the window mask.
    QPainterPath path;
    path.addRoundedRect(QRectF(r), 3, 3);
    // The curved corners are flattened to a polygon because a window mask needs a pixel region.
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

TFmNote::TFmNote(QWidget* parent) : QWidget(parent) {
    // Closing deletes the note; closeEvent decides which closes are allowed.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_Hover);
    // Showing a note does not take focus from the window the user is in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    ApplyWindowFlags();
    resize(330, 299);
    UpdateSizeLimits();
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    FormCreate();
}

// Leaving the ticker keeps it from calling a destroyed note; the shared editing flag is cleared
// only when this note held it.
TFmNote::~TFmNote() {
    SecondTicker.Remove(this);
    if (IsEditing()) IsEditingNote = false;
    FreePreview();
    delete SchObj;
}

// A note has no taskbar button. Where the desktop takes a hint for that, the
// note is an ordinary window carrying it: some window managers misplace tool
// windows and hide them with their application. Elsewhere it is a tool window.
Qt::WindowFlags TFmNote::BaseWindowFlags() {
    // Asked once per process; every note gets the same base flags.
    static const bool hinted = Platform::CanKeepOutOfTaskbar();
    return (hinted ? Qt::Window : Qt::Tool) | Qt::FramelessWindowHint;
}

void TFmNote::ApplyWindowFlags() {
    Qt::WindowFlags flags = BaseWindowFlags();
    // A note stays on top while it is topmost (1) or while the show-desktop state holds it there.
    if (FIsTopMost == 1 || FIsShowDesktop) flags |= Qt::WindowStaysOnTopHint;
    if (flags == windowFlags()) return;
    if (QWindow* w = windowHandle()) {
        // An existing window only changes its hints: recreating it would
        // flicker, lose its place with some window managers and drop it
        // behind other windows.
        overrideWindowFlags(flags);
        w->setFlags(flags);
        return;
    }
    // Before a native window exists, as in the constructor, the flags are simply set.
    setWindowFlags(flags);
}

void TFmNote::FormCreate() {
    mmoNote = new TTransRichEdit(this);
    // The editor starts disabled; NoteText takes an enabled editor to mean one being typed in,
    // holding the whole text.
    mmoNote->setEnabled(false);
    mmoNote->setFrameStyle(QFrame::NoFrame);
    QFont editFont(QStringLiteral("Tahoma"));
    editFont.setPixelSize(12);
    mmoNote->setFont(editFont);
    mmoNote->SetLineSpace(2);
    mmoNote->SetTransparent(true);
    mmoNote->SetAutoHeight(false);
    mmoNote->viewport()->setCursor(Qt::ArrowCursor);

    imgUpdating = new TSpinner(this);
    imgUpdating->hide();
    pnlIsUpdating = new QLabel(this);
    pnlIsUpdating->setAlignment(Qt::AlignCenter);
    pnlIsUpdating->setAutoFillBackground(true);
    pnlIsUpdating->setFixedHeight(41);
    pnlIsUpdating->hide();

    // The note's own setters run before anything is shown.
    SetIsTopMost(0);
    SetIsAutoHeight(0);
    SetShowAsList(0);
    FisUpdatingNote = false;
    FIsShowDesktop = false;
    // Set only after the setters above, so their RebuildSurface calls return early during
    // creation.
    FCreated = true;
    LayoutEditor();
    SendNoteMessage(this, WM_UPDATELANGUAGE);
    setWindowTitle(NoteWindowCaption);
    DelCountNo = 30;
    // The new height is passed by reference so the handler can cap it at the work area.
    mmoNote->OnHeightChange = [this](TTransRichEdit* s, int& h) { mmoNoteHeightChange(s, h); };
    mmoNote->SetAutoUrlDetect(true);
    InstallEditorHooks();
    InstallEditing();
    // Owned by the note and deleted in the destructor.
    SchObj = new TScheduleObject;
    SchObj->OnTimeToGo = [this](QObject*) { OnScheduleObjFire(); };
    // Polls `WatchSystemDrag` every 30 ms while the timer runs; nothing here starts it.
    FSystemDragWatch.setInterval(30);
    connect(&FSystemDragWatch, &QTimer::timeout, this, &TFmNote::WatchSystemDrag);
    DesktopWatcher::Start();
    // Start only takes effect for the first note; each note then asks for a deferred look while
    // the desktop is in front.
    DesktopWatcher::NoteChanged();
}

// The note's menu is built the first time it is needed: a thousand notes
// need no thousand menus at start.
void TFmNote::EnsureMenu() {
    // Every later call returns at once, so callers may call this before any use of the menu.
    if (PopupMenu1) return;
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // An action of the note, named as the menu's commands are, with its icon.
    auto add = [this](QAction*& a, const char* name, const char* icon = nullptr) {
        a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        if (icon) a->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
        PopupMenu1->addAction(a);
        return a;
    };
    add(actAddNewNote, "actAddNewNote", "actAddNewNote");
    add(actDelNote, "actDelNote", "actDelNote");
    add(actUpdateNotes, "actUpdateNotes");
    PopupMenu1->addSeparator();
    add(actSetTransValue, "actSetTransValue", "actSetTransValue");
    add(actSetFont, "actSetFont", "actSetFont");
    add(actSetColor, "actSetColor", "actSetColor");
    menuBGColor = PopupMenu1->addMenu(QIcon(QStringLiteral(":/icons/actBgColor.svg")), QString());
    menuBGColor->setObjectName(QStringLiteral("menuBGColor"));
    add(actSetupAlert, "actSetupAlert", "actSetupAlert");
    add(actTopmost, "actTopmost")->setCheckable(true);
    add(actAutoHide, "actAutoHide")->setCheckable(true);
    add(actAutoHeight, "actAutoHeight")->setCheckable(true);
    menuListStyle = PopupMenu1->addMenu(QString());
    menuListStyle->setObjectName(QStringLiteral("menuListStyle"));
    auto* listGroup = new QActionGroup(menuListStyle);
    // Tags 0 to 6 are the seven list styles, in the same order as the captions in MenuTexts; the
    // exclusive group keeps exactly one checked.
    for (int tag = 0; tag <= 6; ++tag) {
        QAction* a = menuListStyle->addAction(QString());
        a->setCheckable(true);
        a->setData(tag);
        listGroup->addAction(a);
        FListActions << a;
        connect(a, &QAction::triggered, this, [this, tag] { actListNoneExecute(tag); });
    }
    N8 = PopupMenu1->addSeparator();
    add(actCopy, "actCopy");
    add(actPaste, "actPaste");
    add(actHideOnThisComputer, "actHideOnThisComputer");
    add(actNoteManager, "actNoteManager");
    add(actUpdateHistory, "actUpdateHistory");
    connect(actUpdateHistory, &QAction::triggered, this, [this] {
        // Preview notes and notes without an ID show no history.
        if (!FIsPreviewMode && !NoteId.isEmpty() && MainController)
            MainController->ShowUpdateHistory(this, NoteId);
    });
    PopupMenu1->addSeparator();
    add(actLogin, "actLogin");
    add(actRegister, "actRegister");
    add(actMyAccount, "actMyAccount");
    PopupMenu1->addSeparator();
    add(actFeedBack, "actFeedBack", "actFeedBack");
    add(actClose, "actClose", "actClose");

    connect(actAddNewNote, &QAction::triggered, this, &TFmNote::actAddNewNoteExecute);
    connect(actDelNote, &QAction::triggered, this, &TFmNote::actDelNoteExecute);
    connect(actUpdateNotes, &QAction::triggered, this, &TFmNote::actUpdateNotesExecute);
    connect(actSetTransValue, &QAction::triggered, this, &TFmNote::actSetTransValueExecute);
    connect(actSetFont, &QAction::triggered, this, &TFmNote::actSetFontExecute);
    connect(actSetColor, &QAction::triggered, this, &TFmNote::actSetColorExecute);
    connect(actSetupAlert, &QAction::triggered, this, &TFmNote::actSetupAlertExecute);
    connect(actTopmost, &QAction::triggered, this, &TFmNote::actTopmostExecute);
    connect(actAutoHide, &QAction::triggered, this, &TFmNote::actAutoHideExecute);
    connect(actAutoHeight, &QAction::triggered, this, &TFmNote::actAutoHeightExecute);
    connect(actCopy, &QAction::triggered, this, &TFmNote::actCopyExecute);
    connect(actPaste, &QAction::triggered, this, &TFmNote::actPasteExecute);
    connect(actHideOnThisComputer, &QAction::triggered, this,
            &TFmNote::actHideOnThisComputerExecute);
    connect(actNoteManager, &QAction::triggered, this, &TFmNote::actNoteManagerExecute);
    // The account and feedback dialogs are the main form's.
    const std::pair<QAction*, TMainAction> mainActions[] = {{actLogin, TMainAction::Login},
                                                            {actRegister, TMainAction::Register},
                                                            {actMyAccount, TMainAction::UserInfo},
                                                            {actFeedBack, TMainAction::Feedback}};
    for (const auto& [a, action] : mainActions)
        connect(a, &QAction::triggered, this, [action = action] {
            if (MainController) MainController->RunMainAction(action);
        });
    connect(actClose, &QAction::triggered, this, &TFmNote::actCloseExecute);
    MenuTexts();
    // The menu may be built long after the setters ran, so its checked states are taken from the
    // fields here.
    actTopmost->setChecked(FIsTopMost == 1);
    actAutoHeight->setChecked(FIsAutoHeight == 1);
    if (NoteOptions) actAutoHide->setChecked(NoteOptions->configAutoHideNote());
    FillBgColorMenu();
    CheckListStyle();
}

void TFmNote::FillBgColorMenu() {
    // Fills the colour menu only once, and only after EnsureMenu has created it.
    if (!menuBGColor || !menuBGColor->isEmpty()) return;
    // Only the configured language "Chinese" picks the Chinese colour names; every other value
    // uses English.
    const bool chinese = NoteOptions && NoteOptions->configLanguage() == QLatin1String("Chinese");
    auto* group = new QActionGroup(menuBGColor);
    for (int i = 0; i < NoteColorCount; ++i) {
        QAction* a = menuBGColor->addAction(
            QString::fromUtf8(chinese ? NoteColorNamesCn[i] : NoteColorNamesEn[i]));
        a->setCheckable(true);
        a->setChecked(i == FBgColorIndex);
        a->setData(i);
        a->setIcon(ColorSwatch(i));
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { BgColorItemClick(i); });
    }
}

void TFmNote::CheckListStyle() {
    // The group unchecks the others; a `FShowAsList` outside 0 to 6 leaves the menu as it was.
    for (QAction* a : FListActions)
        if (a->data().toInt() == FShowAsList) a->setChecked(true);
}

void TFmNote::WMUpdateLanguage() {
    if (LanguageObject) pnlIsUpdating->setText(LanguageObject->FmNotepnlIsUpdating_Caption());
    MenuTexts();
}

void TFmNote::MenuTexts() {
    // Before the menu exists only the busy caption is set; EnsureMenu calls this again once it has
    // built the actions.
    if (!LanguageObject || !PopupMenu1) return;
    const TLanguageObject& L = *LanguageObject;
    actAddNewNote->setText(L.FmNoteactAddNewNote_Caption());
    actDelNote->setText(L.FmNoteactDelNote_Caption());
    actUpdateNotes->setText(L.FmNoteactUpdateNotes_Caption());
    actSetTransValue->setText(L.FmNoteactSetTransValue_Caption());
    actSetFont->setText(L.FmNoteactSetFont_Caption());
    actSetColor->setText(L.FmNoteactSetColor_Caption());
    menuBGColor->setTitle(L.FmNoteactBGColor_Caption());
    actSetupAlert->setText(L.FmNoteactSetupAlert_Caption());
    actTopmost->setText(L.FmNoteactIsTopMost_Caption());
    actAutoHide->setText(L.FmNoteactAutoHide_Caption());
    actAutoHeight->setText(L.FmNoteactAutoHeight_Caption());
    menuListStyle->setTitle(L.FmNoteactListStyle_Caption());
    const QString listCaptions[] = {
        L.FmNoteactListNone_Caption(),     L.FmNoteactListBullet_Caption(),
        L.FmNoteactListARABIC_Caption(),   L.FmNoteactListLCLETTER_Caption(),
        L.FmNoteactListUCLETTER_Caption(), L.FmNoteactListLCROMAN_Caption(),
        L.FmNoteactListUCROMAN_Caption()};
    // Seven actions and seven captions, so index equals tag.
    for (int i = 0; i < FListActions.size(); ++i)
        FListActions[i]->setText(listCaptions[i]);
    actCopy->setText(L.FmNoteactCopy_Caption());
    actPaste->setText(L.FmNoteactPaste_Caption());
    actHideOnThisComputer->setText(L.FmNoteactHideOnThisComputer_Caption());
    actNoteManager->setText(L.FmNoteactNoteManager_Caption());
    actUpdateHistory->setText(L.FmNoteactUpdateHistory_Caption());
    actLogin->setText(L.FmNoteactLogin_Caption());
    actRegister->setText(L.FmNoteactRegister_Caption());
    actMyAccount->setText(L.FmNoteactMyAccount_Caption());
    actFeedBack->setText(L.FmNoteactFeedback_Caption());
    actClose->setText(L.FmNoteactClose_Caption());
}

void TFmNote::actCloseExecute() {
    if (MainController) MainController->CloseMainForm();
}

// ---- properties

void TFmNote::SetIsTopMost(int v) {
    FIsTopMost = v;
    DesktopWatcher::NoteChanged();
    if (actTopmost) actTopmost->setChecked(v == 1);
    const bool onTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // The flags are reapplied only when the window's on-top state disagrees with the new value.
    if (onTop != (v == 1)) ApplyWindowFlags();
}

void TFmNote::SetBgColorIndex(int v) {
    FBgColorIndex = v;
    // The raw value is stored, but only a clamped index reads the colour table, so 99 paints the
    // last colour.
    const QColor body = ToQColor(NoteBodyColors[qBound(0, v, NoteColorCount - 1)]);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, body);
    pal.setColor(QPalette::Base, body);
    setPalette(pal);
    RebuildSurface();
}

void TFmNote::SetShowAsList(int v) {
    FShowAsList = v;
    ApplyListStyle(mmoNote, v);
}

void TFmNote::SetIsAutoHeight(int v) {
    FIsAutoHeight = v;
    if (actAutoHeight) actAutoHeight->setChecked(v == 1);
    mmoNote->SetAutoHeight(v == 1);
}

void TFmNote::SetNoteType(int v) {
    FNoteType = v;
    ShowAttachmentControls();
}

void TFmNote::SetAlphaBlend(bool on, int value) {
    FAlphaBlend = on;
    FAlphaBlendValue = qBound(0, value, 255);
    // Opacity is the clamped value over 255: 128 gives about 0.50.
    setWindowOpacity(on ? FAlphaBlendValue / 255.0 : 1.0);
    RebuildSurface();
}

void TFmNote::SetEditorFont(const QString& name, int pointSize, int color, bool bold) {
    QFont f = mmoNote->font();
    f.setFamily(name);
    // A size of zero or less keeps the editor's current point size.
    if (pointSize > 0) f.setPointSize(pointSize);
    f.setBold(bold);
    mmoNote->setFont(f);
    FFontColor = color;
    mmoNote->setTextColor(ToQColor(color));
    QPalette pal = mmoNote->palette();
    pal.setColor(QPalette::Text, ToQColor(color));
    // The disabled colour is set too, because the editor stays disabled while the note is not
    // being edited.
    pal.setColor(QPalette::Disabled, QPalette::Text, ToQColor(color));
    mmoNote->setPalette(pal);
    ApplyLineSpacing(mmoNote);
}

QString TFmNote::EditorFontName() const {
    return mmoNote->font().family();
}
int TFmNote::EditorFontSize() const {
    return mmoNote->font().pointSize();
}
bool TFmNote::EditorFontBold() const {
    return mmoNote->font().bold();
}

void TFmNote::SetReminder(int alertType, const QString& v1, const QString& v2, const QString& v3) {
    // Ordinals the store may hold but no kind has are no reminder.
    const auto type =
        TScheduleType(alertType >= stNone && alertType <= stSinceOSStart ? alertType : stNone);
    SchObj->SetScheduleType(type);
    SchObj->SetSchValues(v1, v2, v3);
    // Only a note with a real reminder kind is ticked every second.
    if (type != stNone)
        SecondTicker.Add(this);
    else
        SecondTicker.Remove(this);
}

int TFmNote::ShownTextLimit() {
    // More characters than the work area can show at two pixels a character
    // and ten pixels a line.
    const QRect wa = Screen::WorkArea();
    // A 1920 x 1040 work area gives 960 * 104 = 99840 characters; small screens never go below
    // 20000.
    return qMax(20000, (wa.width() / 2) * (wa.height() / 10));
}

void TFmNote::SetNoteText(const QString& note) {
    FNoteText = note;
    // `FNoteText` keeps the whole text, while the editor gets at most the limit followed by an
    // ellipsis.
    FTextCut = note.size() > ShownTextLimit();
    SetFormattedText(mmoNote, FTextCut ? note.left(ShownTextLimit()) + QChar(0x2026) : note,
                     FShowAsList);
}

void TFmNote::SetStoredNote() {
    storedNote = NoteText();
}

QString TFmNote::NoteText() const {
    // While the editor can be typed in, it holds the whole text.
    return mmoNote->isEnabled() || !FTextCut ? mmoNote->toPlainText() : FNoteText;
}

// ---- layout and surface

void TFmNote::LayoutEditor() {
    if (!mmoNote) return;
    // The editor's own height follows its text when auto height is on, up to
    // the work area.
    mmoNote->SetHeightLimit(Screen::WorkArea().height() - 25);
    const int h = height() - 25;
    // A 330 x 299 note gives an editor of 310 x 274 at (10, 15); a window under 25 pixels tall
    // gives it height 0.
    mmoNote->setGeometry(10, 15, width() - 20, h > 0 ? h : 0);
}

void TFmNote::FormResize() {
    RebuildSurface();
    LayoutEditor();
    const int w = width(), h = height();
    // A normal note has a 16 x 16 spinner at the top right. A top-edge tab (position 1, 60 x 16)
    // centres it vertically at the right. The other tabs (16 x 60) centre it horizontally near the
    // bottom.
    if (!FIsHiddenMode) {
        imgUpdating->setFixedSize(16, 16);
        imgUpdating->move(w - imgUpdating->width() - 6, 8);
    } else if (FHiddenPos == 1) {
        imgUpdating->setFixedSize(imgUpdating->width(), 16);
        imgUpdating->move(w - imgUpdating->width() - 5, (h - imgUpdating->height()) / 2);
    } else {
        imgUpdating->setFixedSize(16, imgUpdating->height());
        imgUpdating->move((w - imgUpdating->width()) / 2, h - imgUpdating->height() - 6);
    }
    pnlIsUpdating->setGeometry(10, (h - pnlIsUpdating->height()) / 2, w - 20,
                               pnlIsUpdating->height());
    LayoutAttachmentControls();
    // The delete alert is repositioned only while it is showing.
    if (pnlDelAlert && pnlDelAlert->isVisible()) PlaceDeleteAlert();
}

int TFmNote::FocusRingStepFor(bool alphaBlend, int alpha) {
    // A more transparent note gets a larger step, so its focus ring lightens more: alpha 100 or
    // less gives 8, up to 150 gives 7, up to 200 gives 6, and opaque notes get 5.
    if (!alphaBlend) return 5;
    if (alpha <= 100) return 8;
    if (alpha <= 150) return 7;
    if (alpha <= 200) return 6;
    return 5;
}

void TFmNote::RebuildSurface() {
    // A hidden note is drawn when it is shown: creation sets colour, opacity
    // and size one after the other, and each would draw it again.
    if (!FCreated || !isVisible()) return;
    const int idx = qBound(0, FBgColorIndex, NoteColorCount - 1);
    const TColor body = NoteBodyColors[idx];
    const QColor bodyColor = ToQColor(body);
    // The spinner's background follows the colour even when the size is empty and nothing else is
    // drawn.
    imgUpdating->SetBackground(bodyColor);
    const QSize size = this->size();
    if (size.isEmpty()) return;

    // A tab spans pixels 1 to 15 by 1 to 59 of a 16 x 60 window, or the transposed area for
    // position 1. The square piece covers the rounded corners on the side against the screen edge:
    // left for 0, top for 1, right for anything else.
    if (FIsHiddenMode) {
        cacheBmp = QImage(size, QImage::Format_RGB32);
        cacheBmp.fill(bodyColor);
        // A tab is rounded on its free sides and square against its edge.
        QRect rounded, plain;
        switch (FHiddenPos) {
        case 0:
            rounded = QRect(QPoint(1, 1), QPoint(15, 59));
            plain = QRect(QPoint(1, 1), QPoint(9, 59));
            break;
        case 1:
            rounded = QRect(QPoint(1, 1), QPoint(59, 15));
            plain = QRect(QPoint(1, 1), QPoint(59, 9));
            break;
        default:
            rounded = QRect(QPoint(1, 1), QPoint(15, 59));
            plain = QRect(QPoint(7, 1), QPoint(15, 59));
            break;
        }
        setMask(RoundedRegion(rounded).united(QRegion(plain)));
    } else {
        cacheBmp = QImage(size, QImage::Format_RGB32);
        cacheBmp.fill(Qt::black);
        QPainter p(&cacheBmp);
        p.fillRect(0, 0, size.width(), kStripHeight, ToQColor(NoteStripColors[idx]));
        p.fillRect(0, kStripHeight, size.width(), size.height() - kStripHeight, bodyColor);
        // The ring is drawn while the note has focus, while it is being edited, and in preview
        // mode.
        const bool ring = (FNoteState & (nsFocused | nsEditing)) != 0 || FIsPreviewMode;
        if (ring) {
            const int a = FocusRingStep();
            QRect r(QPoint(0, 0), size);
            p.setBrush(bodyColor);
            // Nine outlines, each one pixel further in. With step 5 the outermost is lightened by
            // 40, then 35, down to 0 innermost; only the outermost has rounded corners, and the
            // body brush fills inside each one.
            for (int n = 8; n >= 0; --n) {
                r.adjust(1, 1, -1, -1);
                p.setPen(ToQColor(LightenColor(body, uint8_t(qMin(255, n * a)))));
                const QRect outline = r.adjusted(0, 0, -1, -1);
                if (n == 8) {
                    p.setRenderHint(QPainter::Antialiasing, false);
                    p.drawRoundedRect(outline, 3, 3);
                } else {
                    p.drawRect(outline);
                }
            }
        }
        p.end();
        // `rgnForm` keeps the whole note's rounded shape for use outside this method.
        rgnForm = RoundedRegion(QRect(QPoint(0, 0), size));
        setMask(rgnForm);
    }
    update();
}

void TFmNote::paintEvent(QPaintEvent*) {
    // Nothing is painted until RebuildSurface has drawn a surface, which needs the note created
    // and visible.
    if (cacheBmp.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, cacheBmp);
}

void TFmNote::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FormResize();
}

// ---- showing, hiding, closing

void TFmNote::showEvent(QShowEvent* e) {
    // Before every show: the window manager forgets these states whenever
    // the window is hidden.
    if (!windowFlags().testFlag(Qt::Tool)) Platform::KeepNoteWindowState(winId());
    QWidget::showEvent(e);
    FormShow();
}

void TFmNote::FormShow() {
    // The transparency and font colour are recorded again at every show.
    storedTransValue = FAlphaBlendValue;
    storedFontColor = FFontColor;
    const bool autoHide = NoteOptions && NoteOptions->configAutoHideNote();
    if (!autoHide) {
        const QRect wa = Screen::WorkArea();
        QRect g = geometry();
        if (g.left() < 0) g.moveLeft(10);
        if (g.top() < 0) g.moveTop(10);
        // Notes are kept 10 pixels inside the work area's width and height measured from the
        // origin: a 330-pixel note at x 1700 on a 1920-pixel work area moves to 1580.
        if (g.left() + g.width() > wa.width()) g.moveLeft(wa.width() - g.width() - 10);
        if (g.top() + g.height() > wa.height()) g.moveTop(wa.height() - g.height() - 10);
        if (g.topLeft() != pos()) move(g.topLeft());
    } else if (FIsHiddenMode) {
        // A hidden tab is put back at its stored place: 60 x 16 on the top edge, 16 x 60
        // otherwise.
        setGeometry(FHiddenPosX, FHiddenPosY, FHiddenPos == 1 ? 60 : 16, FHiddenPos == 1 ? 16 : 60);
    }
    // The first show fills the colour menu once; later shows check the list style.
    FillBgColorMenu();
    CheckListStyle();
    // Drawing happens here because RebuildSurface does nothing while the note is hidden.
    RebuildSurface();
}

void TFmNote::closeEvent(QCloseEvent* e) {
    // A note is closed by Delete and Exit only. A close the window system
    // asks for (Alt+F4, a taskbar's close) would lose it until the next start.
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    // An accepted close frees the preview and leaves the ticker before WA_DeleteOnClose deletes
    // the note.
    FreePreview();
    SecondTicker.Remove(this);
    e->accept();
}

// ---- messages

bool TFmNote::event(QEvent* e) {
    // Every note message is consumed here; unknown ones are dropped.
    if (e->type() != TNoteMessage::EventType()) return QWidget::event(e);
    auto* m = static_cast<TNoteMessage*>(e);
    switch (m->Msg) {
    case WM_UPDATELANGUAGE:
        WMUpdateLanguage();
        break;
    case WM_NOTE_HIDE:
        hide();
        break;
    case WM_NOTE_SHOW:
        show();
        break;
    case WM_NOTE_CLOSE:
        close();
        break;
    case WM_NOTE_SAVESTATE:
        // A note still being edited keeps what was typed last.
        if (IsEditing()) SaveTypedText();
        SaveState();
        break;
    case WM_NOTE_TRANSPARENCY:
        WMNoteTransparency(int(m->WParam), m->LParam);
        break;
    case WM_NOTE_FONTCOLOR:
        WMNoteFontColor(int(m->WParam), m->LParam);
        break;
    case WM_NOTE_FONT:
        // A font message whose payload is not a TFontInfo is ignored.
        if (m->Payload.canConvert<TFontInfo>()) WMNoteFont(m->Payload.value<TFontInfo>());
        break;
    case WM_NOTE_CHECKDELETED:
        WMNoteCheckDeleted();
        break;
    case WM_NOTE_RELOAD:
        WMNoteReload();
        break;
    case WM_ENDSESSION:
        WMEndSession();
        break;
    case WM_NOTE_SYNCBEGIN:
        // Preview notes never show the sync spinner.
        if (!FIsPreviewMode) {
            FisUpdatingNote = true;
            imgUpdating->show();
        }
        break;
    case WM_NOTE_SYNCEND:
        if (!FIsPreviewMode) {
            FisUpdatingNote = false;
            imgUpdating->hide();
            pnlIsUpdating->hide();
        }
        break;
    case WM_NOTE_AUDIOSTOPPED:
        WMNoteAudioStopped();
        break;
    case WM_NOTE_APPBAR:
        // Only topmost notes follow the full-screen rule. They hide when a full-screen application
        // appears while they are on top, and show again when it goes; other values are ignored.
        if (m->WParam == ABN_FULLSCREENAPP && FIsTopMost == 1) {
            if (m->LParam == 1 && windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                hide();
            else if (m->LParam == 0)
                show();
        }
        break;
    default:
        break;
    }
    return true;
}

// ---- auto height

void TFmNote::mmoNoteHeightChange(TTransRichEdit*, int& newH) {
    // Hidden tabs and notes without auto height keep their size whatever the text does.
    if (FIsHiddenMode || FIsAutoHeight != 1) return;
    const int workHeight = Screen::WorkArea().height();
    if (newH + 25 <= workHeight) {
        resize(width(), newH + 25);
    } else {
        // With a work area 1000 pixels tall, a text wanting 990 would need 1015. The editor is
        // held to 975, and the note fills the work area's height from y 0.
        newH = workHeight - 25;
        setGeometry(x(), 0, width(), workHeight);
    }
}

// ---- reminders

void TFmNote::CheckReminder() {
    // Reminders are checked only while the schedule timer is enabled.
    if (!FScheduleTimerEnabled || !SchObj) return;
    SchObj->CheckScheduleStatus();
}

bool TFmNote::ReminderArmed() const {
    // A reminder counts as armed while the note is in the ticker, which SetReminder keeps to
    // reminder kinds other than stNone.
    return SecondTicker.Contains(this);
}

// ---- hover

void TFmNote::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    FormMouseEnter();
}

void TFmNote::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    FormMouseLeave();
}

QWidget* TFmNote::SpinnerWidget() const {
    return imgUpdating;
}
QWidget* TFmNote::BusyPanel() const {
    return pnlIsUpdating;
}

// ---- creation from a row

void TFmNote::LoadItem(const TNoteItem& item, const TDockState* dock) {
    // Geometry, font, colour, type and opacity come first; the list style comes before the text,
    // so SetNoteText formats with it.
    NoteId = item.NoteID;
    setGeometry(Screen::SaneNoteRect(item.FmX, item.FmY, item.FmW, item.FmH));
    SetEditorFont(item.FontName, item.FontSize, item.FontColor, item.FontBold == 1);
    SetBgColorIndex(qBound(0, item.BGColorIdx, NoteColorCount - 1));
    SetNoteType(item.NoteType);
    // Opacity is always switched on here, taking the stored transparency.
    SetAlphaBlend(true, item.FmTrans);
    // A hidden window hears of its size only when shown: the editor takes
    // its width now, so the text is laid out once, at that width.
    LayoutEditor();
    if (dock) {
        const QPoint at = Screen::SaneTabPos(dock->X, dock->Y);
        SetIsHiddenMode(dock->Hidden);
        SetHiddenPos(dock->Pos);
        SetHiddenPosX(at.x());
        SetHiddenPosY(at.y());
        if (dock->Hidden) {
            // Position 1 pins the tab to the top edge, 0 to the left edge, and 2 uses the stored
            // place; any other value keeps the note's own rectangle.
            switch (dock->Pos) {
            case 1:
                setGeometry(at.x(), 0, 60, 16);
                break;
            case 0:
                setGeometry(0, at.y(), 16, 60);
                break;
            case 2:
                setGeometry(at.x(), at.y(), 16, 60);
                break;
            default:
                break;
            }
        }
    }
    SetIsTopMost(item.IsTopMost);
    SetIsAutoHeight(item.AutoHeight);
    SetShowAsList(item.ShowAsList);
    SetReminder(item.AlertType, item.AlertValue1, item.AlertValue2, item.AlertValue3);
    SetNoteText(item.NNote);
    SetStoredNote();
    const bool hint = LanguageObject && item.NNote == LanguageObject->FmNoteblankNoteHint();
    // A note still holding the language's blank-note hint counts as having no written text.
    FWrittenText = hint ? QString() : item.NNote;
}

TFmNote* CreateNoteFromRow(const TNoteRow& row, bool withDocking, bool show) {
    // A top-level note with no parent; it deletes itself when closed.
    auto* note = new TFmNote;
    const TFmNote::TDockState dock{row.ishiddenmode == 1, row.hiddenpos, row.hiddenposx,
                                   row.hiddenposy};
    // The dock state is always built but used only when docking is wanted.
    note->LoadItem(NoteRowToItem(row), withDocking ? &dock : nullptr);
    // A place or size out of all range is shown sane and stored back sane.
    if (NoteStore) {
        const QRect sane = Screen::SaneNoteRect(row.form_x, row.form_y, row.form_w, row.form_h);
        // The store is written only when the sane rectangle differs from the row.
        if (sane.x() != row.form_x || sane.y() != row.form_y || sane.width() != row.form_w ||
            sane.height() != row.form_h)
            NoteStore->SetRect(row.id, sane.x(), sane.y(), sane.width(), sane.height());
        const QPoint tab = Screen::SaneTabPos(row.hiddenposx, row.hiddenposy);
        // The tab position is corrected in the store only when docking is used.
        if (withDocking && tab != QPoint(row.hiddenposx, row.hiddenposy))
            NoteStore->SetEdgeTabPos(row.id, tab.x(), tab.y());
    }
    if (show) note->show();
    return note;
}

void DeleteAllNoteWindows() {
    // Collected first: a note takes its own menus and previews with it.
    QList<QPointer<QWidget>> notes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("TFmNote")) notes << w;
    for (const QPointer<QWidget>& w : notes)
        delete w.data();
}
