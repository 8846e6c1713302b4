// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <QPoint>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

class QEvent;
class QLabel;
class QObject;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tesseler {

class PresetStore;
struct PresetEntry;

// Drag and drop of program nodes: a program node dragged from either tree and released on a
// program node of the Modified tree gives that slot the dragged program. The window captures
// the mouse for the gesture; the cursor, the Modified tree's drop highlight and a label with the
// dragged program beside the pointer show what goes where. A tree scrolls while the pointer is
// near its top or bottom edge, and the highlight follows the node under the pointer however the
// tree scrolls (the wheel too), so the highlighted node is the one a release drops on.
//
// Threads: GUI thread only. The window hands over the trees' viewport events and its own
// mouse moves and releases; the store and the trees are the window's.
class ProgramDragController {
public:
    enum class DragSource { none, factory, modified };
    // Gives the Modified node dropped on the dragged program: the one assignment that Paste
    // and Restore make too.
    using Assign = std::function<void(QTreeWidgetItem* slotNode, const PresetEntry& program)>;

    // All of these belong to the window and outlive the controller.
    ProgramDragController(QWidget& window, QTreeWidget& factoryTree, QTreeWidget& modifiedTree,
                          const PresetStore& store);
    ~ProgramDragController();
    ProgramDragController(const ProgramDragController&) = delete;
    ProgramDragController& operator=(const ProgramDragController&) = delete;

    // A mouse event for a tree's viewport; true when it began a drag, which then owns it.
    bool viewportEvent(QObject* viewport, QEvent* event);
    // The window's own pointer, which it receives while it holds the mouse during a drag.
    void pointerMoved(const QPoint& globalPoint);
    void leftButtonReleased(const QPoint& globalPoint);
    // The tree is about to be rebuilt: no node of it may be used afterwards.
    void forgetNodesOf(const QTreeWidget* tree);
    // Ends a drag without a drop (Escape): the mouse, the cursor and the highlight go back.
    void cancelDrag();
    // A tree scrolled: the content moved under the pointer.
    void treeScrolled();
    void setAssign(Assign assign) { assign_ = std::move(assign); }

    DragSource dragSource() const { return source_; }
    // The node highlighted as a drop target, or null.
    QTreeWidgetItem* dropHighlightItem() const { return dropHighlight_; }
    // The label that follows the pointer during a drag.
    const QLabel& dragLabel() const { return *dragLabel_; }

    // How near an edge the pointer makes a tree scroll, and how often it scrolls one row.
    static constexpr int scrollMargin = 24;
    static constexpr int scrollIntervalMs = 60;
    // Where the label stands from the pointer, clear of the cursor.
    static constexpr QPoint labelOffset{16, 16};

private:
    void beginDrag(QTreeWidget* tree, QTreeWidgetItem* node);
    bool isDropTarget(const QPoint& globalPoint) const;
    QTreeWidgetItem* modifiedNodeAt(const QPoint& globalPoint) const;
    void setDropHighlight(QTreeWidgetItem* node);
    void endDrag(const QPoint& globalPoint);
    void assignDraggedProgram();
    // Follows the pointer: cursor, highlight, label, and scrolling near an edge.
    void follow();
    // The tree whose edge the pointer is near, and which way it scrolls (-1 up, 1 down).
    QTreeWidget* edgeTree(int& direction) const;
    void scrollStep();
    void finish();

    QWidget* window_;
    QTreeWidget* factoryTree_;
    QTreeWidget* modifiedTree_;
    const PresetStore* store_;
    Assign assign_;

    DragSource source_ = DragSource::none;
    QTreeWidgetItem* draggedItem_ = nullptr;
    QTreeWidgetItem* dropItem_ = nullptr;
    QTreeWidgetItem* dropHighlight_ = nullptr;
    // A press on a tree that may become a drag.
    QTreeWidget* pressTree_ = nullptr;
    QPoint pressPoint_;
    // Where the pointer was last seen during a drag, in screen coordinates.
    QPoint pointer_;
    QTimer scrollTimer_;
    std::unique_ptr<QLabel> dragLabel_;
};

} // namespace tesseler
