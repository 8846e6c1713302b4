// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ProgramDragController.h"

#include "ArrangementModel.h"
#include "ProgramFindProxy.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeView>

namespace tesseler {

// Turns a press and a move on a tree into a drag, tracks it over the Modified tree and ends it
// with a drop or without one. viewportEvent remembers the press and starts the drag; from then on
// the window holds the mouse and feeds pointerMoved and leftButtonReleased. source_ is the state
// all of them check: it is none outside a drag, and calls that arrive then do nothing. pointer_
// keeps the last position, so that scrolling can update the target without a mouse move. A drag
// that has begun ends through finish, which releases the mouse.
ProgramDragController::ProgramDragController(QWidget& window, Tree factory, Tree modified)
    : window_(&window), factory_(factory), modified_(modified),
      dragLabel_(std::make_unique<QLabel>(&window)) {
    scrollTimer_.setInterval(scrollIntervalMs);
    // The timer is a member, so this connection ends with the controller and the captured this
    // cannot outlive it.
    QObject::connect(&scrollTimer_, &QTimer::timeout, [this] { scrollStep(); });
    // A window of its own that never takes the mouse or the focus: it only shows what is dragged.
    // Freed here, before the window would free it as its child.
    dragLabel_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    dragLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragLabel_->setAttribute(Qt::WA_ShowWithoutActivating);
    dragLabel_->setForegroundRole(QPalette::ToolTipText);
    dragLabel_->setBackgroundRole(QPalette::ToolTipBase);
    dragLabel_->setAutoFillBackground(true);
    dragLabel_->setFrameShape(QFrame::Box);
    dragLabel_->setMargin(3);
    dragLabel_->setObjectName(QStringLiteral("dragLabel"));
}

ProgramDragController::~ProgramDragController() = default;

bool ProgramDragController::viewportEvent(QObject* viewport, QEvent* event) {
    const Tree* tree = viewport == factory_.view->viewport()    ? &factory_
                       : viewport == modified_.view->viewport() ? &modified_
                                                                : nullptr;
    if (tree == nullptr) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Only remembered, not consumed: the tree still handles the press and selects the row.
            pressTree_ = tree->view;
            pressPoint_ = mouse->position().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The distance is the sum of both axes. With a start distance of 10, a move by (6, 3)
        // gives 9 and is still a click, while (6, 4) gives 10 and starts the drag.
        if (pressTree_ == tree->view && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - pressPoint_).manhattanLength() >=
                QApplication::startDragDistance()) {
            // Cleared before the row is looked at, so each press gets one try; after a press on a
            // bank row, further moves do not test again.
            pressTree_ = nullptr;
            // Uses the point of the press, because the pointer may already be over a neighbouring
            // row. The view's index belongs to the find proxy and must be mapped before the model
            // can use it.
            const QModelIndex row = tree->view->indexAt(pressPoint_);
            // A bank row never starts a drag.
            if (tree->model->slotOf(tree->find->mapToSource(row))) {
                beginDrag(*tree, row);
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        pressTree_ = nullptr;
        break;
    default:
        break;
    }
    return false;
}

void ProgramDragController::beginDrag(const Tree& tree, const QModelIndex& row) {
    tree.view->setFocus();
    tree.view->setCurrentIndex(row);
    // The caller owns what mimeData returns, hence the unique_ptr. When it is null, source_ is
    // still none and the mouse not yet grabbed, so nothing has to be undone.
    dragged_.reset(tree.model->mimeData({tree.find->mapToSource(row)}));
    if (!dragged_) {
        return;
    }
    source_ = tree.view == factory_.view ? DragSource::factory : DragSource::modified;
    window_->grabMouse();
    dragLabel_->setText(dragged_->text());
    dragLabel_->adjustSize();
    pointer_ = tree.view->viewport()->mapToGlobal(pressPoint_);
    dragLabel_->move(pointer_ + labelOffset);
    dragLabel_->show();
}

// Gives an invalid index outside the viewport and also on the empty area below the last row.
QModelIndex ProgramDragController::modifiedRowAt(const QPoint& globalPoint) const {
    const QWidget* viewport = modified_.view->viewport();
    const QPoint local = viewport->mapFromGlobal(globalPoint);
    if (!viewport->rect().contains(local)) {
        return {};
    }
    return modified_.view->indexAt(local);
}

// Row and column -1 with a parent index is Qt's way of saying "on this item" rather than between
// items. The validity check matters because an invalid parent would mean the model's root.
bool ProgramDragController::isDropTarget(const QModelIndex& row) const {
    return row.isValid() && dragged_ &&
           modified_.model->canDropMimeData(dragged_.get(), Qt::CopyAction, -1, -1,
                                            modified_.find->mapToSource(row));
}

void ProgramDragController::setHighlight(const QModelIndex& row) {
    // follow runs on each move, so the selection is touched only when the row changes.
    if (row == highlight_) {
        return;
    }
    // The selection's colours mark the row a release drops on.
    QItemSelectionModel* selection = modified_.view->selectionModel();
    if (row.isValid()) {
        selection->select(row, QItemSelectionModel::ClearAndSelect);
    } else {
        selection->clearSelection();
    }
    highlight_ = row;
}

void ProgramDragController::pointerMoved(const QPoint& globalPoint) {
    if (source_ == DragSource::none) {
        return;
    }
    pointer_ = globalPoint;
    follow();
}

void ProgramDragController::treeScrolled() {
    // The pointer has not moved but another row may be under it, so the last position is evaluated
    // again.
    if (source_ != DragSource::none) {
        follow();
    }
}

void ProgramDragController::follow() {
    // A bank row of the Modified tree takes no drop, and says so; elsewhere the program is on
    // its way.
    const QModelIndex under = modifiedRowAt(pointer_);
    const bool target = isDropTarget(under);
    window_->setCursor(target            ? Qt::CrossCursor
                       : under.isValid() ? Qt::ForbiddenCursor
                                         : Qt::SizeAllCursor);
    setHighlight(target ? under : QModelIndex());
    dragLabel_->move(pointer_ + labelOffset);
    int direction = 0;
    // A running timer is left alone: starting it again would restart its interval, and steady
    // mouse movement could then keep putting off the next step.
    if (edgeTree(direction) == nullptr) {
        scrollTimer_.stop();
    } else if (!scrollTimer_.isActive()) {
        scrollTimer_.start();
    }
}

// Sets direction only when it returns a tree. With a margin of 24 and a viewport 300 high, y from
// -72 to 23 scrolls up and 276 to 371 scrolls down. In a viewport so low that the zones overlap,
// up wins because it is tested first.
QTreeView* ProgramDragController::edgeTree(int& direction) const {
    for (QTreeView* tree : {modified_.view, factory_.view}) {
        const QWidget* viewport = tree->viewport();
        const QPoint local = viewport->mapFromGlobal(pointer_);
        if (local.x() < 0 || local.x() >= viewport->width()) {
            continue;
        }
        // Also a little beyond the edge, where a pointer that overshoots ends up.
        if (local.y() < scrollMargin && local.y() >= -3 * scrollMargin) {
            direction = -1;
            return tree;
        }
        if (local.y() >= viewport->height() - scrollMargin &&
            local.y() < viewport->height() + 3 * scrollMargin) {
            direction = 1;
            return tree;
        }
    }
    return nullptr;
}

// Runs on the timer, so scrolling goes on while the pointer rests. The scroll bar limits the value
// to its range, so a step at either end changes nothing.
void ProgramDragController::scrollStep() {
    int direction = 0;
    QTreeView* tree = source_ == DragSource::none ? nullptr : edgeTree(direction);
    if (tree == nullptr) {
        scrollTimer_.stop();
        return;
    }
    QScrollBar* bar = tree->verticalScrollBar();
    bar->setValue(bar->value() + direction * bar->singleStep()); // treeScrolled follows
}

void ProgramDragController::leftButtonReleased(const QPoint& globalPoint) {
    if (source_ != DragSource::none) {
        endDrag(globalPoint);
    }
}

void ProgramDragController::cancelDrag() {
    if (source_ != DragSource::none) {
        finish();
    }
}

// The common end of a drop and a cancelled drag. It frees dragged_, so a drop must take the data
// out beforehand.
void ProgramDragController::finish() {
    scrollTimer_.stop();
    dragLabel_->hide();
    window_->releaseMouse();
    window_->unsetCursor();
    source_ = DragSource::none;
    dragged_.reset();
    setHighlight(QModelIndex());
}

void ProgramDragController::endDrag(const QPoint& globalPoint) {
    scrollTimer_.stop();
    const QModelIndex row = modifiedRowAt(globalPoint);
    if (isDropTarget(row)) {
        // Moved out only after isDropTarget, which needs dragged_, and before finish, which would
        // free it. The mouse and the highlight are thus given back before the model changes, and
        // the data is freed on return.
        const std::unique_ptr<QMimeData> dragged = std::move(dragged_);
        finish();
        modified_.model->dropMimeData(dragged.get(), Qt::CopyAction, -1, -1,
                                      modified_.find->mapToSource(row));
        return;
    }
    finish();
}

} // namespace tesseler
