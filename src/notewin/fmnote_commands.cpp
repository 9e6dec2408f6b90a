// The note's menu: its state when it opens and its commands; the appearance
// messages of the dialogs it opens; the date stamp and the wheel in the
// editor; deleting with the close animation, and the countdown of a note
// that was deleted on the service.

#include "fmnote.h"

#include "cloud/attachments.h"
#include "core/broadcast.h"
#include "core/clock.h"
#include "core/controller.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/noteoptions.h"
#include "core/notestore.h"
#include "core/screen.h"
#include "i18n/languageobject.h"
#include "notewin/datestamp.h"
#include "notewin/fmhint.h"
#include "notewin/fmsetcolor.h"
#include "notewin/fmsetfont.h"
#include "notewin/fmsettransvalue.h"
#include "notewin/textformat.h"
#include "notewin/transrichedit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QWheelEvent>

namespace {

constexpr int kHintDocking = 1;
constexpr int kMinWidth = 120;
constexpr QSize kDelAlertSize(131, 129);
constexpr TColor kFlashColor = 0x008000;

bool SignedIn() {
    return NoteOptions && !NoteOptions->configUserID().isEmpty();
}

QString DateStamp() {
    return FormatNoteDate(NoteOptions ? NoteOptions->configInsertDateFormat() : QString(),
                          Clock::Now());
}

bool DateStampOn() {
    return NoteOptions && NoteOptions->configInsertDateAuto();
}

void ReportSettingsNotSaved(QWidget* parent, const QString& reason) {
    const QString pattern = LanguageObject ? LanguageObject->ErrorssettingsSaveFailed() : QString();
    MsgBox::Error(parent, FormatLangText(pattern, reason));
}

// The editor's keys and wheel, passed on to the note's handlers.
class TEditorHooks : public QObject {
public:
    explicit TEditorHooks(TFmNote* note) : QObject(note), FNote(note) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
            watched == FNote->mmoNote) {
            // Held down, a key repeats its press; it is released once. A
            // release whose press went elsewhere (the Enter that closed a
            // dialog) is no key typed here.
            auto* k = static_cast<QKeyEvent*>(e);
            const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
            if (enter && e->type() == QEvent::KeyPress) {
                if (!k->isAutoRepeat()) FEnterDown = true;
                return EnterOnEmptyLine(k);
            }
            if (k->isAutoRepeat() || e->type() != QEvent::KeyRelease) return false;
            if (!enter) {
                FNote->mmoNoteKeyUp(k->key());
            } else if (FEnterDown) {
                FEnterDown = false;
                FNote->mmoNoteKeyUp(k->key());
            }
        } else if (e->type() == QEvent::Wheel && FNote->mmoNote->isEnabled()) {
            // Fine-grained wheels send parts of a notch: whole notches scroll.
            FRest += static_cast<QWheelEvent*>(e)->angleDelta().y();
            const int notches = FRest / QWheelEvent::DefaultDeltasPerStep;
            FRest -= notches * QWheelEvent::DefaultDeltasPerStep;
            if (notches != 0) FNote->mmoNoteMouseWheel(notches);
            e->accept();
            return true;
        }
        return false;
    }

private:
    // On an empty line the toolkit's Enter would only drop the line's format
    // (its exact pitch and indent) and add no line: the line is added here.
    bool EnterOnEmptyLine(QKeyEvent* k) {
        TTransRichEdit* edit = FNote->mmoNote;
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        QTextCursor cursor = edit->textCursor();
        if (mods != Qt::NoModifier || edit->isReadOnly() || cursor.hasSelection() ||
            cursor.block().length() > 1)
            return false;
        cursor.insertBlock(cursor.blockFormat(), cursor.charFormat());
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
        return true;
    }

    TFmNote* FNote;
    int FRest = 0;
    bool FEnterDown = false;
};

} // namespace

void TFmNote::InstallEditorHooks() {
    // A right click on the text opens the note's menu, also while editing.
    mmoNote->setContextMenuPolicy(Qt::NoContextMenu);
    auto* hooks = new TEditorHooks(this);
    mmoNote->installEventFilter(hooks);
    mmoNote->viewport()->installEventFilter(hooks);
}

// ---- the menu

void TFmNote::contextMenuEvent(QContextMenuEvent* e) {
    // A note that counts down to its deletion has no menu.
    if (FMenuRemoved) return;
    PopupMenu1Popup();
    PopupMenu1->popup(e->globalPos());
}

void TFmNote::PopupMenu1Popup() {
    EnsureMenu();
    // The last note cannot be deleted while it says nothing: deleting would
    // only empty it.
    QStringList texts;
    const bool read = NoteStore && NoteStore->ReadAllTexts(texts);
    actDelNote->setEnabled(!read || texts.size() != 1 || !texts.first().trimmed().isEmpty());

    const bool signedIn = SignedIn();
    actLogin->setVisible(!signedIn);
    actRegister->setVisible(!signedIn);
    actMyAccount->setVisible(signedIn);
    N8->setVisible(signedIn);
    actHideOnThisComputer->setVisible(signedIn);
    actUpdateHistory->setVisible(signedIn);

    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    actPaste->setVisible(mmoNote->isEnabled() && clip && clip->hasText());
    actAutoHide->setChecked(NoteOptions && NoteOptions->configAutoHideNote());
}

// ---- commands

void TFmNote::actAddNewNoteExecute() {
    if (FIsPreviewMode || !NoteStore) return;
    // The new note looks like this one. A docked note lends its normal size.
    QSize size = this->size();
    if (FIsHiddenMode) {
        std::optional<TNoteRow> row;
        if (NoteStore->ReadNote(NoteId, row) && row) size = QSize(row->form_w, row->form_h);
    }
    TNoteItem item;
    item.NoteID = NewGuidText();
    if (DateStampOn() && FShowAsList > 0) item.NNote = DateStamp();
    const QPoint at = MainController ? MainController->GetNewNotesPos(size.width(), size.height())
                                     : pos() + QPoint(20, 20);
    item.FmX = at.x();
    item.FmY = at.y();
    item.FmW = size.width();
    item.FmH = size.height();
    item.FmTrans = FAlphaBlendValue;
    item.FontColor = FFontColor;
    item.FontName = EditorFontName();
    item.FontSize = EditorFontSize();
    item.FontBold = EditorFontBold() ? 1 : 0;
    item.ShowNote = 1;
    item.IsTopMost = FIsTopMost;
    item.AutoHeight = FIsAutoHeight;
    item.ShowAsList = FShowAsList;
    item.BGColorIdx = FBgColorIndex;
    // Without its row the note would be lost at the next start; the store
    // tells the user why.
    if (!NoteStore->InsertAddedNote(item, Clock::Now())) return;
    auto* note = new TFmNote;
    note->LoadItem(item);
    note->show();
}

void TFmNote::actDelNoteExecute() {
    if (NoteId.isEmpty() || !NoteStore) return;
    if (!MsgBox::Question(this,
                          LanguageObject ? LanguageObject->FmNoteconfrimDeleteNote() : QString()))
        return;
    // A count that could not be read deletes nothing.
    int others = 0;
    if (!NoteStore->CountOtherNotes(NoteId, others)) return;
    if (others == 0) {
        // The last note stays, emptied; it is not sent anywhere.
        if (!NoteStore->ClearNoteText(NoteId)) return;
        SetNoteText(LanguageObject ? LanguageObject->FmNoteblankNoteHint() : QString());
        SetStoredNote();
        return;
    }
    if (!NoteStore->DeleteNote(NoteId)) return;
    StartHideAnimation();
    const QString recording = AttachmentPath(DataPath, NoteId, 1);
    if (!recording.isEmpty()) QFile::remove(recording);
    // Also signed out: the deletion is remembered and reaches the service
    // at the next sign-in, so the note does not come back from there.
    if (MainController) MainController->DeleteOnService(NoteId);
}

void TFmNote::actUpdateNotesExecute() {
    const TAccount account = NoteOptions ? NoteOptions->Account() : TAccount();
    if (!account.UserID.isEmpty() && !account.UserPass.isEmpty()) {
        if (MainController) MainController->GetNotesFromSrv();
        return;
    }
    MsgBox::Information(this,
                        LanguageObject ? LanguageObject->FmNoteudpnotes_err_notlogin() : QString());
}

void TFmNote::actSetTransValueExecute() {
    storedTransValue = FAlphaBlendValue;
    // The note may close while the dialog runs (program exit), taking the
    // dialog with it.
    QPointer<TFmSetTransValue> dlg = new TFmSetTransValue(this);
    // Placed before the dialog knows its note: opening previews nothing.
    dlg->TrackBar()->setValue(TFmSetTransValue::PositionOf(FAlphaBlendValue));
    dlg->NoteWindow = this;
    MsgBox::Exec(dlg);
    delete dlg.data();
}

void TFmNote::actSetColorExecute() {
    storedFontColor = FFontColor;
    QPointer<TFmSetColor> dlg = new TFmSetColor(this);
    dlg->NoteWindow = this;
    dlg->SetColor(FFontColor);
    MsgBox::Exec(dlg);
    delete dlg.data();
}

void TFmNote::actSetFontExecute() {
    QPointer<TFmSetFont> dlg = new TFmSetFont(this);
    dlg->NoteWindow = this;
    dlg->SelectFont(EditorFontName(), EditorFontSize(), EditorFontBold());
    MsgBox::Exec(dlg);
    delete dlg.data();
}

// A hover preview changes nothing: its check marks stay as they were.
void TFmNote::KeepPreviewChecks() {
    if (actTopmost) actTopmost->setChecked(FIsTopMost == 1);
    if (actAutoHeight) actAutoHeight->setChecked(FIsAutoHeight == 1);
    if (menuBGColor && FBgColorIndex >= 0 && FBgColorIndex < menuBGColor->actions().size())
        menuBGColor->actions()[FBgColorIndex]->setChecked(true);
    CheckListStyle();
}

void TFmNote::actTopmostExecute() {
    if (FIsPreviewMode) return KeepPreviewChecks();
    const int v = FIsTopMost == 1 ? 0 : 1;
    SetIsTopMost(v);
    if (actTopmost) actTopmost->setChecked(v == 1);
    if (NoteStore && !NoteId.isEmpty())
        NoteStore->SetAppearance(NoteId, TAppearanceColumn::IsTopMost, v);
}

void TFmNote::actAutoHeightExecute() {
    if (FIsPreviewMode) return KeepPreviewChecks();
    const int v = FIsAutoHeight == 1 ? 0 : 1;
    SetIsAutoHeight(v);
    if (actAutoHeight) actAutoHeight->setChecked(v == 1);
    if (NoteStore && !NoteId.isEmpty())
        NoteStore->SetAppearance(NoteId, TAppearanceColumn::AutoHeight, v);
}

void TFmNote::actAutoHideExecute() {
    if (!NoteOptions) return;
    const bool on = !NoteOptions->configAutoHideNote();
    NoteOptions->Set_configAutoHideNote(on);
    if (actAutoHide) actAutoHide->setChecked(on);
    QString error;
    if (!DataPath.isEmpty() &&
        !NoteOptions->SaveToFile(DataPath + QStringLiteral("config.ini"), &error))
        ReportSettingsNotSaved(this, error); // the choice holds until exit
    if (!on) {
        // This note comes back onto the screen; the others stay where they are.
        const int screenWidth = Screen::Bounds().width();
        if (x() < 0)
            move(0, y());
        else if (x() + width() > screenWidth)
            move(screenWidth - width(), y());
        else if (y() < 0)
            move(x(), 0);
        return;
    }
    if (NoteOptions->GeneralShowHideNoteHint()) {
        QPointer<TFmHint> hint = new TFmHint(this);
        hint->HintID = kHintDocking;
        MsgBox::Exec(hint);
        delete hint.data();
    }
}

void TFmNote::BgColorItemClick(int colorIndex) {
    if (FIsPreviewMode) return KeepPreviewChecks();
    if (colorIndex < 0 || colorIndex >= NoteColorCount) return;
    SetBgColorIndex(colorIndex);
    if (menuBGColor) {
        const QList<QAction*> items = menuBGColor->actions();
        if (colorIndex < items.size()) items[colorIndex]->setChecked(true);
    }
    if (NoteStore && !NoteId.isEmpty() &&
        NoteStore->SetAppearance(NoteId, TAppearanceColumn::BgColorIndex, colorIndex))
        UploadNoteChanges({utBgcolor}, true);
    RebuildSurface();
    update();
}

void TFmNote::actListNoneExecute(int listStyle) {
    if (FIsPreviewMode) return KeepPreviewChecks();
    SetShowAsList(listStyle);
    if (NoteStore && !NoteId.isEmpty() &&
        NoteStore->SetAppearance(NoteId, TAppearanceColumn::ShowAsList, listStyle))
        UploadNoteChanges({utShowAsList}, true);
    CheckListStyle();
    // An empty list starts with the date.
    if (NoteText().trimmed().isEmpty() && DateStampOn() && listStyle != 0) SetNoteText(DateStamp());
    ApplyListStyle(mmoNote, listStyle);
}

void TFmNote::actCopyExecute() {
    const QTextCursor cursor = mmoNote->textCursor();
    const QString text = cursor.hasSelection() ? cursor.selection().toPlainText() : NoteText();
    QGuiApplication::clipboard()->setText(text);
}

void TFmNote::actPasteExecute() {
    mmoNote->paste();
}

// ---- the editor

void TFmNote::mmoNoteKeyUp(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    if (!DateStampOn() || FShowAsList == 0) return;
    const QString stamp = DateStamp();
    QTextCursor cursor = mmoNote->textCursor();
    const QTextBlock block = cursor.block();
    const int column = cursor.position() - block.position();
    // What the caret's line holds from the caret on, up to the stamp's length.
    int lineEnd = block.length() - 1;
    if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine line = layout->lineForTextPosition(column);
        if (line.isValid()) lineEnd = line.textStart() + line.textLength();
    }
    const QString ahead =
        block.text().mid(column, qMax(0, qMin(int(stamp.size()), lineEnd - column)));
    if (ahead == stamp) return;
    cursor.insertText(stamp + QLatin1Char(' '));
    mmoNote->setTextCursor(cursor);
}

void TFmNote::mmoNoteMouseWheel(int notches) {
    QScrollBar* bar = mmoNote->verticalScrollBar();
    bar->setValue(bar->value() - notches * (mmoNote->TextHeight() + mmoNote->LineSpace()));
}

// ---- appearance messages of the dialogs

void TFmNote::WMNoteTransparency(int mode, qintptr value) {
    if (FIsPreviewMode) return;
    const int alpha = int(value & 0xFF);
    switch (mode) {
    case APPEARANCE_PREVIEW:
        // However the note came by its value (a reload, another dialog),
        // going back returns to what it showed before the preview.
        if (!FTransPreviewing) storedTransValue = FAlphaBlendValue;
        FTransPreviewing = true;
        SetAlphaBlend(FAlphaBlend, alpha);
        break;
    case APPEARANCE_REVERT:
        // A note that previewed nothing shows its own value already.
        if (!FTransPreviewing) break;
        FTransPreviewing = false;
        SetAlphaBlend(FAlphaBlend, storedTransValue & 0xFF);
        break;
    case APPEARANCE_COMMIT:
        FTransPreviewing = false;
        SetAlphaBlend(FAlphaBlend, alpha);
        storedTransValue = alpha;
        if (NoteStore && !NoteId.isEmpty() &&
            NoteStore->SetAppearance(NoteId, TAppearanceColumn::FormTrans, alpha))
            UploadNoteChanges({utTransparency}, false);
        break;
    default:
        break;
    }
}

void TFmNote::WMNoteFontColor(int mode, qintptr value) {
    if (FIsPreviewMode) return;
    const int color = int(value);
    switch (mode) {
    case APPEARANCE_PREVIEW:
        if (!FColorPreviewing) storedFontColor = FFontColor;
        FColorPreviewing = true;
        SetEditorFontColor(color);
        break;
    case APPEARANCE_REVERT:
        if (!FColorPreviewing) break;
        FColorPreviewing = false;
        SetEditorFontColor(storedFontColor);
        break;
    case APPEARANCE_COMMIT:
        FColorPreviewing = false;
        storedFontColor = color;
        SetEditorFontColor(color);
        if (NoteStore && !NoteId.isEmpty() &&
            NoteStore->SetAppearance(NoteId, TAppearanceColumn::FontColor, color))
            UploadNoteChanges({utFontColor}, false);
        break;
    default:
        break;
    }
}

void TFmNote::WMNoteFont(const TFontInfo& font) {
    if (FIsPreviewMode) return;
    // A part the dialog left unchosen stays as this note has it.
    const QString name = font.FontName.isEmpty() ? EditorFontName() : font.FontName;
    const int size = font.FontSize > 0 ? font.FontSize : EditorFontSize();
    // Sets the exact line pitch of the new font too, so auto height follows it.
    SetEditorFont(name, size, FFontColor, font.FontBold);
    if (NoteStore && !NoteId.isEmpty() && NoteStore->SetFont(NoteId, name, size, font.FontBold))
        UploadNoteChanges({utFontName, utFontSize, utFontBold}, false);
}

void TFmNote::SetEditorFontColor(int color) {
    FFontColor = color;
    const QColor c = ToQColor(color);
    QPalette pal = mmoNote->palette();
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::Disabled, QPalette::Text, c);
    mmoNote->setPalette(pal);
    // Every character keeps the colour it was written in: all of them take
    // the new one, without it counting as an edit of the text.
    QTextDocument* doc = mmoNote->document();
    const bool modified = doc->isModified();
    const bool keepUndo = doc->availableUndoSteps() > 0 || doc->availableRedoSteps() > 0;
    const bool undo = doc->isUndoRedoEnabled();
    if (!keepUndo) doc->setUndoRedoEnabled(false);
    QTextCharFormat format;
    format.setForeground(c);
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    if (!keepUndo) doc->setUndoRedoEnabled(undo);
    doc->setModified(modified);
    QTextCharFormat typing = mmoNote->currentCharFormat();
    typing.setForeground(c);
    mmoNote->setCurrentCharFormat(typing);
}

// ---- deleting

void TFmNote::StartHideAnimation() {
    if (FIsPreviewMode) return;
    FreePreview();
    // A docked tab leaves its edge to fall.
    FIsHiddenMode = false;
    if (!tmrHideAnimation) {
        tmrHideAnimation = new QTimer(this);
        tmrHideAnimation->setInterval(10);
        connect(tmrHideAnimation, &QTimer::timeout, this, &TFmNote::tmrHideAnimationTimer);
    }
    tmrHideAnimation->start();
}

bool TFmNote::HideAnimationRunning() const {
    return tmrHideAnimation && tmrHideAnimation->isActive();
}

void TFmNote::tmrHideAnimationTimer() {
    if (FIsPreviewMode) return;
    const QRect screen = Screen::Bounds();
    if (y() < screen.y() + screen.height()) {
        // Narrower on the way down, never below the smallest note.
        const int w = width() > kMinWidth ? qMax(width() - 10, kMinWidth) : width();
        setGeometry(x() + 5, y() + 50, w, height());
        return;
    }
    if (tmrHideAnimation) tmrHideAnimation->stop();
    close();
}

void TFmNote::WMNoteCheckDeleted() {
    if (FIsPreviewMode || NoteId.isEmpty() || !NoteStore) return;
    // Counting down already; the count goes on.
    if (pnlDelAlert && pnlDelAlert->isVisible()) return;
    // Only a row surely gone counts: a failed read deletes nothing.
    std::optional<TNoteRow> row;
    if (!NoteStore->ReadNote(NoteId, row) || row) return;
    // A docked tab comes out, so the note can be read and copied before it goes.
    if (FIsHiddenMode) FormClick();

    if (!pnlDelAlert) {
        pnlDelAlert = new QFrame(this);
        pnlDelAlert->setObjectName(QStringLiteral("pnlDelAlert"));
        pnlDelAlert->resize(kDelAlertSize);
        pnlDelAlert->setFrameStyle(QFrame::Panel | QFrame::Raised);
        pnlDelAlert->setAutoFillBackground(true);
        // The panel stands out in the colours of a dialog, not the note's.
        QPalette panelColors = pnlDelAlert->palette();
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base,
                                         QPalette::Text, QPalette::Button, QPalette::ButtonText})
            panelColors.setColor(role, QGuiApplication::palette().color(role));
        pnlDelAlert->setPalette(panelColors);
        lblDeleteAlert = new QLabel(pnlDelAlert);
        lblDeleteAlert->setObjectName(QStringLiteral("lblDeleteAlert"));
        lblDeleteAlert->setGeometry(8, 8, 115, 52);
        lblDeleteAlert->setWordWrap(true);
        lblDeleteAlert->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lblCounter = new QLabel(pnlDelAlert);
        lblCounter->setObjectName(QStringLiteral("lblCounter"));
        lblCounter->setGeometry(7, 62, 117, 22);
        lblCounter->setAlignment(Qt::AlignCenter);
        QFont big = lblCounter->font();
        big.setPixelSize(18);
        big.setBold(true);
        lblCounter->setFont(big);
        auto* bevel = new QFrame(pnlDelAlert);
        bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        bevel->setGeometry(8, 87, 115, 2);
        btnCopyNote = new QPushButton(pnlDelAlert);
        btnCopyNote->setObjectName(QStringLiteral("btnCopyNote"));
        btnCopyNote->setGeometry(8, 95, 76, 24);
        btnCloseDelAlert = new QPushButton(pnlDelAlert);
        btnCloseDelAlert->setObjectName(QStringLiteral("btnCloseDelAlert"));
        btnCloseDelAlert->setGeometry(89, 95, 34, 24);
        if (LanguageObject) {
            lblDeleteAlert->setText(LanguageObject->FmNotelblDeleteAlert_Caption());
            btnCopyNote->setText(LanguageObject->FmNotebtnCopyNote_Caption());
            btnCloseDelAlert->setText(LanguageObject->OthersbtnOK_Caption());
        }
        connect(btnCopyNote, &QPushButton::clicked, this, &TFmNote::btnCopyNoteClick);
        connect(btnCloseDelAlert, &QPushButton::clicked, this, &TFmNote::btnCloseDelAlertClick);
        tmrDelAlert = new QTimer(this);
        tmrDelAlert->setInterval(1000);
        connect(tmrDelAlert, &QTimer::timeout, this, &TFmNote::tmrDelAlertTimer);
        tmrFlashDelAlert = new QTimer(this);
        tmrFlashDelAlert->setInterval(200);
        connect(tmrFlashDelAlert, &QTimer::timeout, this, &TFmNote::tmrFlashDelAlertTimer);
    }
    lblCounter->setText(QString::number(DelCountNo));
    pnlDelAlert->show();
    PlaceDeleteAlert();
    pnlDelAlert->raise();
    tmrDelAlert->start();
    tmrFlashDelAlert->start();
    FMenuRemoved = true;
    if (PopupMenu1) PopupMenu1->hide();
}

QWidget* TFmNote::DeleteAlertPanel() const {
    return pnlDelAlert;
}

void TFmNote::PlaceDeleteAlert() {
    if (!pnlDelAlert) return;
    if (height() < pnlDelAlert->height()) resize(width(), pnlDelAlert->height() + 20);
    pnlDelAlert->move((width() - pnlDelAlert->width()) / 2, (height() - pnlDelAlert->height()) / 2);
}

void TFmNote::tmrDelAlertTimer() {
    if (FIsPreviewMode || !lblCounter) return;
    --DelCountNo;
    lblCounter->setText(QString::number(DelCountNo));
    if (DelCountNo < 1) DeleteOnServiceAndClose();
}

void TFmNote::tmrFlashDelAlertTimer() {
    if (FIsPreviewMode || !lblDeleteAlert) return;
    QPalette pal = lblDeleteAlert->palette();
    const bool black = pal.color(QPalette::WindowText) == QColor(Qt::black);
    pal.setColor(QPalette::WindowText, black ? ToQColor(kFlashColor) : QColor(Qt::black));
    lblDeleteAlert->setPalette(pal);
}

void TFmNote::btnCopyNoteClick() {
    QGuiApplication::clipboard()->setText(NoteText());
}

void TFmNote::btnCloseDelAlertClick() {
    DeleteOnServiceAndClose();
}

void TFmNote::DeleteOnServiceAndClose() {
    // Once: the note is on its way out.
    if (tmrDelAlert) tmrDelAlert->stop();
    if (HideAnimationRunning()) return;
    if (MainController) MainController->DeleteOnService(NoteId);
    StartHideAnimation();
}
