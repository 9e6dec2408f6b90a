// Moving, resizing and docking of a note window, its hover preview and the
// show-desktop watcher.

#include "fmnote.h"

#include "core/globals.h"
#include "core/noteoptions.h"
#include "core/notestore.h"
#include "core/screen.h"
#include "notewin/transrichedit.h"
#include "platform/platform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

namespace {

constexpr int kFrame = 8;
constexpr int kTabShort = 16;
constexpr int kTabLong = 60;
constexpr int kPreviewGap = 18;
constexpr int kRestoreMinWidth = 220;
constexpr QSize kMinSize(120, 40);

Qt::Edges EdgesOf(TFmNote::THitArea a) {
    switch (a) {
    case TFmNote::htLeft:
        return Qt::LeftEdge;
    case TFmNote::htRight:
        return Qt::RightEdge;
    case TFmNote::htTop:
        return Qt::TopEdge;
    case TFmNote::htBottom:
        return Qt::BottomEdge;
    case TFmNote::htTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case TFmNote::htTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case TFmNote::htBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case TFmNote::htBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

Qt::CursorShape CursorOf(TFmNote::THitArea a) {
    switch (a) {
    case TFmNote::htLeft:
    case TFmNote::htRight:
        return Qt::SizeHorCursor;
    case TFmNote::htTop:
    case TFmNote::htBottom:
        return Qt::SizeVerCursor;
    case TFmNote::htTopLeft:
    case TFmNote::htBottomRight:
        return Qt::SizeFDiagCursor;
    case TFmNote::htTopRight:
    case TFmNote::htBottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

int ScreenWidth() {
    return Screen::Bounds().width();
}

// While its top is above 0 and its bottom at or below the work area's bottom,
// a preview moves up a pixel at a time.
int WalkUp(int top, int height) {
    const int workHeight = Screen::WorkArea().height();
    if (top > 0 && top + height >= workHeight) top = qMax(0, workHeight - height - 1);
    return top;
}

} // namespace

TFmNote::THitArea TFmNote::HitTest(const QPoint& p) const {
    if (FIsHiddenMode) return htClient;
    const int w = width(), h = height();
    const bool top = p.y()<kFrame, bottom = p.y()> h - kFrame;
    if (p.x() > w - kFrame) return top ? htTopRight : bottom ? htBottomRight : htRight;
    if (p.x() < kFrame) return top ? htTopLeft : bottom ? htBottomLeft : htLeft;
    return top ? htTop : bottom ? htBottom : htClient;
}

void TFmNote::UpdateSizeLimits() {
    setMinimumSize(FIsHiddenMode ? QSize(0, 0) : kMinSize);
}

// ---- dragging

void TFmNote::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) return; // the note's menu
    if (FIsHiddenMode) {
        if (e->button() != Qt::LeftButton) return;
        FIsHiddenNoteChangedX = x();
        FIsHiddenNoteChangedY = y();
    }
    // Nothing moves yet: a press and release at one place is a click (a
    // touchpad tap sends both at once, before any move could begin).
    FDrag = TDrag::Pressed;
    FDragArea = FIsHiddenMode ? htClient : HitTest(e->position().toPoint());
    FDragStartGlobal = e->globalPosition().toPoint();
    FDragStartGeometry = geometry();
}

void TFmNote::StartDrag(THitArea area) {
    QWindow* w = windowHandle();
    // The window system runs the move or resize where it can; elsewhere
    // (no window manager, offscreen) the note follows the mouse itself.
    const bool system =
        w && QGuiApplication::platformName() != QLatin1String("offscreen") &&
        (area == htClient ? w->startSystemMove() : w->startSystemResize(EdgesOf(area)));
    if (system) {
        FDrag = TDrag::System;
        FSystemDragWatch.start();
    } else {
        FDrag = area == htClient ? TDrag::Move : TDrag::Resize;
    }
}

void TFmNote::mouseMoveEvent(QMouseEvent* e) {
    const QPoint delta = e->globalPosition().toPoint() - FDragStartGlobal;
    if (FDrag == TDrag::Pressed) {
        if (e->buttons() == Qt::NoButton) {
            FDrag = TDrag::None; // the release went elsewhere
        } else if (delta.manhattanLength() >= QApplication::startDragDistance()) {
            StartDrag(FDragArea);
            if (FDrag == TDrag::System) return;
        }
    }
    if (FDrag == TDrag::Move) {
        move(FDragStartGeometry.topLeft() + delta);
        return;
    }
    if (FDrag == TDrag::Resize) {
        QRect g = FDragStartGeometry;
        const Qt::Edges edges = EdgesOf(FDragArea);
        if (edges & Qt::LeftEdge)
            g.setLeft(qMin(g.left() + delta.x(), g.right() - kMinSize.width() + 1));
        if (edges & Qt::RightEdge) g.setRight(g.right() + delta.x());
        if (edges & Qt::TopEdge)
            g.setTop(qMin(g.top() + delta.y(), g.bottom() - kMinSize.height() + 1));
        if (edges & Qt::BottomEdge) g.setBottom(g.bottom() + delta.y());
        g.setSize(g.size().expandedTo(kMinSize));
        setGeometry(g);
        return;
    }
    if (FDrag == TDrag::None && !FIsHiddenMode)
        setCursor(CursorOf(HitTest(e->position().toPoint())));
}

void TFmNote::mouseReleaseEvent(QMouseEvent*) {
    if (FDrag == TDrag::Pressed) {
        // A click: on a tab it restores the note; elsewhere nothing moved.
        FDrag = TDrag::None;
        if (FIsHiddenMode) EndOfMove();
        return;
    }
    // Starting the window system's move may bring a release at once while
    // the button is still held: the move has not ended then.
    if (FDrag == TDrag::System && Platform::MouseButtonDown(false)) return;
    if (FDrag != TDrag::None) FinishDrag();
}

void TFmNote::WatchSystemDrag() {
    if (!Platform::MouseButtonDown(false)) FinishDrag();
}

void TFmNote::SyncPosition() {
    if (!isVisible() || !testAttribute(Qt::WA_WState_Created)) return;
    int x = 0, y = 0;
    if (Platform::WindowScreenPos(winId(), &x, &y) && QPoint(x, y) != pos()) move(x, y);
}

void TFmNote::FinishDrag() {
    FSystemDragWatch.stop();
    if (FDrag == TDrag::System) SyncPosition();
    const bool moved = FDragArea == htClient && FDrag != TDrag::None && FDrag != TDrag::Pressed;
    FDrag = TDrag::None;
    if (moved) EndOfMove();
}

QPoint TFmNote::ConstrainDocked(const QPoint& p) const {
    QPoint c = p;
    switch (FHiddenPos) {
    case 2:
        if (c.x() + kTabShort != ScreenWidth()) c.setX(ScreenWidth() - kTabShort);
        break;
    case 0:
        c.setX(0);
        break;
    case 1:
        c.setY(0);
        break;
    default:
        break;
    }
    return c;
}

void TFmNote::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    // A tab slides only along its edge.
    if (FIsHiddenMode && !FIsPreviewMode) {
        const QPoint c = ConstrainDocked(pos());
        if (c != pos()) move(c);
    }
}

// ---- docking

bool TFmNote::IfHideNoteWindow() {
    if (FIsPreviewMode) return false;
    const QRect r = geometry();
    const int sw = ScreenWidth();
    int edge;
    QRect tab;
    if (r.left() + r.width() >= sw) {
        edge = 2;
        tab = QRect(sw - kTabShort, r.top(), kTabShort, kTabLong);
    } else if (r.left() <= 0) {
        edge = 0;
        tab = QRect(0, r.top(), kTabShort, kTabLong);
    } else if (r.top() <= 0) {
        edge = 1;
        tab = QRect(r.left(), 0, kTabLong, kTabShort);
    } else {
        return false;
    }
    FHiddenPos = edge;
    FHiddenPosX = tab.left();
    FHiddenPosY = tab.top();
    FIsHiddenMode = true;
    UpdateSizeLimits();
    setGeometry(tab);
    FormResize(); // the tab shape even when the size happened to stay
    FHiddenPosX = tab.left();
    FHiddenPosY = tab.top();
    if (NoteStore) NoteStore->SetEdgeTab(NoteId, true, edge, tab.left(), tab.top());
    return true;
}

void TFmNote::EndOfMove() {
    if (FIsPreviewMode) return;
    if (FIsHiddenMode) {
        if (x() == FIsHiddenNoteChangedX && y() == FIsHiddenNoteChangedY) {
            FormClick();
        } else {
            // Where the tab is shown again after a hide.
            FHiddenPosX = x();
            FHiddenPosY = y();
            if (NoteStore) NoteStore->SetEdgeTabPos(NoteId, x(), y());
        }
        FIsHiddenNoteChangedX = x();
        FIsHiddenNoteChangedY = y();
        return;
    }
    if (!NoteOptions || !NoteOptions->configAutoHideNote())
        return; // the place is stored later, with the note's state
    if (!IfHideNoteWindow() && NoteStore)
        NoteStore->SetRect(NoteId, x(), y(), width(), height()); // a failure keeps the screen
}

void TFmNote::FormClick() {
    if (!FIsHiddenMode || FIsPreviewMode) return;
    const QPoint tab = pos();
    std::optional<TNoteRow> row;
    // Without its saved place the note stays docked: restoring it elsewhere
    // would store a wrong place later. The store tells the user why.
    if (NoteStore && !NoteStore->ReadNote(NoteId, row)) return;
    FreePreview();
    FIsHiddenMode = false;
    if (NoteStore) NoteStore->SetEdgeTab(NoteId, false, 0, tab.x(), tab.y());
    UpdateSizeLimits();
    QRect g;
    if (row) {
        const int sw = ScreenWidth();
        int left = row->form_x > 0 ? row->form_x : 1;
        const int top = row->form_y > 0 ? row->form_y : 1;
        const int w = qMax(row->form_w, kRestoreMinWidth);
        if (left + w > sw) left = sw - w - 1;
        g = QRect(left, top, w, row->form_h);
    } else {
        // The row is gone: the note comes back where the tab is, at a usable size.
        g = QRect(tab.x(), tab.y(), kRestoreMinWidth, 100);
    }
    setGeometry(g);
    FormResize();
}

// ---- hover and preview

void TFmNote::FormMouseEnter() {
    if (FIsHiddenMode && !FIsPreviewMode && !FmNotePreview) {
        auto* p = new TFmNote;
        FmNotePreview = p;
        p->SetIsPreviewMode(true);
        p->FScheduleTimerEnabled = false;
        p->SetBgColorIndex(FBgColorIndex);
        p->SetNoteType(FNoteType);
        p->SetIsAutoHeight(1);
        p->SetIsTopMost(FIsTopMost);
        p->SetShowAsList(FShowAsList);
        p->SetAlphaBlend(FAlphaBlend, FAlphaBlendValue);
        p->NoteId = NoteId;
        std::optional<TNoteRow> row;
        if (NoteStore) NoteStore->ReadNote(NoteId, row); // without it the preview takes defaults
        const int w = qMax(row ? row->form_w : 0, kRestoreMinWidth);
        p->resize(w, row && row->form_h > 0 ? row->form_h : 100);
        p->SetEditorFont(EditorFontName(), EditorFontSize(), FFontColor, false);
        p->SetNoteText(NoteText());
        p->setAttribute(Qt::WA_ShowWithoutActivating);
        p->show();
        // Placed once its height follows its text.
        const int sw = ScreenWidth();
        QPoint at;
        switch (FHiddenPos) {
        case 0:
            at = QPoint(x() + kPreviewGap, WalkUp(y(), p->height()));
            break;
        case 1: {
            int left = x();
            if (left > 0 && left + p->width() >= sw) left = qMax(0, sw - p->width() - 1);
            at = QPoint(left, kPreviewGap);
            break;
        }
        default:
            at = QPoint(sw - p->width() - kPreviewGap, WalkUp(y(), p->height()));
            break;
        }
        p->move(at);
    }
    FNoteState |= nsFocused;
    RebuildSurface();
}

void TFmNote::FormMouseLeave() {
    FreePreview();
    FNoteState &= TNoteState(~nsFocused);
    RebuildSurface();
}

void TFmNote::FreePreview() {
    if (FmNotePreview) {
        FmNotePreview->close();
        FmNotePreview = nullptr;
    }
}

// ---- show-desktop watcher

void TFmNote::DesktopStateChanged(bool desktopInFront) {
    if (FIsTopMost == 1) return;
    if (desktopInFront) {
        if (!FIsShowDesktop) {
            FIsShowDesktop = true;
            ApplyWindowFlags();
        }
    } else if (FIsShowDesktop) {
        FIsShowDesktop = false;
        ApplyWindowFlags();
        lower();
        raise();
    }
}
