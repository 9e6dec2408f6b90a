// Takes the pictures of a note's menu, the three appearance dialogs and the
// Options dialog from the running program's own windows (scripts/menu-
// screenshots.sh starts it on a virtual screen with a window manager).
//
// Usage: pimo_menushots <output folder> <suffix>
// The note whose text starts with the line "SHOW" in the store is the one
// whose menu and dialogs are shown (that line is removed first).

#include "app/fmmain.h"
#include "core/broadcast.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/notestore.h"
#include "notewin/fmnote.h"
#include "notewin/fmsetcolor.h"
#include "notewin/fmsetfont.h"
#include "notewin/fmsettransvalue.h"
#include "notewin/transrichedit.h"
#include "pimoresources.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

QString gOut;
QString gSuffix;
bool gFailed = false;

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Save(const QString& name, QRect area) {
    area = area.intersected(QGuiApplication::primaryScreen()->geometry());
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
    const QString file = QDir(gOut).filePath(name + "-" + gSuffix + ".png");
    if (shot.isNull() || !shot.save(file)) {
        fprintf(stderr, "menushots: could not save %s\n", qPrintable(file));
        gFailed = true;
        return;
    }
    printf("menushots: saved %s\n", qPrintable(file));
}

// Runs `command` (which shows a modal dialog) and, once the dialog is up,
// `shoot` with it; the dialog is then cancelled.
void WithDialog(const std::function<void()>& command, const std::function<void(QDialog*)>& shoot) {
    QTimer::singleShot(600, [shoot] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg) {
            fprintf(stderr, "menushots: no dialog came up\n");
            gFailed = true;
            return;
        }
        shoot(dlg);
        dlg->reject();
    });
    command();
}

QRect Around(std::initializer_list<QRect> rects, int margin = 28) {
    QRect all;
    for (const QRect& r : rects)
        all = all.united(r);
    return all.adjusted(-margin, -margin, margin, margin);
}

void Run(TFmMain* main) {
    Wait(1500);
    TFmNote* note = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* n = qobject_cast<TFmNote*>(w);
        if (n && n->NoteText().startsWith(QLatin1String("SHOW\n"))) note = n;
    }
    if (!note) {
        fprintf(stderr, "menushots: the note to show is missing\n");
        gFailed = true;
        return;
    }
    note->SetNoteText(note->NoteText().mid(5));
    note->raise();
    Wait(400);

    // The menu, as a right click on the note opens it, with the colours open.
    const QPoint click = note->mapToGlobal(QPoint(note->width() - 70, 46));
    QContextMenuEvent right(QContextMenuEvent::Mouse, note->mapFromGlobal(click), click);
    QCoreApplication::sendEvent(note, &right);
    Wait(400);
    QMenu* menu = note->PopupMenu();
    menu->setActiveAction(note->BgColorMenu()->menuAction());
    QKeyEvent openSub(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &openSub);
    Wait(700);
    Save("menu",
         Around({note->frameGeometry(), menu->geometry(), note->BgColorMenu()->geometry()}));
    menu->hide();
    Wait(300);

    WithDialog([note] { note->actSetTransValueExecute(); },
               [note](QDialog* d) {
                   static_cast<TFmSetTransValue*>(d)->TrackBar()->setValue(62);
                   Wait(600);
                   Save("transparency", Around({note->frameGeometry(), d->frameGeometry()}));
               });
    Wait(300);
    WithDialog([note] { note->actSetColorExecute(); },
               [note](QDialog* d) {
                   static_cast<TFmSetColor*>(d)->PaletteMouse(QPoint(166, 168));
                   Wait(600);
                   Save("textcolor", Around({note->frameGeometry(), d->frameGeometry()}));
               });
    Wait(300);
    WithDialog([note] { note->actSetFontExecute(); },
               [](QDialog* d) {
                   auto* font = static_cast<TFmSetFont*>(d);
                   const auto serif =
                       font->FontNames()->findItems("DejaVu Serif", Qt::MatchExactly);
                   if (!serif.isEmpty()) font->FontNames()->setCurrentItem(serif.first());
                   font->FontSizes()->setCurrentItem(
                       font->FontSizes()->findItems("14", Qt::MatchExactly).value(0));
                   font->BoldBox()->setChecked(true);
                   Wait(600);
                   Save("font", Around({d->frameGeometry()}));
               });
    Wait(300);
    // The Options dialog alone.
    BroadcastToNotes(WM_NOTE_HIDE);
    WithDialog([main] { main->actOptions->trigger(); },
               [](QDialog* d) {
                   Wait(400);
                   Save("options", Around({d->frameGeometry()}));
                   d->findChild<QTabWidget*>()->setCurrentIndex(1);
                   Wait(600);
                   Save("options-dates", Around({d->frameGeometry()}));
               });

    // A note deleted on another computer counts down before it goes.
    BroadcastToNotes(WM_NOTE_SHOW);
    note->setGeometry(note->x(), note->y(), 230, 150);
    NoteStore->DeleteNote(note->NoteId);
    SendNoteMessage(note, WM_NOTE_CHECKDELETED);
    for (int i = 0; i < 3; ++i)
        note->tmrDelAlertTimer();
    Wait(800);
    Save("countdown", Around({note->frameGeometry()}));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InitPimoResources();
    if (argc < 3) {
        fprintf(stderr, "usage: pimo_menushots <output folder> <suffix>\n");
        return 2;
    }
    gOut = QString::fromLocal8Bit(argv[1]);
    gSuffix = QString::fromLocal8Bit(argv[2]);
    TFmMain mainForm;
    if (!mainForm.FormCreate()) return 1;
    QTimer::singleShot(0, [&mainForm] {
        Run(&mainForm);
        QCoreApplication::exit(gFailed ? 1 : 0);
    });
    return app.exec();
}
