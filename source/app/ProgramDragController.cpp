#include "ProgramDragController.h"

#include "ProgramTrees.h"
#include "presets/PresetStore.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace tesseler {

ProgramDragController::ProgramDragController(QWidget& window, QTreeWidget& factoryTree,
                                             QTreeWidget& modifiedTree, PresetStore& store,
                                             const ProgramTrees& trees)
    : window_(&window), factoryTree_(&factoryTree), modifiedTree_(&modifiedTree), store_(&store),
      trees_(&trees) {}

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
    window_->setCursor(isDropTarget(globalPoint) ? Qt::CrossCursor : Qt::SizeAllCursor);
    setDropHighlight(modifiedNodeAt(globalPoint));
}

void ProgramDragController::leftButtonReleased(const QPoint& globalPoint) {
    if (source_ != DragSource::none) {
        endDrag(globalPoint);
    }
}

void ProgramDragController::cancelDrag() {
    if (source_ == DragSource::none) {
        return;
    }
    window_->releaseMouse();
    window_->unsetCursor();
    source_ = DragSource::none;
    draggedItem_ = nullptr;
    setDropHighlight(nullptr);
}

void ProgramDragController::endDrag(const QPoint& globalPoint) {
    window_->releaseMouse();
    window_->unsetCursor();
    if (isDropTarget(globalPoint)) {
        dropItem_ = modifiedNodeAt(globalPoint);
        assignDraggedProgram();
    }
    source_ = DragSource::none;
    draggedItem_ = nullptr;
    setDropHighlight(nullptr);
}

void ProgramDragController::assignDraggedProgram() {
    const Presets* source = source_ == DragSource::factory    ? &store_->factory()
                            : source_ == DragSource::modified ? &store_->modified()
                                                              : nullptr;
    const std::optional<ProgramTrees::Slot> from = ProgramTrees::slotOf(draggedItem_);
    const std::optional<ProgramTrees::Slot> to = ProgramTrees::slotOf(dropItem_);
    if (source == nullptr || !from || !to) {
        return;
    }
    const Presets before = store_->modified();
    const PresetEntry entry = PresetStore::findBySlot(*source, from->bank, from->program);
    PresetStore::assignSlot(store_->modified(), to->bank, to->program, entry.offset, entry.size);
    dropItem_->setText(0, trees_->programLabel(
                              PresetStore::findBySlot(store_->modified(), to->bank, to->program)));
    if (dropListener_ && store_->modified() != before) {
        dropListener_(before, to->bank, to->program);
    }
}

} // namespace tesseler
