// Editing a note: entering edit mode by double-click (after a refresh from
// the service when someone is signed in), storing typed text while the user
// types, leaving edit mode when the window loses the focus, links, reloading
// the row, and storing the note when the program or the session ends.

#include "fmnote.h"

#include "core/controller.h"
#include "core/globals.h"
#include "core/noteoptions.h"
#include "core/notestore.h"
#include "i18n/languageobject.h"
#include "notewin/spinner.h"
#include "notewin/textformat.h"
#include "notewin/transrichedit.h"
#include "platform/platform.h"
#include "reminders/scheduleobject.h"

#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>

namespace {

// Typed text reaches the store at most this long after the first unsaved
// keystroke: a crash or a kill loses no more than that.
constexpr int kTypingSaveMs = 1000;

QString BlankNoteHint() {
    return LanguageObject
               ? LanguageObject->FmNoteblankNoteHint()
               : QStringLiteral("Double Click To Edit Note. Right Click To Add New Note.");
}

// The hint stands for an empty note: it is never stored or uploaded.
QString AsStoredText(const QString& text) {
    return text == BlankNoteHint() ? QString() : text;
}

TWindowState WindowStateOf(const TFmNote& note) {
    TWindowState s;
    s.WithPosition = !note.IsHiddenMode();
    s.Left = note.x();
    s.Top = note.y();
    s.Width = note.width();
    s.Height = note.height();
    s.Trans = note.AlphaBlendValue();
    s.FontColor = note.EditorFontColor();
    s.FontName = note.EditorFontName();
    s.FontSize = note.EditorFontSize();
    s.FontBold = note.EditorFontBold();
    return s;
}

bool SignedIn() {
    if (!NoteOptions) return false;
    return !NoteOptions->configUserID().isEmpty() && !NoteOptions->configUserName().isEmpty();
}

} // namespace

void TFmNote::InstallEditing() {
    tmrTypingSave = new QTimer(this);
    tmrTypingSave->setSingleShot(true);
    tmrTypingSave->setInterval(kTypingSaveMs);
    connect(tmrTypingSave, &QTimer::timeout, this, [this] { SaveTypedText(); });
    connect(mmoNote, &QTextEdit::textChanged, this, &TFmNote::mmoNoteChange);
    mmoNote->OnLinkClick = [this](TTransRichEdit*, int start, int end) {
        mmoNoteLinkClick(start, end);
    };
}

// ---- entering edit mode

void TFmNote::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double-click starts no drag.
    FDrag = TDrag::None;
    if (e->button() != Qt::LeftButton || FIsHiddenMode || FIsPreviewMode) return;
    FLastMousePos = e->globalPosition().toPoint();
    if (!SignedIn() || !MainController || NoteId.isEmpty()) {
        EnableMmoNote();
        return;
    }
    if (FisUpdatingNote) {
        pnlIsUpdating->show();
        pnlIsUpdating->raise();
        return;
    }
    imgUpdating->show();
    FisUpdatingNote = true;
    MainController->RefreshNote(NoteId, this, [this] { OnGetOneNoteTerminate(); });
}

void TFmNote::OnGetOneNoteTerminate() {
    imgUpdating->hide();
    pnlIsUpdating->hide();
    FisUpdatingNote = false;
    // The refresh has written the fresh row (or left it as it was).
    WMNoteReload();
    EnableMmoNote();
}

void TFmNote::EnableMmoNote() {
    if (FNoteType == 1 || FNoteType == 2) return;
    if (IsEditing()) return;
    if (NoteText() == BlankNoteHint()) {
        SetNoteText(QString());
    } else if (FTextCut) {
        // The editor takes the whole text for editing.
        SetFormattedText(mmoNote, FNoteText, FShowAsList);
        FTextCut = false;
    }
    IsEditingNote = true;
    mmoNote->setEnabled(true);
    mmoNote->viewport()->setCursor(Qt::IBeamCursor);
    FNoteState |= nsEditing;
    RebuildSurface();
    raise();
    activateWindow();
    mmoNote->setFocus(Qt::MouseFocusReason);
    storedNote = NoteText();

    const QPoint global = FLastMousePos.isNull() ? QCursor::pos() : FLastMousePos;
    FLastMousePos = QPoint();
    QTextCursor caret = mmoNote->cursorForPosition(mmoNote->viewport()->mapFromGlobal(global));
    mmoNote->setTextCursor(caret);
}

// ---- typing

void TFmNote::mmoNoteChange() {
    if (!IsEditing() || FIsPreviewMode || NoteId.isEmpty()) return;
    // Started by the first change after a save, not restarted by later ones:
    // a user who never pauses still has the text stored every second.
    if (!tmrTypingSave->isActive()) tmrTypingSave->start();
}

bool TFmNote::SaveTypedText() {
    tmrTypingSave->stop();
    if (FIsPreviewMode || NoteId.isEmpty() || !NoteStore) return false;
    const QString text = AsStoredText(NoteText());
    if (text == FWrittenText) return false;
    if (!NoteStore->SaveTypedText(NoteId, text)) return false;
    FWrittenText = text;
    return true;
}

// ---- leaving edit mode

void TFmNote::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange) WMActivate(isActiveWindow());
}

void TFmNote::WMActivate(bool active) {
    if (FIsPreviewMode || active || NoteId.isEmpty()) return;
    const bool wasEditing = IsEditing();
    tmrTypingSave->stop();
    QTextCursor start = mmoNote->textCursor();
    start.setPosition(0);
    mmoNote->setTextCursor(start);

    const QString text = AsStoredText(NoteText());
    if (text != AsStoredText(storedNote)) {
        storedNote = text;
        if (NoteStore && NoteStore->SaveNote(NoteId, text, WindowStateOf(*this), FBgColorIndex,
                                             /*markUncommitted=*/true)) {
            FWrittenText = text;
            UploadNoteChanges(TUploadFields{utNote}, true);
        }
    } else if (text != FWrittenText) {
        // Typed, stored while typing, then typed back as it was.
        SaveTypedText();
    }
    if (text.isEmpty()) {
        SetNoteText(BlankNoteHint());
    } else if (wasEditing && text.size() > ShownTextLimit()) {
        SetNoteText(text); // shown cut again
    }

    mmoNote->setEnabled(false);
    mmoNote->viewport()->setCursor(Qt::ArrowCursor);
    FNoteState &= TNoteState(~nsEditing);
    RebuildSurface();
    // Another note may already be in edit mode: only this note's own edit
    // mode ends here.
    if (wasEditing) IsEditingNote = false;
}

void TFmNote::UploadNoteChanges(TUploadFields fields, bool sendAsync) {
    // Whether the text changed is told by comparing it with the stored
    // text, not by the editor's modified flag: an upload of a colour made
    // while the user types leaves the text to be stored and sent.
    if (FIsPreviewMode || NoteId.isEmpty() || !MainController) return;
    MainController->UploadNoteChanges(NoteId, fields, sendAsync);
}

// ---- links

QString TFmNote::LinkAddress(const QString& link, const QString& siteUrl) {
    QString address = link.trimmed();
    if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        address.prepend(QLatin1String("http://"));
    // A note's text may come from anyone through the service: it opens web
    // and mail addresses only, never a file or a program.
    const QString scheme = QUrl(address).scheme().toLower();
    static const QStringList allowed{QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("ftp"), QStringLiteral("mailto")};
    if (!allowed.contains(scheme)) return QString();
    address += address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    address += QLatin1String("PimoClient=") + siteUrl;
    return address;
}

void TFmNote::mmoNoteLinkClick(int start, int end) {
    QTextCursor selection = mmoNote->textCursor();
    selection.setPosition(start);
    selection.setPosition(end, QTextCursor::KeepAnchor);
    mmoNote->setTextCursor(selection);
    const QString site = NoteOptions ? NoteOptions->Service().NoteSiteUrl() : QString();
    const QString address = LinkAddress(selection.selectedText(), site);
    // Whatever goes wrong on the way to the browser stays silent.
    if (!address.isEmpty()) Platform::ShellOpen(address);
}

// ---- reload, end of session

void TFmNote::WMNoteReload() {
    if (NoteId.isEmpty() || !NoteStore) return;
    std::optional<TNoteRow> row;
    if (!NoteStore->ReadNote(NoteId, row) || !row) return;
    // What the user is typing is never replaced: it goes to the store
    // within a second and wins over what came meanwhile.
    if (!IsEditing()) {
        SetNoteText(row->mynote);
        storedNote = NoteText();
        FWrittenText = row->mynote;
    }
    SetEditorFont(row->fontname, row->fontsize, row->fontcolor, EditorFontBold());
    SetBgColorIndex(qBound(0, row->bgcolorindex, NoteColorCount - 1));
    SetIsTopMost(row->istopmost);
    SetShowAsList(row->showaslist);
    SetAlphaBlend(true, row->form_trans);
    SetReminder(row->alerttype, row->alertvalue1, row->alertvalue2, row->alertvalue3);
    update();
}

void TFmNote::SaveState() {
    if (FIsPreviewMode || NoteId.isEmpty() || !NoteStore) return;
    NoteStore->SaveWindowState(NoteId, WindowStateOf(*this));
}

void TFmNote::WMEndSession() {
    if (FIsPreviewMode || NoteId.isEmpty() || !NoteStore) return;
    tmrTypingSave->stop();
    const QString text = AsStoredText(NoteText());
    // A text the row does not hold yet still has to reach the service.
    const bool changed = text != FWrittenText;
    if (NoteStore->SaveNote(NoteId, text, WindowStateOf(*this), FBgColorIndex, changed))
        FWrittenText = text;
}
