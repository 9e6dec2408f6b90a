/*
 * Builds the Options dialog by hand with fixed geometry, fills it from the shared NoteOptions in
 * FormCreate, and writes back only when Save is clicked. DateFormats and FormatButton share one
 * index, so the i-th format string, radio button and button text line up. Captions come from
 * WMUpdateLanguage, which event() runs when the WM_UPDATELANGUAGE note message arrives. Save first
 * changes the in-memory options and tells the notes to show or hide if that choice changed. It
 * then updates the session start entry and finally writes config.ini under DataPath.
 */
#include "fmoptions.h"

#include "core/broadcast.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/noteoptions.h"
#include "core/screen.h"
#include "i18n/languageobject.h"
#include "notewin/datestamp.h"
#include "platform/platform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

// An empty programPath falls back to the running executable, so IsThisProgram and SetAutoStart
// compare against and register this binary by default.
TFmOptions::TFmOptions(QWidget* parent, const QString& programPath)
    : QDialog(parent),
      FProgramPath(programPath.isEmpty() ? QCoreApplication::applicationFilePath() : programPath) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Fixed size, centred on Screen::Bounds(): on a 1920x1080 screen at 0,0 the dialog lands at
    // (1920-400)/2 = 760, (1080-262)/2 = 409.
    setFixedSize(400, 262);
    const QRect screen = Screen::Bounds();
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(8, 8, 384, 210);

    tsGeneral = new QWidget;
    chkAutoStart = new QCheckBox(tsGeneral);
    chkAutoStart->setGeometry(16, 18, 350, 24);
    chkShowNotes = new QCheckBox(tsGeneral);
    chkShowNotes->setGeometry(16, 50, 350, 24);
    // Tabs start without text; WMUpdateLanguage names them by index 0, 1 and 2, so this add order
    // must match those indices.
    PageControl1->addTab(tsGeneral, QString());

    TabSheet1 = new QWidget;
    chkInsertTimeAuto = new QCheckBox(TabSheet1);
    chkInsertTimeAuto->setGeometry(16, 14, 350, 24);
    grpDateFormat = new QGroupBox(TabSheet1);
    grpDateFormat->setGeometry(16, 46, 348, 110);
    rbDFDateShort = new QRadioButton(grpDateFormat);
    rbDFDateShort->setGeometry(16, 28, 150, 24);
    rbDFDateLong = new QRadioButton(grpDateFormat);
    rbDFDateLong->setGeometry(16, 66, 150, 24);
    rbDFDateTimeShort = new QRadioButton(grpDateFormat);
    rbDFDateTimeShort->setGeometry(176, 28, 160, 24);
    rbDFDateTimeLong = new QRadioButton(grpDateFormat);
    rbDFDateTimeLong->setGeometry(176, 66, 160, 24);
    // The group is exclusive, so at most one format is checked at a time.
    FFormatGroup = new QButtonGroup(this);
    for (QRadioButton* rb : {rbDFDateShort, rbDFDateLong, rbDFDateTimeShort, rbDFDateTimeLong})
        FFormatGroup->addButton(rb);
    PageControl1->addTab(TabSheet1, QString());

    tsGreenVersion = new QWidget;
    lblGreenVersionHint = new QLabel(tsGreenVersion);
    lblGreenVersionHint->setGeometry(16, 14, 350, 96);
    lblGreenVersionHint->setWordWrap(true);
    lblGreenVersionHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnCreateGreenVersion = new QPushButton(tsGreenVersion);
    btnCreateGreenVersion->setGeometry(16, 124, 140, 28);
    PageControl1->addTab(tsGreenVersion, QString());

    btnSave = new QPushButton(this);
    btnSave->setGeometry(228, 228, 78, 26);
    btnSave->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setGeometry(314, 228, 78, 26);

    connect(btnSave, &QPushButton::clicked, this, &TFmOptions::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFmOptions::reject);
    connect(btnCreateGreenVersion, &QPushButton::clicked, this,
            &TFmOptions::btnCreateGreenVersionClick);
    // Runs last so that every widget it fills already exists.
    FormCreate();
}

QString TFmOptions::AutoStartName() {
    return QStringLiteral("Pimo Note");
}

const QStringList& TFmOptions::DateFormats() {
    // Built once on first use; the order matches FormatButton's array and the buttons' placement
    // in the group box.
    static const QStringList formats{QStringLiteral("mm.dd"), QStringLiteral("yyyy.mm.dd"),
                                     QStringLiteral("mm.dd hh:mm"),
                                     QStringLiteral("yyyy.mm.dd hh:mm")};
    return formats;
}

QRadioButton* TFmOptions::FormatButton(int i) const {
    QRadioButton* const buttons[] = {rbDFDateShort, rbDFDateLong, rbDFDateTimeShort,
                                     rbDFDateTimeLong};
    // Indices outside 0..3 give nullptr.
    return i >= 0 && i < 4 ? buttons[i] : nullptr;
}

bool TFmOptions::IsThisProgram(const QString& path) const {
    // Case-insensitive, so an entry that differs from FProgramPath only in letter case counts as
    // ours; an empty path never does.
    return !path.isEmpty() && path.compare(FProgramPath, Qt::CaseInsensitive) == 0;
}

void TFmOptions::FormCreate() {
    PageControl1->setCurrentIndex(0);
    chkShowNotes->setChecked(NoteOptions && NoteOptions->GeneralShowNotesOnDesk());
    // An entry that starts another copy of the program is not this program's.
    chkAutoStart->setChecked(IsThisProgram(Platform::AutoStartProgram(AutoStartName())));
    // Each format shows itself with the moment the dialog opened.
    const QDateTime now = Clock::Now();
    // The radio button texts are sample dates rather than names, so WMUpdateLanguage leaves them
    // alone.
    for (int i = 0; i < DateFormats().size(); ++i)
        FormatButton(i)->setText(FormatNoteDate(DateFormats()[i], now));
    chkInsertTimeAuto->setChecked(NoteOptions && NoteOptions->configInsertDateAuto());
    // A format written by hand that is none of the four checks none.
    const QString format = NoteOptions ? NoteOptions->configInsertDateFormat() : QString();
    for (int i = 0; i < DateFormats().size(); ++i)
        if (format == DateFormats()[i]) FormatButton(i)->setChecked(true);
    // Sent last so the captions are filled through the same handler as a later language change.
    SendNoteMessage(this, WM_UPDATELANGUAGE);
}

void TFmOptions::WMUpdateLanguage() {
    // Without a loaded language object every caption keeps its current text, and the tabs stay
    // unnamed.
    if (!LanguageObject) return;
    const TLanguageObject& L = *LanguageObject;
    setWindowTitle(L.FmOptionsCaption());
    PageControl1->setTabText(0, L.FmOptionstsGeneral_Caption());
    chkAutoStart->setText(L.FmOptionschkStartAutomatically());
    chkShowNotes->setText(L.FmOptionschkShowNotes_Caption());
    // This page's caption is the same in every language.
    PageControl1->setTabText(1, QString::fromUtf8("便签编辑"));
    chkInsertTimeAuto->setText(L.FmOptionschkInsertTimeAuto_Caption());
    grpDateFormat->setTitle(L.FmOptionsgrpDateFormat_Caption());
    PageControl1->setTabText(2, L.FmOptionstsGreenVersion_Caption());
    lblGreenVersionHint->setText(L.FmMainhint_CreateGreenVersion());
    btnCreateGreenVersion->setText(L.FmOptionsbtnCreateGreenVersion_Captino());
    btnSave->setText(L.OthersbtnSave_Caption());
    btnCancel->setText(L.OthersbtnCancel_Caption());
}

bool TFmOptions::event(QEvent* e) {
    // Every note message is consumed here, but only WM_UPDATELANGUAGE has an effect; other events
    // go to QDialog.
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    if (static_cast<TNoteMessage*>(e)->Msg == WM_UPDATELANGUAGE) WMUpdateLanguage();
    return true;
}

void TFmOptions::btnSaveClick() {
    // Without options nothing is saved and the dialog stays open.
    if (!NoteOptions) return;
    const bool showNotes = chkShowNotes->isChecked();
    // The notes are told only when the choice really changed, and before the new value is stored.
    if (showNotes != NoteOptions->GeneralShowNotesOnDesk())
        BroadcastToNotes(showNotes ? WM_NOTE_SHOW : WM_NOTE_HIDE);
    NoteOptions->Set_GeneralShowNotesOnDesk(showNotes);
    NoteOptions->Set_configInsertDateAuto(chkInsertTimeAuto->isChecked());
    // With no button checked the stored format is kept, so a hand-written one survives Save.
    for (int i = 0; i < DateFormats().size(); ++i) {
        if (FormatButton(i)->isChecked()) {
            NoteOptions->Set_configInsertDateFormat(DateFormats()[i]);
            break;
        }
    }
    // Another copy's entry is replaced only to switch this one on, and left
    // alone otherwise.
    const bool ours = IsThisProgram(Platform::AutoStartProgram(AutoStartName()));
    if (!ours && chkAutoStart->isChecked()) {
        QString error;
        if (!Platform::SetAutoStart(AutoStartName(), FProgramPath, true, &error)) {
            MsgBox::Error(
                this,
                FormatLangText(LanguageObject ? LanguageObject->MenuautoStartFailed() : QString(),
                               error));
            // Returns before config.ini is written and before accept(), so the dialog stays open;
            // the options set above stay in memory.
            return;
        }
    } else if (ours && !chkAutoStart->isChecked()) {
        // Switching off ignores any failure and shows no message.
        Platform::SetAutoStart(AutoStartName(), FProgramPath, false);
    }
    QString error;
    // With no DataPath the file write is skipped without a message.
    if (!DataPath.isEmpty() &&
        !NoteOptions->SaveToFile(DataPath + QStringLiteral("config.ini"), &error)) {
        // The choices hold until the program ends.
        MsgBox::Error(
            this,
            FormatLangText(LanguageObject ? LanguageObject->ErrorssettingsSaveFailed() : QString(),
                           error));
    }
    // The dialog closes even when writing the file failed.
    accept();
}

QString TFmOptions::GreenVersionUrl() {
    // Uses the default site when no options are loaded; the page address is the site address
    // followed by /greenversion.php.
    const QString site =
        NoteOptions ? NoteOptions->Service().NoteSiteUrl() : TServiceSettings::DefaultNoteSiteUrl();
    return site + QStringLiteral("/greenversion.php");
}

void TFmOptions::btnCreateGreenVersionClick() {
    Platform::ShellOpen(GreenVersionUrl());
}
