/*
 * Tests the options dialog TFmOptions against a TNoteFixture and a test XDG config folder: its
 * pages and texts, how its autostart box reads and writes the desktop start entry, how stored date
 * formats map to its four format buttons, and how the show-notes choice acts on open notes. Every
 * dialog gets kThis as its own program path, so the dialog decides whether a start entry is its
 * own by comparing it with that path. init clears any start entry and sets known options before
 * each test. cleanup drops the fixture and hands Clock::SetNow an empty QDateTime.
 */
#include "common/testmain.h"

#include "app/fmoptions.h"
#include "core/clock.h"
#include "notewin/notefixture.h"
#include "platform/platform.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// Program path given to every dialog; the autostart rows show that an entry matching it in any
// letter case, quoted or not, counts as this program's.
const QString kThis = "/opt/Pimo/orvalet";

// Relies on XDG_CONFIG_HOME from the test environment; the save tests show
// Platform::AutoStartProgram reads this same file.
QString EntryPath() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/pimo-note.desktop";
}

// A start entry as another program (or a user) may have written it.
void WriteEntry(const QString& execLine, const QString& extra = QString()) {
    QDir().mkpath(QFileInfo(EntryPath()).absolutePath());
    QFile f(EntryPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // extra goes after the Exec line, so keys such as Hidden=true land in the same [Desktop Entry]
    // group.
    f.write(("[Desktop Entry]\nType=Application\nName=Pimo Note\nExec=" + execLine + "\n" + extra)
                .toUtf8());
}

QByteArray EntryBytes() {
    QFile f(EntryPath());
    // A missing file gives empty bytes, so a comparison of "before" and "after" also holds when no
    // entry exists.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestFmOptions : public QObject {
    Q_OBJECT
    std::unique_ptr<TNoteFixture> F;

    QString ConfigIni() const { return F->Dir.filePath("config.ini"); }
    // Loads config.ini into a fresh options object, showing what reached disk rather than what
    // F->Options holds in memory.
    std::unique_ptr<TNoteOptions> Saved() const {
        auto o = std::make_unique<TNoteOptions>();
        o->LoadFromFile(ConfigIni());
        return o;
    }

private slots:
    void init() {
        F = std::make_unique<TNoteFixture>();
        // Clears entries left by earlier rows; the next line removes the plain file that
        // autoStartFailureKeepsTheDialogOpen puts where this folder belongs, which
        // removeRecursively does not delete.
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart").removeRecursively();
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart");
        F->Options.Set_GeneralShowNotesOnDesk(true);
        // "mm.dd" is the format of button 0, which pagesAndTexts expects checked.
        F->Options.Set_configInsertDateFormat("mm.dd");
    }
    void cleanup() {
        F.reset();
        Clock::SetNow(QDateTime());
    }

    void pagesAndTexts() {
        // With 2024-12-14 09:30 fixed, the four formats render as the examples below, e.g.
        // "yyyy.mm.dd hh:mm" gives "2024.12.14 09:30".
        Clock::SetNow(QDateTime(QDate(2024, 12, 14), QTime(9, 30)));
        TFmOptions dlg(nullptr, kThis);
        QCOMPARE(dlg.windowTitle(), QString("Options"));
        QCOMPARE(dlg.Pages()->count(), 3);
        QCOMPARE(dlg.Pages()->currentIndex(), 0);
        QCOMPARE(dlg.Pages()->tabText(0), QString("General"));
        QCOMPARE(dlg.Pages()->tabText(1), QString::fromUtf8("便签编辑")); // in every language
        QCOMPARE(dlg.Pages()->tabText(2), QString("Portable Version"));
        QCOMPARE(dlg.AutoStartBox()->text(), QString("Run program when system start"));
        QCOMPARE(dlg.GreenVersionButton()->text(), QString("Create Now..."));
        QCOMPARE(dlg.SaveButton()->text(), QString("Save"));
        // Each format shows the moment the dialog opened.
        const QStringList examples = {"12.14", "2024.12.14", "12.14 09:30", "2024.12.14 09:30"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(dlg.FormatButton(i)->text(), examples[i]);
        QVERIFY(dlg.FormatButton(0)->isChecked());
        QCOMPARE(TFmOptions::GreenVersionUrl(),
                 F->Options.Service().NoteSiteUrl() + "/greenversion.php");
    }

    // Hidden=true leaves an entry on disk yet unchecks the box, and arguments after the path do
    // not stop a match.
    void autoStartEntry_data() {
        QTest::addColumn<QString>("exec"); // empty: no entry
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("checked");
        QTest::newRow("none") << ""
                              << "" << false;
        QTest::newRow("this program") << "\"/opt/Pimo/orvalet\""
                                      << "" << true;
        QTest::newRow("unquoted") << "/opt/Pimo/orvalet"
                                  << "" << true;
        QTest::newRow("letter case differs") << "\"/OPT/pimo/Orvalet\""
                                             << "" << true;
        QTest::newRow("another copy") << "\"/home/me/Pimo/orvalet\""
                                      << "" << false;
        QTest::newRow("switched off") << "\"/opt/Pimo/orvalet\""
                                      << "Hidden=true\n"
                                      << false;
        QTest::newRow("with arguments") << "/opt/Pimo/orvalet --quiet"
                                        << "" << true;
    }
    void autoStartEntry() {
        QFETCH(QString, exec);
        QFETCH(QString, extra);
        QFETCH(bool, checked);
        // An empty exec leaves the autostart folder empty, as init left it.
        if (!exec.isEmpty()) WriteEntry(exec, extra);
        TFmOptions dlg(nullptr, kThis);
        QCOMPARE(dlg.AutoStartBox()->isChecked(), checked);
    }

    void savingTheAutoStartEntry_data() {
        QTest::addColumn<QString>("exec"); // empty: no entry
        QTest::addColumn<bool>("check");
        QTest::addColumn<QString>("after"); // empty: no entry
        QTest::addColumn<bool>("untouched");
        // "after" is the unquoted path Platform::AutoStartProgram returns; "untouched" means the
        // entry's bytes must not change: a foreign entry is kept when unchecked, an own entry in
        // other case is kept when checked, while an own entry unchecked is deleted.
        QTest::newRow("none, checked") << "" << true << kThis << false;
        QTest::newRow("none, unchecked") << "" << false << "" << true;
        QTest::newRow("another copy, checked")
            << "\"/home/me/Pimo/orvalet\"" << true << kThis << false;
        QTest::newRow("another copy, unchecked")
            << "\"/home/me/Pimo/orvalet\"" << false << "/home/me/Pimo/orvalet" << true;
        QTest::newRow("ours, unchecked") << "\"/opt/Pimo/orvalet\"" << false << "" << false;
        QTest::newRow("ours in other case, checked")
            << "\"/OPT/pimo/orvalet\"" << true << "/OPT/pimo/orvalet" << true;
    }
    void savingTheAutoStartEntry() {
        QFETCH(QString, exec);
        QFETCH(bool, check);
        QFETCH(QString, after);
        QFETCH(bool, untouched);
        if (!exec.isEmpty()) WriteEntry(exec);
        const QByteArray before = EntryBytes();
        TFmOptions dlg(nullptr, kThis);
        dlg.AutoStartBox()->setChecked(check);
        dlg.btnSaveClick();
        // A successful save accepts the dialog.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(Platform::AutoStartProgram("Pimo Note"), after);
        QCOMPARE(QFile::exists(EntryPath()), !after.isEmpty());
        if (untouched) QCOMPARE(EntryBytes(), before);
        TFmOptions again(nullptr, kThis);
        // A reopened dialog shows the box checked only if it was checked and an entry remains;
        // "another copy, unchecked" keeps a foreign entry, so the box stays unchecked.
        QCOMPARE(again.AutoStartBox()->isChecked(), check && !after.isEmpty());
    }

    // The program's path goes into the entry so that the session starts
    // exactly that file, whatever characters it holds.
    void entryKeepsAnyPath_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("blanks") << "/home/me/My Programs/orvalet";
        QTest::newRow("shell characters") << "/tmp/a\"b`c$d\\e/orvalet";
        QTest::newRow("percent") << "/tmp/100%u/orvalet";
        QTest::newRow("line break") << "/tmp/a\nExec=/bin/evil/orvalet";
    }
    void entryKeepsAnyPath() {
        QFETCH(QString, path);
        // Calls the platform layer directly, without a dialog, to check how the path is written.
        QVERIFY(Platform::SetAutoStart("Pimo Note", path, true));
        QCOMPARE(Platform::AutoStartProgram("Pimo Note"), path);
        const QString text = QString::fromUtf8(EntryBytes());
        // A line break inside the path must not start a second Exec key.
        QCOMPARE(text.count("\nExec="), 1);
        // A "%" is no field code: it is doubled.
        if (path.contains('%')) QVERIFY(text.contains("100%%u"));
    }

    void autoStartFailureKeepsTheDialogOpen() {
        // A file where the entries' folder should be: nothing can be written.
        QFile blocker(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // With config.ini gone, its absence at the end shows the failed save wrote nothing.
        QFile::remove(ConfigIni());
        TFmOptions dlg(nullptr, kThis);
        dlg.AutoStartBox()->setChecked(true);
        dlg.InsertTimeBox()->setChecked(true);
        // One queued answer for the error box; zero pending afterwards shows the box was shown and
        // answered.
        MsgBox::SetNextAnswer(QMessageBox::Ok);
        dlg.btnSaveClick();
        // The error text must carry a reason after the fixed prefix, not only the prefix.
        QCOMPARE(MsgBox::PendingAnswers(), 0);
        QCOMPARE(MsgBox::LastTitle(), QString("Error"));
        const QString prefix = "Pimo Note could not set itself to start when you log in. Reason: ";
        QVERIFY(MsgBox::LastText().startsWith(prefix));
        QVERIFY(MsgBox::LastText().size() > prefix.size()); // and why
        QCOMPARE(dlg.result(), 0);                          // still open
        // The other choices hold in memory, but nothing was saved.
        QVERIFY(F->Options.configInsertDateAuto());
        QVERIFY(!QFile::exists(ConfigIni()));
    }

    void dateFormats_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("checked"); // -1: none
        QTest::addColumn<int>("choose");  // -1: none
        QTest::addColumn<QString>("saved");
        // "checked" -1 means the stored format matches no button, as for hand-written formats or
        // "MM.DD", whose case differs from "mm.dd"; with no button chosen, the stored text is
        // saved as it was.
        QTest::newRow("long date and time") << "yyyy.mm.dd hh:mm" << 3 << -1 << "yyyy.mm.dd hh:mm";
        QTest::newRow("short date chosen") << "yyyy.mm.dd hh:mm" << 3 << 0 << "mm.dd";
        QTest::newRow("written by hand, kept") << "dd/mm/yyyy" << -1 << -1 << "dd/mm/yyyy";
        QTest::newRow("differs in case only") << "MM.DD" << -1 << -1 << "MM.DD";
        QTest::newRow("written by hand, replaced") << "dd/mm/yyyy" << -1 << 1 << "yyyy.mm.dd";
    }
    void dateFormats() {
        QFETCH(QString, stored);
        QFETCH(int, checked);
        QFETCH(int, choose);
        QFETCH(QString, saved);
        F->Options.Set_configInsertDateFormat(stored);
        TFmOptions dlg(nullptr, kThis);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(dlg.FormatButton(i)->isChecked(), i == checked);
        if (choose >= 0) dlg.FormatButton(choose)->setChecked(true);
        // This box sets configInsertDateAuto, checked on disk below.
        dlg.InsertTimeBox()->setChecked(true);
        dlg.btnSaveClick();
        QCOMPARE(F->Options.configInsertDateFormat(), saved);
        QCOMPARE(Saved()->configInsertDateFormat(), saved);
        QVERIFY(Saved()->configInsertDateAuto());
    }

    void showNotes_data() {
        QTest::addColumn<bool>("wasOn");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("visibleAfter");
        QTest::addColumn<bool>("changes"); // false: every note keeps its state
        QTest::newRow("on, untouched") << true << true << false << true << false;
        QTest::newRow("off, untouched") << false << false << false << false << false;
        QTest::newRow("switched off") << true << false << false << false << true;
        QTest::newRow("switched on") << false << true << false << true << true;
        QTest::newRow("switched off, Cancel") << true << false << true << true << false;
    }
    void showNotes() {
        QFETCH(bool, wasOn);
        QFETCH(bool, box);
        QFETCH(bool, cancel);
        QFETCH(bool, visibleAfter);
        QFETCH(bool, changes);
        F->Options.Set_GeneralShowNotesOnDesk(wasOn);
        // Two notes: one stays visible and one is hidden by hand before the dialog opens, so an
        // unchanged setting must leave each note's visibility as it was.
        TFmNote* shown = F->Open("A", QRect(100, 100, 220, 100));
        TFmNote* hidden = F->Open("B", QRect(400, 100, 220, 100));
        hidden->hide(); // for a reason of its own (a full-screen program)
        TFmOptions dlg(nullptr, kThis);
        QCOMPARE(dlg.ShowNotesBox()->isChecked(), wasOn);
        dlg.ShowNotesBox()->setChecked(box);
        // Cancel goes through the button's click, while Save calls the handler directly.
        if (cancel)
            dlg.CancelButton()->click();
        else
            dlg.btnSaveClick();
        if (changes) {
            QCOMPARE(shown->isVisible(), visibleAfter);
            QCOMPARE(hidden->isVisible(), visibleAfter);
        } else {
            // Neither shown nor hidden: each keeps its state.
            QVERIFY(shown->isVisible());
            QVERIFY(!hidden->isVisible());
        }
        // Cancel keeps the old value and writes no config.ini; a save stores the box's state and
        // writes the file.
        QCOMPARE(F->Options.GeneralShowNotesOnDesk(), cancel ? wasOn : box);
        QCOMPARE(QFile::exists(ConfigIni()), !cancel);
    }
};

PIMO_TEST_MAIN(TestFmOptions)
#include "test_fmoptions.moc"
