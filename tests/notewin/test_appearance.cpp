/*
 * Tests the transparency, text colour and font dialogs of a note window. Each test opens stored
 * notes through TNoteFixture, then uses Answer to install a handler that runs in place of the next
 * dialog, checks and drives its controls and returns its result. Only then is the note's action
 * called. Afterwards the test checks what the windows show, what the store holds and which uploads
 * the fake controller recorded. Previews change only what is shown, Cancel and the close box
 * restore it, and OK stores and uploads the change for every note addressed.
 */
#include "common/testmain.h"

#include "common/storeread.h"
#include "notefixture.h"

#include "core/broadcast.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "notewin/fmsetcolor.h"
#include "notewin/fmsetfont.h"
#include "notewin/fmsettransvalue.h"
#include "notewin/transrichedit.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTextBlock>

namespace {

// Runs the next dialog of type D with `steps` instead of showing it.
template <typename D> void Answer(std::function<void(D*)> steps) {
    // The handler replaces the dialog's modal run. qobject_cast turns a dialog of another type
    // into a fatal stop, so steps never drive the wrong controls.
    MsgBox::SetNextDialogHandler([steps](QDialog* d) {
        auto* dlg = qobject_cast<D*>(d);
        if (!dlg) qFatal("another dialog than expected");
        // Shown before steps run, so anything the dialog sets up when shown, such as the colour
        // marker, is in place.
        dlg->show();
        steps(dlg);
        // Whatever OK, Cancel or the close box left as the result is returned as the run's result.
        const int result = dlg->result();
        dlg->hide();
        return result;
    });
}

// How a dialog is left.
enum TEnd { endOK, endCancel, endCloseBox };

// Exactly one branch runs. endCloseBox closes the window as its title bar button would, without
// pressing either button.
void Finish(QDialog* d, QPushButton* ok, QPushButton* cancel, TEnd end) {
    if (end == endOK) ok->click();
    if (end == endCancel) cancel->click();
    if (end == endCloseBox) d->close();
}

// Returns the first installed family other than besides that does not start with @, or an empty
// string when there is none. The font tests therefore need one or two families on the machine.
QString AvailableFamily(const QString& besides) {
    for (const QString& f : QFontDatabase::families())
        if (f != besides && !f.startsWith('@')) return f;
    return QString();
}

} // namespace

class TestAppearance : public QObject {
    Q_OBJECT
    std::unique_ptr<TNoteFixture> F;

    // Opens a 250 x 150 note at x, 100 with the given alpha shown, then marks its row committed,
    // so a later commited of 0 shows the row changed since.
    TFmNote* Note(const QString& id, int x, int alpha) {
        TFmNote* n = F->Open(id, QRect(x, 100, 250, 150));
        n->SetAlphaBlend(true, alpha);
        F->Store.MarkCommitted({id});
        return n;
    }
    // Reads what the store holds, which can differ from what the window shows.
    int StoredTrans(const QString& id) { return PimoTest::ReadRow(F->Store, id)->form_trans; }

private slots:
    void init() { F = std::make_unique<TNoteFixture>(); }
    void cleanup() { F.reset(); }

    void sliderPositionsAndAlpha_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("alpha");
        // Each alpha is position * 255 / 100 rounded down: 30 gives 76.5 and so 76, 62 gives 158.1
        // and so 158.
        QTest::newRow("20 is the least") << 20 << 51;
        QTest::newRow("30 from 76.5") << 30 << 76;
        QTest::newRow("50 from 127.5") << 50 << 127;
        QTest::newRow("62") << 62 << 158;
        QTest::newRow("100") << 100 << 255;
    }
    void sliderPositionsAndAlpha() {
        QFETCH(int, position);
        QFETCH(int, alpha);
        QCOMPARE(TFmSetTransValue::AlphaOf(position), alpha);
    }

    void transparency_data() {
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("end");
        QTest::newRow("one note, OK") << false << int(endOK);
        QTest::newRow("one note, Cancel") << false << int(endCancel);
        QTest::newRow("one note, close box") << false << int(endCloseBox);
        QTest::newRow("all notes, OK") << true << int(endOK);
        QTest::newRow("all notes, Cancel") << true << int(endCancel);
    }
    // Every row of transparency_data runs this with a fresh fixture, so the uploads and stored
    // values start clean.
    void transparency() {
        QFETCH(bool, all);
        QFETCH(int, end);
        // Both notes store 200 but show 160 and 100, so a restore can be told apart from a reload
        // of the row.
        TFmNote* a = Note("A", 100, 160);
        TFmNote* b = Note("B", 500, 100);
        Answer<TFmSetTransValue>([&](TFmSetTransValue* d) {
            QCOMPARE(d->parentWidget(), a);
            QCOMPARE(d->windowTitle(), QString("Transparency"));
            QCOMPARE(d->ApplyToAllBox()->text(), QString("Apply to all notes"));
            // Opening shows where the note is and previews nothing.
            QCOMPARE(d->TrackBar()->value(), 62);
            QCOMPARE(a->AlphaBlendValue(), 160);
            // Ticked before the slider moves, so when all is set the preview reaches B as well.
            d->ApplyToAllBox()->setChecked(all);
            d->TrackBar()->setValue(20);
            QCOMPARE(a->AlphaBlendValue(), 51);
            QCOMPARE(b->AlphaBlendValue(), all ? 51 : 100);
            QCOMPARE(StoredTrans("A"), 200); // a preview is not stored
            // Left at 100 before the dialog ends, so OK stores 255.
            d->TrackBar()->setValue(100);
            Finish(d, d->OKButton(), d->CancelButton(), TEnd(end));
        });
        a->actSetTransValueExecute();
        const bool ok = end == endOK;
        // Cancel and the close box put every note addressed back to its own value.
        QCOMPARE(a->AlphaBlendValue(), ok ? 255 : 160);
        QCOMPARE(b->AlphaBlendValue(), ok && all ? 255 : 100);
        QCOMPARE(StoredTrans("A"), ok ? 255 : 200);
        QCOMPARE(StoredTrans("B"), ok && all ? 255 : 200);
        // StoredTransValue is the value the note goes back to; it follows the stored value only
        // after OK.
        QCOMPARE(a->StoredTransValue(), ok ? 255 : 160);
        QStringList uploaded;
        // Each recorded upload carries only the transparency field and asks for no announce.
        for (const auto& u : F->Controller.Uploads) {
            QCOMPARE(u.Fields, TUploadFields{utTransparency});
            QVERIFY(!u.Announce);
            uploaded << u.Id;
        }
        // Sorted so the check does not depend on the order in which the notes were uploaded.
        uploaded.sort();
        QCOMPARE(uploaded, ok ? (all ? QStringList{"A", "B"} : QStringList{"A"}) : QStringList{});
        // After OK, commited drops from the 1 set by MarkCommitted to 0.
        QCOMPARE(PimoTest::ReadRow(F->Store, "A")->commited, ok ? 0 : 1);
    }

    // "Apply to all notes" ticked only for Cancel: a note that previewed
    // nothing keeps what it shows, even a value it got after it was shown.
    void cancelLeavesNotesWithoutPreviewAlone() {
        TFmNote* a = Note("A", 100, 160);
        TFmNote* b = Note("B", 500, 100);
        b->SetAlphaBlend(true, 222); // as a reload from the service sets it
        b->SetEditorFontColor(0x445566);
        Answer<TFmSetTransValue>([](TFmSetTransValue* d) {
            // The slider moves while only A is addressed and the box is ticked afterwards, so B
            // never receives a preview.
            d->TrackBar()->setValue(30);
            d->ApplyToAllBox()->setChecked(true);
            d->CancelButton()->click();
        });
        a->actSetTransValueExecute();
        QCOMPARE(a->AlphaBlendValue(), 160);
        QCOMPARE(b->AlphaBlendValue(), 222);
        Answer<TFmSetColor>([](TFmSetColor* d) {
            // PaletteMouse picks the colour at 20,20, which previews it on A.
            d->PaletteMouse(QPoint(20, 20));
            d->ApplyToAllBox()->setChecked(true);
            d->CancelButton()->click();
        });
        a->actSetColorExecute();
        // A had no colour set, so Cancel puts it back to 0.
        QCOMPARE(a->EditorFontColor(), 0);
        QCOMPARE(b->EditorFontColor(), 0x445566);
    }

    void palettePicture() {
        const QImage& p = TFmSetColor::Palette();
        // The top row is white and the bottom row black. The middle row runs through the hues at
        // full strength, starting from red at the left.
        QCOMPARE(p.size(), QSize(256, 256));
        QCOMPARE(QColor(p.pixel(0, 0)), QColor(Qt::white));
        QCOMPARE(QColor(p.pixel(200, 0)), QColor(Qt::white));
        QCOMPARE(QColor(p.pixel(0, 255)), QColor(Qt::black));
        QCOMPARE(QColor(p.pixel(0, 128)), QColor(255, 0, 0));
        // Yellow a sixth across, cyan at half, blue two thirds across.
        QCOMPARE(QColor(p.pixel(256 / 6 + 1, 128)).hue(), 60);
        QCOMPARE(QColor(p.pixel(128, 128)), QColor(0, 255, 255));
        QCOMPARE(QColor(p.pixel(2 * 256 / 3 + 1, 128)).hue(), 240);
        // Lighter above the middle row, darker below.
        QVERIFY(QColor(p.pixel(128, 64)).lightness() > QColor(p.pixel(128, 128)).lightness());
        QVERIFY(QColor(p.pixel(128, 192)).lightness() < QColor(p.pixel(128, 128)).lightness());
    }

    void markerOnOpening_data() {
        QTest::addColumn<int>("color"); // a stored colour value
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QPoint>("at");
        // The row names show that a stored value keeps red in its lowest byte. Red sits only at
        // the left end of the middle row. White and black fill whole rows, and their rows expect
        // the marker in the rightmost column. Grey is not in the palette, so no marker is drawn.
        QTest::newRow("red: one place") << 0x0000FF << true << QPoint(0, 128);
        QTest::newRow("white: the rightmost column's top") << 0xFFFFFF << true << QPoint(255, 0);
        QTest::newRow("black: the rightmost column's bottom")
            << 0x000000 << true << QPoint(255, 255);
        QTest::newRow("not in the palette") << 0x808080 << false << QPoint();
    }
    void markerOnOpening() {
        QFETCH(int, color);
        QFETCH(bool, shown);
        QFETCH(QPoint, at);
        // A dialog without a note. Calling show is what places the marker.
        TFmSetColor dlg;
        dlg.SetColor(color);
        dlg.show();
        QCOMPARE(dlg.MarkerShown(), shown);
        if (shown) QCOMPARE(dlg.MarkerPos(), at);
    }

    void textColour_data() {
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("end");
        QTest::newRow("one note, OK") << false << int(endOK);
        QTest::newRow("one note, Cancel") << false << int(endCancel);
        QTest::newRow("one note, close box") << false << int(endCloseBox);
        QTest::newRow("all notes, OK") << true << int(endOK);
        QTest::newRow("all notes, Cancel") << true << int(endCancel);
    }
    void textColour() {
        QFETCH(bool, all);
        QFETCH(int, end);
        TFmNote* a = Note("A", 100, 200);
        TFmNote* b = Note("B", 500, 200);
        a->SetEditorFontColor(0x112233);
        b->SetEditorFontColor(0x445566);
        // The colour under 40,100, converted to the stored form, is where the drag below must end.
        const TColor picked = FromQColor(QColor(TFmSetColor::Palette().pixel(40, 100)));
        Answer<TFmSetColor>([&](TFmSetColor* d) {
            QCOMPARE(d->parentWidget(), a);
            QCOMPARE(d->windowTitle(), QString("Text Color"));
            d->ApplyToAllBox()->setChecked(all);
            // Pressing at 10,10 and moving to 40,100 picks all along the drag, and the last point
            // wins.
            QTest::mousePress(d->PaletteWidget(), Qt::LeftButton, {}, QPoint(10, 10));
            QTest::mouseMove(d->PaletteWidget(), QPoint(40, 100));
            QCOMPARE(a->EditorFontColor(), int(picked));
            QCOMPARE(b->EditorFontColor(), all ? int(picked) : 0x445566);
            QCOMPARE(d->MarkerPos(), QPoint(40, 100));
            // Beyond the palette's right or bottom border nothing is picked.
            for (QPoint outside : {QPoint(256, 100), QPoint(40, 300), QPoint(0, 100)}) {
                d->PaletteMouse(outside);
                QCOMPARE(a->EditorFontColor(), int(picked));
            }
            // Released where the drag ended, so the release picks the same colour again.
            QTest::mouseRelease(d->PaletteWidget(), Qt::LeftButton, {}, QPoint(40, 100));
            Finish(d, d->OKButton(), d->CancelButton(), TEnd(end));
        });
        a->actSetColorExecute();
        const bool ok = end == endOK;
        QCOMPARE(a->EditorFontColor(), ok ? int(picked) : 0x112233);
        QCOMPARE(b->EditorFontColor(), ok && all ? int(picked) : 0x445566);
        // The text already written shows the colour, not only new text.
        QTextCursor c(a->mmoNote->document());
        // Position 1 lies after the first character, and charFormat reports that character's
        // format.
        c.setPosition(1);
        QCOMPARE(c.charFormat().foreground().color(), ToQColor(a->EditorFontColor()));
        // The rows hold 0 unless OK was pressed, because SetEditorFontColor changed only the
        // windows.
        QCOMPARE(PimoTest::ReadRow(F->Store, "A")->fontcolor, ok ? int(picked) : 0);
        QCOMPARE(PimoTest::ReadRow(F->Store, "B")->fontcolor, ok && all ? int(picked) : 0);
        QCOMPARE(F->Controller.Uploads.size(), ok ? (all ? 2 : 1) : 0);
        for (const auto& u : F->Controller.Uploads) {
            QCOMPARE(u.Fields, TUploadFields{utFontColor});
            QVERIFY(!u.Announce);
        }
        // The dialog remembers the last picked colour after it closes, in each row, including
        // Cancel and the close box.
        QCOMPARE(TFmSetColor::PickedColor(), int(picked));
    }

    void colourOKWithoutPickingCommitsTheCurrentColour() {
        TFmNote* a = Note("A", 100, 200);
        a->SetEditorFontColor(0x0000FF);
        // OK without any pick still stores and uploads the colour the note already shows.
        Answer<TFmSetColor>([](TFmSetColor* d) { d->OKButton()->click(); });
        a->actSetColorExecute();
        QCOMPARE(a->EditorFontColor(), 0x0000FF);
        QCOMPARE(PimoTest::ReadRow(F->Store, "A")->fontcolor, 0x0000FF);
        QCOMPARE(F->Controller.Uploads.size(), 1);
    }

    void fontDialogOpensOnTheNotesFont() {
        TFmNote* a = Note("A", 100, 200);
        // The family comes from the machine, so the test does not rely on any one font being
        // installed.
        const QString family = AvailableFamily(QString());
        a->SetEditorFont(family, 12, 0, true);
        Answer<TFmSetFont>([&](TFmSetFont* d) {
            QCOMPARE(d->windowTitle(), QString("Font"));
            QCOMPARE(d->PreviewPanel()->text(), QString("Preview"));
            QCOMPARE(d->FontNames()->currentItem()->text(), family);
            QCOMPARE(d->FontSizes()->currentItem()->text(), QString("12"));
            QVERIFY(d->BoldBox()->isChecked());
            QCOMPARE(d->PreviewPanel()->font().pointSize(), 12);
            QVERIFY(d->PreviewPanel()->font().bold());
            QStringList sizes;
            for (int i = 0; i < d->FontSizes()->count(); ++i)
                sizes << d->FontSizes()->item(i)->text();
            // The size list runs from 8 to 20 in 13 entries.
            QCOMPARE(sizes.first(), QString("8"));
            QCOMPARE(sizes.last(), QString("20"));
            QCOMPARE(sizes.size(), 13);
            // Names starting with @ are left out, the same rule AvailableFamily follows.
            for (int i = 0; i < d->FontNames()->count(); ++i)
                QVERIFY(!d->FontNames()->item(i)->text().startsWith('@'));
            // The preview follows every click.
            d->FontSizes()->setCurrentRow(sizes.indexOf("18"));
            d->BoldBox()->setChecked(false);
            QCOMPARE(d->PreviewPanel()->font().pointSize(), 18);
            QVERIFY(!d->PreviewPanel()->font().bold());
            d->CancelButton()->click();
        });
        a->actSetFontExecute();
        QCOMPARE(a->EditorFontSize(), 12); // Cancel sends nothing
        QVERIFY(F->Controller.Uploads.isEmpty());

        // A size the list does not hold selects none; OK keeps the note's size.
        a->SetEditorFont(family, 22, 0, false);
        Answer<TFmSetFont>([](TFmSetFont* d) {
            QVERIFY(!d->FontSizes()->currentItem() || !d->FontSizes()->currentItem()->isSelected());
            d->OKButton()->click();
        });
        a->actSetFontExecute();
        QCOMPARE(a->EditorFontSize(), 22);
        QCOMPARE(PimoTest::ReadRow(F->Store, "A")->fontsize, 22);
    }

    void font_data() {
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("chooseName");
        QTest::newRow("one note") << false << true;
        QTest::newRow("all notes") << true << true;
        QTest::newRow("all notes, no name chosen") << true << false;
    }
    void font() {
        QFETCH(bool, all);
        QFETCH(bool, chooseName);
        const QString first = AvailableFamily(QString());
        const QString second = AvailableFamily(first);
        TFmNote* a = Note("A", 100, 200);
        TFmNote* b = Note("B", 500, 200);
        a->SetEditorFont(first, 9, 0, false);
        b->SetEditorFont(first, 10, 0, false);
        // Auto height is switched on while the note uses size 9, so oneLine is the height of one
        // line at that size.
        a->SetIsAutoHeight(1);
        const int oneLine = a->height();
        Answer<TFmSetFont>([&](TFmSetFont* d) {
            d->ApplyToAllBox()->setChecked(all);
            // Clearing the selection leaves no name chosen, so OK keeps the note's family.
            if (chooseName)
                d->FontNames()->setCurrentItem(
                    d->FontNames()->findItems(second, Qt::MatchExactly)[0]);
            else
                d->FontNames()->clearSelection();
            d->FontSizes()->setCurrentItem(d->FontSizes()->findItems("20", Qt::MatchExactly)[0]);
            d->BoldBox()->setChecked(true);
            d->OKButton()->click();
        });
        a->actSetFontExecute();
        const QString expectedName = chooseName ? second : first;
        for (TFmNote* n : {a, b}) {
            // A is always addressed; B only when all is set.
            const bool changed = n == a || all;
            const TNoteRow row = *PimoTest::ReadRow(F->Store, n->NoteId);
            QCOMPARE(n->EditorFontName(), changed ? expectedName : first);
            QCOMPARE(n->EditorFontSize(), changed ? 20 : 10);
            QCOMPARE(n->EditorFontBold(), changed);
            // Unchanged rows keep DejaVu Sans at size 9 from when the note was opened, because
            // SetEditorFont changed only the window.
            QCOMPARE(row.fontname, changed ? expectedName : QString("DejaVu Sans"));
            QCOMPARE(row.fontsize, changed ? 20 : 9);
            QCOMPARE(row.fontbold, changed ? 1 : 0);
            QCOMPARE(row.commited, changed ? 0 : 1);
        }
        QCOMPARE(F->Controller.Uploads.size(), all ? 2 : 1);
        for (const auto& u : F->Controller.Uploads) {
            // One upload per changed note, carrying exactly the name, size and bold fields.
            QCOMPARE(u.Fields, (TUploadFields{utFontName, utFontSize, utFontBold}));
            QVERIFY(!u.Announce);
        }
        // The exact line pitch follows the new font, and auto height with it.
        const int pitch = a->mmoNote->TextHeight() + a->mmoNote->LineSpace();
        QVERIFY(a->height() > oneLine);
        // With auto height the window is one line pitch plus 25 pixels high.
        QCOMPARE(a->height(), pitch + 25);
        // The first block's line height is set to the same pitch, so the text and the window
        // height agree.
        QCOMPARE(a->mmoNote->document()->firstBlock().blockFormat().lineHeight(), qreal(pitch));
    }

    void previewsChangeNothing() {
        TFmNote* a = Note("A", 100, 160);
        // In preview mode, preview messages for transparency and text colour change neither what
        // is shown nor what is stored.
        a->SetIsPreviewMode(true);
        SendNoteMessage(a, WM_NOTE_TRANSPARENCY, APPEARANCE_PREVIEW, 60);
        SendNoteMessage(a, WM_NOTE_FONTCOLOR, APPEARANCE_PREVIEW, 0xFF);
        QCOMPARE(a->AlphaBlendValue(), 160);
        QCOMPARE(a->EditorFontColor(), 0);
        // Unknown modes do nothing either.
        a->SetIsPreviewMode(false);
        // 7 is neither preview nor any other mode these notes act on, so both values stay as they
        // were.
        SendNoteMessage(a, WM_NOTE_TRANSPARENCY, 7, 60);
        SendNoteMessage(a, WM_NOTE_FONTCOLOR, 7, 0xFF);
        QCOMPARE(a->AlphaBlendValue(), 160);
        QCOMPARE(a->EditorFontColor(), 0);
    }
};

PIMO_TEST_MAIN(TestAppearance)
#include "test_appearance.moc"
