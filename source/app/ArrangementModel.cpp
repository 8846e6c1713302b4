// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ArrangementModel.h"

#include "presets/ArrangementListing.h"
#include "presets/PresetStore.h"

#include <QFont>
#include <QMimeData>
#include <algorithm>

namespace tesseler {

namespace {

// A node's place in the tree is held in its index's internal id: a bank node carries this 0, a
// program node its bank's row plus one. A program under the third bank (row 2) carries 3, and
// parent(), bankOf() and assign() subtract the one again to reach banks_. The ids are positions in
// banks_, so they hold only until build() runs again.
constexpr quintptr bankNode = 0;

// Pads both numbers with zeros to three digits: bank 7, program 0 gives "007:000".
QString slotText(std::int32_t bank, std::int32_t program) {
    return QString::asprintf("%03d:%03d", bank, program);
}

} // namespace

ArrangementModel::ArrangementModel(PresetStore& store, Side side, const QPalette& palette,
                                   QObject* parent)
    : QAbstractItemModel(parent), store_(&store), side_(side), changedMarks_(palette) {
    // No view can hold an index yet, so the nodes are built without the reset signals that
    // reload() sends.
    build();
}

const Presets& ArrangementModel::presets() const {
    return side_ == Side::factory ? store_->factory() : store_->modified();
}

// An empty result also decides the shape of the tree: build() makes no node for such an entry, and
// assign() rebuilds when a slot comes to have one.
QString ArrangementModel::programLabel(const PresetEntry& entry) const {
    const std::string name = store_->nameOf(entry.offset);
    if (name.empty()) {
        return {};
    }
    return slotText(entry.bank, entry.program) + QLatin1Char(' ') +
           QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
}

QString ArrangementModel::bankName(std::int32_t bank) {
    return QString::fromStdString(ArrangementListing::bankName(bank));
}

// Relies on sortedForDisplay() giving the entries of a bank one after another, since only the last
// bank node is compared: entries of banks 0, 0, 8 make two nodes. A bank is added only once a
// named program turns up, so one whose slots are all nameless has no node.
void ArrangementModel::build() {
    banks_.clear();
    for (const PresetEntry& entry : PresetStore::sortedForDisplay(presets())) {
        if (programLabel(entry).isEmpty()) {
            continue; // a slot without a name has no node
        }
        if (banks_.empty() || banks_.back().number != entry.bank) {
            const QString name = bankName(entry.bank);
            // The name goes in by the last arg(), so a percent sign in it is not taken for a
            // placeholder.
            banks_.push_back(Bank{entry.bank,
                                  name.isEmpty() ? tr("Bank %1").arg(entry.bank)
                                                 : tr("Bank %1 / %2").arg(entry.bank).arg(name),
                                  {}});
        }
        banks_.back().programs.push_back(entry);
    }
}

// The reset makes every index handed out before invalid, persistent ones too. The signal comes
// after it, so that a listener already finds the new nodes.
void ArrangementModel::reload() {
    beginResetModel();
    build();
    endResetModel();
    Q_EMIT changesShown();
}

// Only program nodes have a decoration, and a dataChanged range must lie under one parent, hence
// one signal for each bank.
void ArrangementModel::setPalette(const QPalette& palette) {
    changedMarks_.setPalette(palette);
    for (int row = 0; row < static_cast<int>(banks_.size()); ++row) {
        const int programs =
            static_cast<int>(banks_[static_cast<std::size_t>(row)].programs.size());
        if (programs > 0) {
            const QModelIndex bank = index(row, 0);
            Q_EMIT dataChanged(index(0, 0, bank), index(programs - 1, 0, bank),
                               {Qt::DecorationRole});
        }
    }
}

QModelIndex ArrangementModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < static_cast<int>(banks_.size()) ? createIndex(row, 0, bankNode)
                                                     : QModelIndex();
    }
    // The id is tested before the parent's row is used: a program node's row counts within its
    // bank and could lie past the end of banks_.
    if (parent.internalId() != bankNode || parent.column() != 0 ||
        row >= static_cast<int>(banks_[static_cast<std::size_t>(parent.row())].programs.size())) {
        return {};
    }
    return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex ArrangementModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == bankNode) {
        return {};
    }
    // The parent's row comes from the id alone: id 3 leads to the bank node in row 2.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, bankNode);
}

int ArrangementModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(banks_.size());
    }
    if (parent.column() != 0 || parent.internalId() != bankNode) {
        return 0;
    }
    return static_cast<int>(banks_[static_cast<std::size_t>(parent.row())].programs.size());
}

int ArrangementModel::columnCount(const QModelIndex& /*parent*/) const {
    return 1;
}

// An index of another model is turned down, as its id would be read against the wrong banks_. The
// pointer leads into banks_ and is good only until the next build().
const ArrangementModel::Bank* ArrangementModel::bankOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.internalId() == bankNode) {
        return nullptr;
    }
    return &banks_[static_cast<std::size_t>(index.internalId() - 1)];
}

// Gives a copy, which stays good when the nodes are rebuilt.
std::optional<PresetEntry> ArrangementModel::entryOf(const QModelIndex& index) const {
    const Bank* bank = bankOf(index);
    if (bank == nullptr) {
        return std::nullopt;
    }
    return bank->programs[static_cast<std::size_t>(index.row())];
}

std::optional<ArrangementModel::Slot> ArrangementModel::slotOf(const QModelIndex& index) const {
    const std::optional<PresetEntry> entry = entryOf(index);
    if (!entry) {
        return std::nullopt;
    }
    return Slot{entry->bank, entry->program};
}

QModelIndex ArrangementModel::bankIndex(std::int32_t bank) const {
    for (std::size_t row = 0; row < banks_.size(); ++row) {
        if (banks_[row].number == bank) {
            return index(static_cast<int>(row), 0);
        }
    }
    return {};
}

// Looks through the shown nodes only, so a slot whose program has no name gives an invalid index
// even though the store has it.
QModelIndex ArrangementModel::indexOf(Slot slot) const {
    const QModelIndex bank = bankIndex(slot.bank);
    if (!bank.isValid()) {
        return {};
    }
    const auto& programs = banks_[static_cast<std::size_t>(bank.row())].programs;
    for (std::size_t row = 0; row < programs.size(); ++row) {
        if (programs[row].program == slot.program) {
            return index(static_cast<int>(row), 0, bank);
        }
    }
    return {};
}

bool ArrangementModel::isChanged(const PresetEntry& entry) const {
    return side_ == Side::modified && ChangedMarks::isChanged(store_->factory(), entry);
}

// Takes the place of an earlier comparison. No node comes or goes, so dataChanged is enough and
// the indexes stay valid.
void ArrangementModel::compareWith(const std::vector<PresetEntry>& slots, const QString& label) {
    comparison_.emplace(slots, label);
    comparisonChanged();
}

void ArrangementModel::clearComparison() {
    if (!comparison_) {
        return;
    }
    comparison_.reset();
    comparisonChanged();
}

// The bank nodes are signalled too, because data() works out their comparedRole from the programs
// below them.
void ArrangementModel::comparisonChanged() {
    // Every role a comparison decides.
    const QList<int> roles{comparedRole, Qt::BackgroundRole, Qt::FontRole, Qt::ToolTipRole};
    for (int row = 0; row < static_cast<int>(banks_.size()); ++row) {
        const QModelIndex bank = index(row, 0);
        Q_EMIT dataChanged(bank, bank, roles);
        const int programs = rowCount(bank);
        if (programs > 0) {
            Q_EMIT dataChanged(index(0, 0, bank), index(programs - 1, 0, bank), roles);
        }
    }
}

int ArrangementModel::differingCount() const {
    return comparison_ ? comparison_->differingCount(presets()) : 0;
}

bool ArrangementModel::isCompared(const PresetEntry& entry) const {
    return comparison_ && comparison_->differs(entry);
}

QString ArrangementModel::labelOrSlot(const PresetEntry& entry) const {
    const QString label = programLabel(entry);
    return label.isEmpty() ? slotText(entry.bank, entry.program) : label;
}

// Counts from the store and not from the nodes, so the result is the same on either side's model
// and includes slots without a name.
int ArrangementModel::changedCount() const {
    return ChangedMarks::count(store_->factory(), store_->modified());
}

QVariant ArrangementModel::data(const QModelIndex& index, int role) const {
    // Also turns down an index of another model or one past the last row, either of which would
    // reach outside banks_ below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    if (index.internalId() == bankNode) {
        const Bank& bank = banks_[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return bank.label;
        case numberRole:
            return bank.number;
        case comparedRole:
            // Without a comparison this is false, while a program node then gives an empty value.
            return std::any_of(bank.programs.begin(), bank.programs.end(),
                               [this](const PresetEntry& e) { return isCompared(e); });
        default:
            return {};
        }
    }
    // The index is valid and no bank node here, so entryOf() has a value.
    return programData(*entryOf(index), role);
}

QVariant ArrangementModel::programData(const PresetEntry& entry, int role) const {
    switch (role) {
    case Qt::DisplayRole:
        return programLabel(entry);
    case numberRole:
        return entry.program;
    case changedRole:
        return isChanged(entry);
    case comparedRole:
        return comparison_ ? QVariant(comparison_->differs(entry)) : QVariant();
    case Qt::DecorationRole:
        // The factory tree has no marks; the user's has a blank where a slot is unchanged, so
        // that the labels stay in line.
        return side_ == Side::modified ? QVariant(changedMarks_.decoration(isChanged(entry)))
                                       : QVariant();
    case Qt::BackgroundRole:
        return isCompared(entry) ? QVariant(ComparisonMarks::background()) : QVariant();
    case Qt::FontRole: {
        const bool changed = isChanged(entry);
        const bool compared = isCompared(entry);
        // With no value the view keeps its own font.
        if (!changed && !compared) {
            return {};
        }
        QFont font;
        font.setBold(changed);
        return compared ? ComparisonMarks::marked(font) : font;
    }
    case Qt::ToolTipRole: {
        QStringList lines;
        if (comparison_) {
            lines << comparison_->toolTip(entry,
                                          [this](const PresetEntry& e) { return labelOrSlot(e); });
        }
        if (isChanged(entry)) {
            lines << ChangedMarks::toolTip(
                labelOrSlot(PresetStore::findBySlot(store_->factory(), entry.bank, entry.program)));
        }
        // Empty texts are dropped before joining, so that they leave no blank line and a tooltip
        // with nothing to say is not shown.
        lines.removeAll(QString());
        return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
    }
    default:
        return {};
    }
}

// Bank nodes can be selected, but neither dragged nor dropped on; program nodes take drops only in
// the user's arrangement.
Qt::ItemFlags ArrangementModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalId() != bankNode) {
        flags |= Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
        if (side_ == Side::modified) {
            flags |= Qt::ItemIsDropEnabled;
        }
    }
    return flags;
}

QStringList ArrangementModel::mimeTypes() const {
    return {QString::fromLatin1(programMimeType)};
}

// Carries one program, the first among the indexes, and passes over bank nodes. The caller owns
// the result; with bank nodes alone it is null and no drag begins.
QMimeData* ArrangementModel::mimeData(const QModelIndexList& indexes) const {
    for (const QModelIndex& index : indexes) {
        if (const std::optional<PresetEntry> entry = entryOf(index)) {
            return ProgramMime::encode(*entry, programLabel(*entry)).release();
        }
    }
    return nullptr;
}

// The test shared by drop and paste. `parent` is the program node to be changed itself; a bank
// node or the empty area has no slot and is refused.
bool ArrangementModel::takesDrop(const QMimeData* data, const QModelIndex& parent) const {
    if (side_ != Side::modified || !slotOf(parent)) {
        return false;
    }
    const std::optional<PresetEntry> entry = ProgramMime::decode(data);
    if (!entry) {
        return false;
    }
    // Only a program this arrangement or the factory plays: bytes from elsewhere (another
    // program's clipboard) never name program data of their own.
    const auto plays = [&](const Presets& presets) {
        // Offset and size must both agree: a known offset with another size is refused.
        const PresetEntry found = PresetStore::findByOffset(presets, entry->offset);
        return !found.isNotFound() && found.size == entry->size;
    };
    return plays(store_->factory()) || plays(store_->modified());
}

// Row and column can be ignored: a drop on a node names that node as the parent, while one between
// two programs names their bank, which takesDrop() refuses.
bool ArrangementModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int /*row*/,
                                       int /*column*/, const QModelIndex& parent) const {
    return action == Qt::CopyAction && takesDrop(data, parent);
}

bool ArrangementModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                    int column, const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    // The check above has already decoded this data, so there is a value to take.
    return assign(parent, *ProgramMime::decode(data), tr("Drop on %1"));
}

bool ArrangementModel::paste(const QMimeData* data, const QModelIndex& index) {
    if (!takesDrop(data, index)) {
        return false;
    }
    return assign(index, *ProgramMime::decode(data), tr("Paste on %1"));
}

// Goes through assign() like a drop, so it is recorded for undo in the same way, and gives false
// when the slot already has its factory program.
bool ArrangementModel::restoreFactory(const QModelIndex& index) {
    const std::optional<Slot> slot = slotOf(index);
    if (side_ != Side::modified || !slot) {
        return false;
    }
    return assign(index, PresetStore::findBySlot(store_->factory(), slot->bank, slot->program),
                  tr("Restore factory program of %1"));
}

Qt::DropActions ArrangementModel::supportedDragActions() const {
    // Never a move: the view would then take the dragged program out of its tree.
    return Qt::CopyAction;
}

Qt::DropActions ArrangementModel::supportedDropActions() const {
    return side_ == Side::modified ? Qt::CopyAction : Qt::IgnoreAction;
}

// The order matters: the slot is read while the index is valid, the old arrangement copied before
// the store changes, and the recorder told last, when store and nodes agree.
bool ArrangementModel::assign(const QModelIndex& index, const PresetEntry& entry,
                              const QString& change) {
    const std::optional<Slot> slot = slotOf(index);
    if (side_ != Side::modified || !slot) {
        return false;
    }
    // The copy serves twice: to find out whether anything changed, and as the state the recorder
    // is given to go back to.
    const Presets before = store_->modified();
    PresetStore::assignSlot(store_->modified(), slot->bank, slot->program, entry.offset,
                            entry.size);
    if (store_->modified() == before) {
        return false;
    }
    // Read back from the store, because `entry` may still bear the slot it came from: a program
    // dragged from 000:005 to 007:003 has bank 0 and program 5.
    const PresetEntry now = PresetStore::findBySlot(store_->modified(), slot->bank, slot->program);
    if (programLabel(now).isEmpty()) {
        // After this `index` is stale, so the code below uses only `slot`. reload() emits
        // changesShown() itself; the other branch has to do so on its own.
        reload(); // a program without a name has no node
    } else {
        banks_[static_cast<std::size_t>(index.internalId() - 1)]
            .programs[static_cast<std::size_t>(index.row())] = now;
        // Naming no roles means that any may have changed: label, marks, font and tooltip all
        // depend on the program.
        Q_EMIT dataChanged(index, index);
        Q_EMIT changesShown();
    }
    if (recorder_) {
        recorder_(change.arg(slotText(slot->bank, slot->program)), before);
    }
    return true;
}

} // namespace tesseler
