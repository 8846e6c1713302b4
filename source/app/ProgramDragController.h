// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <QPersistentModelIndex>
#include <QPoint>
#include <QTimer>
#include <memory>

class QEvent;
class QLabel;
class QMimeData;
class QObject;
class QTreeView;
class QWidget;

namespace tesseler {

class ArrangementModel;
class ProgramFindProxy;

// Drag and drop of programs between the two tree views. A program row dragged from either tree
// travels as its model's mimeData; over the Modified tree the row under the pointer is asked
// whether it takes it (canDropMimeData: a program row does, a bank row does not), and the release
// hands it to that row through dropMimeData, the model's one assignment. The window holds the
// mouse for the gesture; the cursor, the highlighted row and a label with the dragged program
// beside the pointer show what goes where. A tree scrolls while the pointer is near its top or
// bottom edge, and the highlight follows the row under the pointer however the tree scrolls.
//
// Qt's own drag (QDrag) is not used: it would need the platform's drag, which the offscreen
// platform the window's tests run on does not have, and within one window this gesture is all a
// drag needs. What travels is the same mime data.
//
// Threads: GUI thread only. The window hands over the trees' viewport events and its own mouse
// moves and releases.
class ProgramDragController {
public:
    enum class DragSource { none, factory, modified };
    struct Tree {
        QTreeView* view;
        ArrangementModel* model;
        ProgramFindProxy* find; // what the view shows of the model
    };

    // All of these belong to the window and outlive the controller.
    ProgramDragController(QWidget& window, Tree factory, Tree modified);
    ~ProgramDragController();
    ProgramDragController(const ProgramDragController&) = delete;
    ProgramDragController& operator=(const ProgramDragController&) = delete;

    // A mouse event for a tree's viewport; true when it began a drag, which then owns it.
    bool viewportEvent(QObject* viewport, QEvent* event);
    // The window's own pointer, which it receives while it holds the mouse during a drag.
    void pointerMoved(const QPoint& globalPoint);
    void leftButtonReleased(const QPoint& globalPoint);
    // Ends a drag without a drop (Escape): the mouse, the cursor and the highlight go back.
    void cancelDrag();
    // A tree scrolled: the content moved under the pointer.
    void treeScrolled();

    DragSource dragSource() const { return source_; }
    // The Modified tree's row highlighted as a drop target (as the view shows it), or none.
    QModelIndex dropHighlight() const { return highlight_; }

    // How near an edge the pointer makes a tree scroll, and how often it scrolls one row.
    static constexpr int scrollMargin = 24;
    static constexpr int scrollIntervalMs = 60;
    // Where the label stands from the pointer, clear of the cursor.
    static constexpr QPoint labelOffset{16, 16};

private:
    void beginDrag(const Tree& tree, const QModelIndex& row);
    // The Modified tree's row under the pointer (as the view shows it), or none.
    QModelIndex modifiedRowAt(const QPoint& globalPoint) const;
    bool isDropTarget(const QModelIndex& row) const;
    void setHighlight(const QModelIndex& row);
    void endDrag(const QPoint& globalPoint);
    // Follows the pointer: cursor, highlight, label, and scrolling near an edge.
    void follow();
    // The tree whose edge the pointer is near, and which way it scrolls (-1 up, 1 down).
    QTreeView* edgeTree(int& direction) const;
    void scrollStep();
    void finish();

    QWidget* window_;
    Tree factory_;
    Tree modified_;

    DragSource source_ = DragSource::none;
    // What the drag carries, from the model's mimeData.
    std::unique_ptr<QMimeData> dragged_;
    QPersistentModelIndex highlight_;
    // A press on a tree that may become a drag.
    QTreeView* pressTree_ = nullptr;
    QPoint pressPoint_;
    // Where the pointer was last seen during a drag, in screen coordinates.
    QPoint pointer_;
    QTimer scrollTimer_;
    std::unique_ptr<QLabel> dragLabel_;
};

} // namespace tesseler
