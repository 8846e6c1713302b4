// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "ChangedMarks.h"
#include "ComparisonMarks.h"
#include "ProgramMime.h"
#include "presets/Presets.h"

#include <QAbstractItemModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QPalette;

namespace tesseler {

class PresetStore;

// One arrangement of the store as a tree: a bank node per bank in display order, under it a
// program node per named slot ("007:000 Grand Piano"). The factory arrangement is read-only;
// the user's takes programs, dropped or pasted, through Qt's drag and drop (mimeData,
// dropMimeData), and both end in one call, assign(). The changed marks (ChangedMarks) and the
// count come from the model's roles, and so do the marks of a comparison (ComparisonMarks).
//
// Threads: GUI thread only, like the store it reads.
class ArrangementModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Side { factory, modified };
    enum Role {
        numberRole = Qt::UserRole,      // a bank node's bank, a program node's program
        changedRole = Qt::UserRole + 1, // a program node whose slot differs from the factory
        // A program node whose slot differs from the arrangement compared with; a bank node
        // that holds such a slot.
        comparedRole = Qt::UserRole + 2,
    };
    // A program as it travels in a drag or the clipboard.
    static constexpr const char* programMimeType = ProgramMime::type;

    struct Slot {
        std::int32_t bank;
        std::int32_t program;
        friend bool operator==(const Slot&, const Slot&) = default;
    };
    // Told of each change of the user's arrangement: its name ("Drop on 007:003") and what the
    // arrangement was before.
    using Recorder = std::function<void(const QString& change, const Presets& before)>;

    // `store` outlives the model.
    ArrangementModel(PresetStore& store, Side side, const QPalette& palette,
                     QObject* parent = nullptr);

    Side side() const { return side_; }
    // The label of an entry's slot ("007:000 Grand Piano"); empty when its program has no name.
    QString programLabel(const PresetEntry& entry) const;
    // The fixed name of a bank ("Keys Bank"), or empty.
    static QString bankName(std::int32_t bank);
    void setRecorder(Recorder recorder) { recorder_ = std::move(recorder); }
    // The store's arrangement changed as a whole (load, undo, reset): the nodes anew.
    void reload();
    // A light or dark theme switched: the marks drawn anew.
    void setPalette(const QPalette& palette);

    // The program node of a slot, or an invalid index.
    QModelIndex indexOf(Slot slot) const;
    // The bank node of a bank, or an invalid index.
    QModelIndex bankIndex(std::int32_t bank) const;
    // The slot of a program node; none for a bank node.
    std::optional<Slot> slotOf(const QModelIndex& index) const;
    // The program a program node plays.
    std::optional<PresetEntry> entryOf(const QModelIndex& index) const;
    // The slots of the user's arrangement that differ from the factory, shown or not.
    int changedCount() const;

    // Marks the program nodes whose slot plays another program than in `slots` (an arrangement
    // file's, what a keyboard last received), which `label` names, until clearComparison; a mark
    // of its own (italic, underlined, a tinted background) and a tooltip that says what `slots`
    // has there. The marks follow the arrangement as it changes.
    void compareWith(const std::vector<PresetEntry>& slots, const QString& label);
    void clearComparison();
    bool comparing() const { return comparison_.has_value(); }
    // The slots that differ from the arrangement compared with, shown or not; 0 when none is.
    int differingCount() const;

    // Gives the slot of a program node of the user's arrangement the program `entry`, as one
    // change named `change` (its %1 is the slot); false when nothing changed.
    bool assign(const QModelIndex& index, const PresetEntry& entry, const QString& change);
    // Paste: the program in `data` (from mimeData()) on the slot of `index`.
    bool paste(const QMimeData* data, const QModelIndex& index);
    // The slot of `index` back to its factory program.
    bool restoreFactory(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

Q_SIGNALS:
    // The count of changed slots may have changed.
    void changesShown();

private:
    struct Bank {
        std::int32_t number;
        QString label;
        std::vector<PresetEntry> programs; // named slots, in display order
    };

    const Presets& presets() const;
    const Bank* bankOf(const QModelIndex& index) const; // of a program node
    bool isChanged(const PresetEntry& entry) const;
    bool isCompared(const PresetEntry& entry) const;
    // A program's label, or its slot alone when it has no name.
    QString labelOrSlot(const PresetEntry& entry) const;
    QVariant programData(const PresetEntry& entry, int role) const;
    void comparisonChanged();
    bool takesDrop(const QMimeData* data, const QModelIndex& parent) const;
    void build();

    PresetStore* store_;
    Side side_;
    ChangedMarks changedMarks_;
    Recorder recorder_;
    std::vector<Bank> banks_;
    std::optional<ComparisonMarks> comparison_;
};

} // namespace tesseler
