// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ProgramDragController.h"

#include "ProgramTrees.h"
#include "presets/PresetStore.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace tesseler {

ProgramDragController::ProgramDragController(QWidget& window, QTreeWidget& factoryTree,
                                             QTreeWidget& modifiedTree, const PresetStore& store)
    : window_(&window), factoryTree_(&factoryTree), modifiedTree_(&modifiedTree), store_(&store),
      dragLabel_(std::make_unique<QLabel>(&window)) {
    scrollTimer_.setInterval(scrollIntervalMs);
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
    QTreeWidget* tree = viewport == factoryTree_->viewport()    ? factoryTree_
                        : viewport == modifiedTree_->viewport() ? modifiedTree_
                                                                : nullptr;
    if (tree == nullptr) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressTree_ = tree;
            pressPoint_ = mouse->position().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (pressTree_ == tree && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - pressPoint_).manhattanLength() >=
                QApplication::startDragDistance()) {
            pressTree_ = nullptr;
            QTreeWidgetItem* node = tree->itemAt(pressPoint_);
            // A bank node (it always has children) never starts a drag.
            if (node != nullptr && node->childCount() == 0) {
                beginDrag(tree, node);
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

void ProgramDragController::beginDrag(QTreeWidget* tree, QTreeWidgetItem* node) {
    tree->setFocus();
    tree->setCurrentItem(node);
    source_ = tree == factoryTree_ ? DragSource::factory : DragSource::modified;
    draggedItem_ = node;
    window_->grabMouse();
    dragLabel_->setText(node->text(0));
    dragLabel_->adjustSize();
    pointer_ = tree->viewport()->mapToGlobal(pressPoint_);
    dragLabel_->move(pointer_ + labelOffset);
    dragLabel_->show();
}

void ProgramDragController::forgetNodesOf(const QTreeWidget* tree) {
    if (tree == modifiedTree_) {
        dropHighlight_ = nullptr;
        dropItem_ = nullptr;
    }
    // The drag goes on, but its node is gone: the release assigns nothing.
    const QTreeWidget* sourceTree = source_ == DragSource::factory    ? factoryTree_
                                    : source_ == DragSource::modified ? modifiedTree_
                                                                      : nullptr;
    if (tree == sourceTree) {
        draggedItem_ = nullptr;
    }
}

QTreeWidgetItem* ProgramDragController::modifiedNodeAt(const QPoint& globalPoint) const {
    const QWidget* viewport = modifiedTree_->viewport();
    const QPoint local = viewport->mapFromGlobal(globalPoint);
    if (!viewport->rect().contains(local)) {
        return nullptr;
    }
    return modifiedTree_->itemAt(local);
}

bool ProgramDragController::isDropTarget(const QPoint& globalPoint) const {
    const QTreeWidgetItem* node = modifiedNodeAt(globalPoint);
    return node != nullptr && node->childCount() == 0;
}

void ProgramDragController::setDropHighlight(QTreeWidgetItem* node) {
    if (node == dropHighlight_) {
        return;
    }
    if (dropHighlight_ != nullptr) {
        dropHighlight_->setData(0, Qt::BackgroundRole, QVariant());
        dropHighlight_->setData(0, Qt::ForegroundRole, QVariant());
    }
    dropHighlight_ = node;
    if (node != nullptr) {
        node->setData(0, Qt::BackgroundRole, window_->palette().highlight());
        node->setData(0, Qt::ForegroundRole, window_->palette().highlightedText());
    }
}

void ProgramDragController::pointerMoved(const QPoint& globalPoint) {
    if (source_ == DragSource::none) {
        return;
    }
    pointer_ = globalPoint;
    follow();
}

void ProgramDragController::treeScrolled() {
    if (source_ != DragSource::none) {
        follow();
    }
}

void ProgramDragController::follow() {
    // A bank node of the Modified tree takes no drop, and says so; elsewhere the program is on
    // its way.
    const QTreeWidgetItem* under = modifiedNodeAt(pointer_);
    const bool target = isDropTarget(pointer_);
    window_->setCursor(target             ? Qt::CrossCursor
                       : under != nullptr ? Qt::ForbiddenCursor
                                          : Qt::SizeAllCursor);
    setDropHighlight(target ? modifiedNodeAt(pointer_) : nullptr);
    dragLabel_->move(pointer_ + labelOffset);
    int direction = 0;
    if (edgeTree(direction) == nullptr) {
        scrollTimer_.stop();
    } else if (!scrollTimer_.isActive()) {
        scrollTimer_.start();
    }
}

QTreeWidget* ProgramDragController::edgeTree(int& direction) const {
    for (QTreeWidget* tree : {modifiedTree_, factoryTree_}) {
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

void ProgramDragController::scrollStep() {
    int direction = 0;
    QTreeWidget* tree = source_ == DragSource::none ? nullptr : edgeTree(direction);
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

void ProgramDragController::finish() {
    scrollTimer_.stop();
    dragLabel_->hide();
    window_->releaseMouse();
    window_->unsetCursor();
    source_ = DragSource::none;
    draggedItem_ = nullptr;
    setDropHighlight(nullptr);
}

void ProgramDragController::endDrag(const QPoint& globalPoint) {
    scrollTimer_.stop();
    if (isDropTarget(globalPoint)) {
        dropItem_ = modifiedNodeAt(globalPoint);
        assignDraggedProgram();
    }
    finish();
}

void ProgramDragController::assignDraggedProgram() {
    const Presets* source = source_ == DragSource::factory    ? &store_->factory()
                            : source_ == DragSource::modified ? &store_->modified()
                                                              : nullptr;
    const std::optional<ProgramTrees::Slot> from = ProgramTrees::slotOf(draggedItem_);
    if (source == nullptr || !from || !ProgramTrees::slotOf(dropItem_) || !assign_) {
        return;
    }
    assign_(dropItem_, PresetStore::findBySlot(*source, from->bank, from->program));
}

} // namespace tesseler
