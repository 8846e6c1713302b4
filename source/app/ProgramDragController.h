#pragma once

#include <QPoint>
#include <cstdint>
#include <functional>

class QEvent;
class QObject;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tesseler {

class PresetStore;
class ProgramTrees;
struct Presets;

// Drag and drop of program nodes: a program node dragged from either tree and released on a
// program node of the Modified tree gives that slot the dragged program. The window captures
// the mouse for the gesture; the cursor and the Modified tree's drop highlight are the only
// feedback. A drop relabels the one node it changed.
//
// Threads: GUI thread only. The window hands over the trees' viewport events and its own
// mouse moves and releases; the store and the trees are the window's.
class ProgramDragController {
public:
    enum class DragSource { none, factory, modified };
    // Told after a drop changed the arrangement: what it was before, and the slot dropped on.
    using DropListener =
        std::function<void(const Presets& before, std::int32_t bank, std::int32_t program)>;

    // All of these belong to the window and outlive the controller.
    ProgramDragController(QWidget& window, QTreeWidget& factoryTree, QTreeWidget& modifiedTree,
                          PresetStore& store, const ProgramTrees& trees);

    // A mouse event for a tree's viewport; true when it began a drag, which then owns it.
    bool viewportEvent(QObject* viewport, QEvent* event);
    // The window's own pointer, which it receives while it holds the mouse during a drag.
    void pointerMoved(const QPoint& globalPoint);
    void leftButtonReleased(const QPoint& globalPoint);
    // The tree is about to be rebuilt: no node of it may be used afterwards.
    void forgetNodesOf(const QTreeWidget* tree);
    // Ends a drag without a drop (Escape): the mouse, the cursor and the highlight go back.
    void cancelDrag();
    void setDropListener(DropListener listener) { dropListener_ = std::move(listener); }

    DragSource dragSource() const { return source_; }
    // The node highlighted as a drop target, or null.
    QTreeWidgetItem* dropHighlightItem() const { return dropHighlight_; }

private:
    void beginDrag(QTreeWidget* tree, QTreeWidgetItem* node);
    bool isDropTarget(const QPoint& globalPoint) const;
    QTreeWidgetItem* modifiedNodeAt(const QPoint& globalPoint) const;
    void setDropHighlight(QTreeWidgetItem* node);
    void endDrag(const QPoint& globalPoint);
    void assignDraggedProgram();

    QWidget* window_;
    QTreeWidget* factoryTree_;
    QTreeWidget* modifiedTree_;
    PresetStore* store_;
    const ProgramTrees* trees_;
    DropListener dropListener_;

    DragSource source_ = DragSource::none;
    QTreeWidgetItem* draggedItem_ = nullptr;
    QTreeWidgetItem* dropItem_ = nullptr;
    QTreeWidgetItem* dropHighlight_ = nullptr;
    // A press on a tree that may become a drag.
    QTreeWidget* pressTree_ = nullptr;
    QPoint pressPoint_;
};

} // namespace tesseler
