// A note window's reminder dialog and alert window, the play control of an
// audio note and the viewer of a handwritten note.

#include "fmnote.h"

#include "core/broadcast.h"
#include "core/clock.h"
#include "core/controller.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/notestore.h"
#include "i18n/languageobject.h"
#include "notewin/audiocontrol.h"
#include "notewin/fmhandnote.h"
#include "reminders/audioplayback.h"
#include "reminders/fmalertsetup.h"
#include "reminders/fmalertwindow.h"
#include "reminders/scheduleobject.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace {
constexpr int kAudioNote = 1;
constexpr int kHandwrittenNote = 2;
} // namespace

// ---- reminders

void TFmNote::actSetupAlertExecute() {
    if (FIsPreviewMode) return;
    QPointer<TFmNote> self(this);
    QPointer<TFmAlertSetup> dialog = new TFmAlertSetup(this);
    dialog->NoteId = NoteId;
    dialog->schObject = SchObj;
    const int result = MsgBox::Exec(dialog);
    if (!self) return; // the note went away while the dialog was open
    delete dialog;
    if (result != QDialog::Accepted) return;
    RearmReminder();
    UploadNoteChanges({utAlert}, true);
}

void TFmNote::RearmReminder() {
    if (SchObj && SchObj->ScheduleType() != stNone)
        SecondTicker.Add(this);
    else
        SecondTicker.Remove(this);
}

void TFmNote::OnScheduleObjFire() {
    // The program is running through this moment: a one-time reminder due now
    // is not one that the next start must show as missed.
    if (!FIsPreviewMode && SchObj && SchObj->ScheduleType() == stFixedTime && NoteStore)
        NoteStore->SetRemindersHandledUntil(Clock::Now());
    OpenAlertWindow();
}

void TFmNote::OpenAlertWindow(const QDateTime& dueAt) {
    // A hover preview is freed when the mouse leaves: its note alerts instead.
    if (FIsPreviewMode) return;
    // Recurring reminders that come due again while the window is open make
    // no second window and no second sound.
    if (OpenAlertNoteIds.contains(NoteId)) return;
    OpenAlertNoteIds.append(NoteId);
    auto* alert = new TFmAlertWindow(this);
    alert->NoteType = FNoteType;
    if (dueAt.isValid()) {
        alert->lblAlertTime->setText(
            FormatLangText(LanguageObject ? LanguageObject->AlertsmissedAlertTime() : QString(),
                           TFmAlertWindow::AlertTimeText(dueAt)));
    } else {
        alert->lblAlertTime->setText(TFmAlertWindow::AlertTimeText(Clock::Now()));
    }
    alert->NoteID = NoteId;
    alert->mmoAlertText->setPlainText(NoteText());
    alert->SchObject = SchObj;
    alert->OnSetupSaved = [this] { RearmReminder(); };
    alert->show();
}

// ---- audio and handwritten notes

void TFmNote::ShowAttachmentControls() {
    // Made once, for the kind the note is; nothing is hidden again.
    if (FNoteType == kAudioNote && !pnlPlay) {
        pnlPlay = new TAudioControl(this);
        pnlPlay->OnClick = [this] { imgAudioCtrlClick(); };
        pnlPlay->show();
    }
    if (FNoteType == kHandwrittenNote && !btnViewHandnote) {
        btnViewHandnote = new QPushButton(this);
        btnViewHandnote->setFixedSize(75, 25);
        if (LanguageObject)
            btnViewHandnote->setText(LanguageObject->FmNotebtnViewHandnote_Caption());
        connect(btnViewHandnote, &QPushButton::clicked, this, &TFmNote::btnViewHandnoteClick);
        btnViewHandnote->show();
    }
    LayoutAttachmentControls();
}

void TFmNote::LayoutAttachmentControls() {
    // At the lower right, above the text.
    for (QWidget* w : {static_cast<QWidget*>(pnlPlay), static_cast<QWidget*>(btnViewHandnote)}) {
        if (!w) continue;
        w->move(width() - w->width() - 10, height() - w->height() - 10);
        w->raise();
    }
}

void TFmNote::imgAudioCtrlClick() {
    if (!pnlPlay) return;
    TAudioPlayback* playback = TAudioPlayback::Shared();
    if (pnlPlay->ShowsPlaying()) {
        if (playback) playback->Stop();
        pnlPlay->ProgressBar1->setValue(0);
        pnlPlay->ShowPlaying(false);
        return;
    }
    // The other notes' controls show "Play"; this one is the recording now.
    BroadcastToNotes(WM_NOTE_AUDIOSTOPPED, 0, WindowHandle(this));
    pnlPlay->ShowPlaying(true);
    pnlPlay->ProgressBar1->setValue(0);
    if (!playback) return;
    playback->RegisterNote(pnlPlay->ProgressBar1, pnlPlay->imgAudioCtrl, pnlPlay->lblAudioCtrl);
    playback->Play(DataPath + QStringLiteral("audio/") + NoteId);
}

void TFmNote::WMNoteAudioStopped() {
    if (!pnlPlay) return;
    pnlPlay->ShowPlaying(false);
    pnlPlay->ProgressBar1->setValue(0);
}

void TFmNote::btnViewHandnoteClick() {
    const QString path = DataPath + QStringLiteral("handnote/") + NoteId + QStringLiteral(".png");
    const QString missing =
        LanguageObject ? LanguageObject->FmNotenoHandnoteImage_alert() : QString();
    // No title of ours: the window system's default caption.
    if (!QFileInfo(path).isFile()) {
        MsgBox::Show(this, QMessageBox::Warning, QString(), missing);
        return;
    }
    QPointer<TFmNote> self(this);
    QPointer<TFmHandnote> viewer = new TFmHandnote(this);
    if (!viewer->LoadPicture(path)) {
        delete viewer;
        MsgBox::Show(this, QMessageBox::Warning, QString(), missing);
        return;
    }
    MsgBox::Exec(viewer);
    if (self) delete viewer;
}
