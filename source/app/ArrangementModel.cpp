// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ArrangementModel.h"

#include "presets/ArrangementListing.h"
#include "presets/PresetStore.h"

#include <QBrush>
#include <QColor>
#include <QDataStream>
#include <QFont>
#include <QIODevice>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>

namespace tesseler {

namespace {

constexpr quintptr bankNode = 0;

QString slotText(std::int32_t bank, std::int32_t program) {
    return QString::asprintf("%03d:%03d", bank, program);
}

bool sameProgram(const PresetEntry& a, const PresetEntry& b) {
    return a.offset == b.offset && a.size == b.size;
}

// A filled diamond: a shape, not a colour, tells a changed slot.
QPixmap diamond(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QPointF points[] = {{8, 3}, {13, 8}, {8, 13}, {3, 8}};
    painter.drawPolygon(points, 4);
    return pixmap;
}

} // namespace

ArrangementModel::ArrangementModel(PresetStore& store, Side side, const QPalette& palette,
                                   QObject* parent)
    : QAbstractItemModel(parent), store_(&store), side_(side) {
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    blank_ = QIcon(blank);
    setPalette(palette);
    build();
}

const Presets& ArrangementModel::presets() const {
    return side_ == Side::factory ? store_->factory() : store_->modified();
}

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

int ArrangementModel::changedSlotCount(const Presets& factory, const Presets& modified) {
    int changed = 0;
    for (const PresetEntry& now : modified.entries) {
        if (!sameProgram(PresetStore::findBySlot(factory, now.bank, now.program), now)) {
            ++changed;
        }
    }
    return changed;
}

void ArrangementModel::build() {
    banks_.clear();
    for (const PresetEntry& entry : PresetStore::sortedForDisplay(presets())) {
        if (programLabel(entry).isEmpty()) {
            continue; // a slot without a name has no node
        }
        if (banks_.empty() || banks_.back().number != entry.bank) {
            const QString name = bankName(entry.bank);
            banks_.push_back(Bank{entry.bank,
                                  name.isEmpty() ? tr("Bank %1").arg(entry.bank)
                                                 : tr("Bank %1 / %2").arg(entry.bank).arg(name),
                                  {}});
        }
        banks_.back().programs.push_back(entry);
    }
}

void ArrangementModel::reload() {
    beginResetModel();
    build();
    endResetModel();
    Q_EMIT changesShown();
}

void ArrangementModel::setPalette(const QPalette& palette) {
    mark_ = QIcon();
    mark_.addPixmap(diamond(palette.color(QPalette::Active, QPalette::Text)), QIcon::Normal);
    mark_.addPixmap(diamond(palette.color(QPalette::Active, QPalette::HighlightedText)),
                    QIcon::Selected);
    mark_.addPixmap(diamond(palette.color(QPalette::Disabled, QPalette::Text)), QIcon::Disabled);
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

const ArrangementModel::Bank* ArrangementModel::bankOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.internalId() == bankNode) {
        return nullptr;
    }
    return &banks_[static_cast<std::size_t>(index.internalId() - 1)];
}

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
    return side_ == Side::modified &&
           !sameProgram(PresetStore::findBySlot(store_->factory(), entry.bank, entry.program),
                        entry);
}

void ArrangementModel::compareWith(std::vector<PresetEntry> slots, const QString& label) {
    comparison_ = Comparison{std::move(slots), label};
    comparisonChanged();
}

void ArrangementModel::clearComparison() {
    if (!comparison_) {
        return;
    }
    comparison_.reset();
    comparisonChanged();
}

void ArrangementModel::comparisonChanged() {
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

std::optional<std::optional<PresetEntry>>
ArrangementModel::comparedDifference(const PresetEntry& entry) const {
    if (!comparison_) {
        return std::nullopt;
    }
    for (const PresetEntry& other : comparison_->slots) {
        if (other.bank == entry.bank && other.program == entry.program) {
            if (sameProgram(other, entry)) {
                return std::nullopt;
            }
            return std::optional<PresetEntry>(other);
        }
    }
    return std::optional<PresetEntry>(); // the other arrangement has no such slot
}

QBrush ArrangementModel::comparedBackground() {
    // Translucent, so that the selection and a dark theme show through.
    return QBrush(QColor(255, 176, 0, 96));
}

QString ArrangementModel::comparedToolTip(const QString& label, const QString& there) {
    return tr("Differs from %1, which plays %2 here").arg(label, there);
}

int ArrangementModel::differingCount() const {
    if (!comparison_) {
        return 0;
    }
    int differing = 0;
    for (const PresetEntry& entry : presets().entries) {
        if (comparedDifference(entry)) {
            ++differing;
        }
    }
    return differing;
}

QVariant ArrangementModel::comparedData(const PresetEntry& entry, int role) const {
    if (!comparison_ || (role != comparedRole && role != Qt::BackgroundRole &&
                         role != Qt::FontRole && role != Qt::ToolTipRole)) {
        return {};
    }
    const auto difference = comparedDifference(entry);
    if (role == comparedRole) {
        return difference.has_value();
    }
    if (!difference) {
        return {};
    }
    switch (role) {
    case Qt::BackgroundRole:
        return comparedBackground();
    case Qt::FontRole: {
        // A shape as well as a colour: italic and underlined, bold when also changed.
        QFont font;
        font.setBold(isChanged(entry));
        font.setItalic(true);
        font.setUnderline(true);
        return font;
    }
    default: {
        const QString there = !*difference ? tr("no such slot") : [&] {
            const QString label = programLabel(**difference);
            return label.isEmpty() ? slotText((*difference)->bank, (*difference)->program) : label;
        }();
        QString tip = comparedToolTip(comparison_->label, there);
        if (isChanged(entry)) {
            const QString factory =
                programLabel(PresetStore::findBySlot(store_->factory(), entry.bank, entry.program));
            tip += QLatin1Char('\n') +
                   tr("Changed; the factory program of this slot is %1")
                       .arg(factory.isEmpty() ? slotText(entry.bank, entry.program) : factory);
        }
        return tip;
    }
    }
}

int ArrangementModel::changedCount() const {
    return changedSlotCount(store_->factory(), store_->modified());
}

QVariant ArrangementModel::data(const QModelIndex& index, int role) const {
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
            return std::any_of(
                bank.programs.begin(), bank.programs.end(),
                [this](const PresetEntry& e) { return comparedDifference(e).has_value(); });
        default:
            return {};
        }
    }
    const PresetEntry entry = *entryOf(index);
    if (QVariant compared = comparedData(entry, role); compared.isValid()) {
        return compared;
    }
    switch (role) {
    case Qt::DisplayRole:
        return programLabel(entry);
    case numberRole:
        return entry.program;
    case changedRole:
        return isChanged(entry);
    case Qt::DecorationRole:
        // The factory tree has no marks; the user's has a blank where a slot is unchanged, so
        // that the labels stay in line.
        return side_ == Side::modified ? QVariant(isChanged(entry) ? mark_ : blank_) : QVariant();
    case Qt::FontRole:
        if (isChanged(entry)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ToolTipRole: {
        if (!isChanged(entry)) {
            return {};
        }
        QString factory =
            programLabel(PresetStore::findBySlot(store_->factory(), entry.bank, entry.program));
        return tr("Changed; the factory program of this slot is %1")
            .arg(factory.isEmpty() ? slotText(entry.bank, entry.program) : factory);
    }
    default:
        return {};
    }
}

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

QMimeData* ArrangementModel::mimeData(const QModelIndexList& indexes) const {
    for (const QModelIndex& index : indexes) {
        const std::optional<PresetEntry> entry = entryOf(index);
        if (!entry) {
            continue;
        }
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << qint32{entry->bank} << qint32{entry->program} << qint32{entry->offset}
            << qint32{entry->size};
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(programMimeType), bytes);
        // The label, for whatever else the user pastes into.
        data->setText(programLabel(*entry));
        return data;
    }
    return nullptr;
}

std::optional<PresetEntry> ArrangementModel::decode(const QMimeData* data) {
    if (data == nullptr) {
        return std::nullopt;
    }
    const QByteArray bytes = data->data(QString::fromLatin1(programMimeType));
    QDataStream in(bytes);
    qint32 bank = 0;
    qint32 program = 0;
    qint32 offset = 0;
    qint32 size = 0;
    in >> bank >> program >> offset >> size;
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        return std::nullopt;
    }
    return PresetEntry{offset, size, bank, program};
}

bool ArrangementModel::takesDrop(const QMimeData* data, const QModelIndex& parent) const {
    if (side_ != Side::modified || !slotOf(parent)) {
        return false;
    }
    const std::optional<PresetEntry> entry = decode(data);
    if (!entry) {
        return false;
    }
    // Only a program this arrangement or the factory plays: bytes from elsewhere (another
    // program's clipboard) never name program data of their own.
    const auto plays = [&](const Presets& presets) {
        const PresetEntry found = PresetStore::findByOffset(presets, entry->offset);
        return !found.isNotFound() && found.size == entry->size;
    };
    return plays(store_->factory()) || plays(store_->modified());
}

bool ArrangementModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int /*row*/,
                                       int /*column*/, const QModelIndex& parent) const {
    return action == Qt::CopyAction && takesDrop(data, parent);
}

bool ArrangementModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                    int column, const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    return assign(parent, *decode(data), tr("Drop on %1"));
}

bool ArrangementModel::paste(const QMimeData* data, const QModelIndex& index) {
    if (!takesDrop(data, index)) {
        return false;
    }
    return assign(index, *decode(data), tr("Paste on %1"));
}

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

bool ArrangementModel::assign(const QModelIndex& index, const PresetEntry& entry,
                              const QString& change) {
    const std::optional<Slot> slot = slotOf(index);
    if (side_ != Side::modified || !slot) {
        return false;
    }
    const Presets before = store_->modified();
    PresetStore::assignSlot(store_->modified(), slot->bank, slot->program, entry.offset,
                            entry.size);
    if (store_->modified() == before) {
        return false;
    }
    const PresetEntry now = PresetStore::findBySlot(store_->modified(), slot->bank, slot->program);
    if (programLabel(now).isEmpty()) {
        reload(); // a program without a name has no node
    } else {
        banks_[static_cast<std::size_t>(index.internalId() - 1)]
            .programs[static_cast<std::size_t>(index.row())] = now;
        Q_EMIT dataChanged(index, index);
        Q_EMIT changesShown();
    }
    if (recorder_) {
        recorder_(change.arg(slotText(slot->bank, slot->program)), before);
    }
    return true;
}

} // namespace tesseler
