// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The arrangement model and its find proxy without any widget: Qt's model checks, drops, pastes
// and restores as the user's arrangement takes them, and what a find text leaves.
#include "ArrangementModel.h"

#include "ProgramFindProxy.h"
#include "TempFolder.h"
#include "presets/PresetStore.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <gtest/gtest.h>
#include <memory>

namespace tesseler {
namespace {

using Side = ArrangementModel::Side;
using Slot = ArrangementModel::Slot;

class ArrangementModelTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    PresetStore store{folder.path()};
    ArrangementModel factory{store, Side::factory, QGuiApplication::palette()};
    ArrangementModel modified{store, Side::modified, QGuiApplication::palette()};
    // Every signal and answer of both models checked as the tests change them.
    QAbstractItemModelTester factoryChecks{&factory,
                                           QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester modifiedChecks{&modified,
                                            QAbstractItemModelTester::FailureReportingMode::Fatal};
    struct Record {
        QString change;
        Presets before;
    };
    std::vector<Record> records;

    void SetUp() override {
        modified.setRecorder([this](const QString& change, const Presets& before) {
            records.push_back({change, before});
        });
    }

    QString label(const ArrangementModel& model, Slot slot) const {
        return model.indexOf(slot).data().toString();
    }
    // What a drag of the slot's node carries.
    std::unique_ptr<QMimeData> dragged(const ArrangementModel& model, Slot slot) const {
        return std::unique_ptr<QMimeData>(model.mimeData({model.indexOf(slot)}));
    }
};

TEST_F(ArrangementModelTest, BanksHoldTheNamedProgramsInDisplayOrder) {
    ASSERT_GT(factory.rowCount(), 1);
    const QModelIndex first = factory.index(0, 0);
    EXPECT_EQ(first.data(ArrangementModel::numberRole).toInt(), 7); // bank 7 leads
    EXPECT_TRUE(first.data().toString().startsWith(QStringLiteral("Bank 7")));
    EXPECT_EQ(factory.index(0, 0, first).data().toString(), QStringLiteral("007:000 Grand Piano"));
    EXPECT_EQ(label(factory, {7, 11}), QStringLiteral("007:011 Pipe Organ"));
    EXPECT_EQ(factory.slotOf(factory.indexOf({7, 11})), (Slot{7, 11}));
    EXPECT_FALSE(factory.slotOf(first));
    // Nothing changed yet: no marks, no count, the same tree on both sides.
    EXPECT_EQ(modified.changedCount(), 0);
    EXPECT_EQ(modified.rowCount(), factory.rowCount());
    EXPECT_FALSE(modified.indexOf({7, 11}).data(ArrangementModel::changedRole).toBool());
    // A bank node takes no drop; only the user's program nodes do.
    EXPECT_FALSE(modified.flags(modified.bankIndex(7)) & Qt::ItemIsDropEnabled);
    EXPECT_TRUE(modified.flags(modified.indexOf({7, 3})) & Qt::ItemIsDropEnabled);
    EXPECT_FALSE(factory.flags(factory.indexOf({7, 3})) & Qt::ItemIsDropEnabled);
    EXPECT_TRUE(factory.flags(factory.indexOf({7, 3})) & Qt::ItemIsDragEnabled);
}

// Drops as the model's drag and drop carries them: from either tree onto each kind of node.
TEST_F(ArrangementModelTest, DropsChangeOnlyAProgramNodeOfTheUsersArrangement) {
    struct Case {
        const char* name;
        Side from;
        Slot dragged;
        Side onto;
        bool onBank;
        Slot target;
        bool accepts; // a place that takes the drop
        bool changes;
    };
    const Case cases[] = {
        {"factory onto a user slot",
         Side::factory,
         {7, 11},
         Side::modified,
         false,
         {7, 3},
         true,
         true},
        {"user slot onto another",
         Side::modified,
         {7, 0},
         Side::modified,
         false,
         {7, 4},
         true,
         true},
        {"onto a bank node", Side::factory, {7, 11}, Side::modified, true, {7, 0}, false, false},
        {"onto the factory", Side::factory, {7, 11}, Side::factory, false, {7, 3}, false, false},
        {"onto itself", Side::modified, {7, 5}, Side::modified, false, {7, 5}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records.clear();
        ArrangementModel& source = c.from == Side::factory ? factory : modified;
        ArrangementModel& target = c.onto == Side::factory ? factory : modified;
        const auto data = dragged(source, c.dragged);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text(), label(source, c.dragged)); // for other programs
        const QModelIndex on =
            c.onBank ? target.bankIndex(c.target.bank) : target.indexOf(c.target);
        const QString draggedLabel = label(source, c.dragged).mid(8);
        EXPECT_EQ(target.canDropMimeData(data.get(), Qt::CopyAction, -1, -1, on), c.accepts);
        EXPECT_EQ(target.dropMimeData(data.get(), Qt::CopyAction, -1, -1, on), c.changes);
        if (!c.changes) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].change,
                  QString::asprintf("Drop on %03d:%03d", c.target.bank, c.target.program));
        const QModelIndex now = modified.indexOf(c.target);
        EXPECT_EQ(now.data().toString().mid(8), draggedLabel);
        EXPECT_TRUE(now.data(ArrangementModel::changedRole).toBool());
        EXPECT_TRUE(now.data(Qt::FontRole).value<QFont>().bold());
        EXPECT_TRUE(now.data(Qt::ToolTipRole).toString().contains(label(factory, c.target)));
        // The user's tree says nothing else changed.
        EXPECT_EQ(store.modified().entries.size(), records[0].before.entries.size());
    }
    EXPECT_EQ(modified.changedCount(), 2);
    // A move would take the dragged program out of its tree.
    EXPECT_EQ(factory.supportedDragActions(), Qt::CopyAction);
    EXPECT_FALSE(modified.canDropMimeData(dragged(factory, {7, 11}).get(), Qt::MoveAction, -1, -1,
                                          modified.indexOf({7, 3})));
}

// Paste and drop are one assign; what the clipboard holds from elsewhere is never taken.
TEST_F(ArrangementModelTest, PasteTakesOnlyAProgramTheArrangementsPlay) {
    const auto organ = dragged(factory, {7, 11});
    ASSERT_TRUE(modified.paste(organ.get(), modified.indexOf({7, 3})));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].change, QStringLiteral("Paste on 007:003"));
    EXPECT_FALSE(modified.paste(organ.get(), modified.indexOf({7, 3}))); // nothing changes
    EXPECT_EQ(records.size(), 1u);

    const auto damaged = [](const QByteArray& bytes) {
        auto data = std::make_unique<QMimeData>();
        data->setData(QString::fromLatin1(ArrangementModel::programMimeType), bytes);
        return data;
    };
    QByteArray good = organ->data(QString::fromLatin1(ArrangementModel::programMimeType));
    QByteArray otherOffset = good;
    otherOffset[11] = static_cast<char>(otherOffset[11] ^ 0x01); // the offset's low byte
    std::vector<std::unique_ptr<QMimeData>> foreign;
    foreign.push_back(std::make_unique<QMimeData>());
    foreign.back()->setText(QStringLiteral("007:011 Pipe Organ"));
    foreign.push_back(damaged(good.left(15)));
    foreign.push_back(damaged(good + '\0'));
    foreign.push_back(damaged(otherOffset));
    for (const auto& data : foreign)
        EXPECT_FALSE(modified.paste(data.get(), modified.indexOf({7, 4})));
    EXPECT_FALSE(modified.paste(nullptr, modified.indexOf({7, 4})));
    EXPECT_EQ(records.size(), 1u);
    EXPECT_FALSE(modified.paste(organ.get(), modified.bankIndex(7)));

    // Restore gives the slot its factory program back, as a change of its own.
    EXPECT_TRUE(modified.restoreFactory(modified.indexOf({7, 3})));
    EXPECT_EQ(records.back().change, QStringLiteral("Restore factory program of 007:003"));
    EXPECT_FALSE(modified.indexOf({7, 3}).data(ArrangementModel::changedRole).toBool());
    EXPECT_TRUE(modified.indexOf({7, 3}).data(Qt::ToolTipRole).isNull());
    EXPECT_EQ(store.modified(), store.factory());
    EXPECT_FALSE(modified.restoreFactory(modified.indexOf({7, 3})));
}

// The store changed as a whole (undo, load): the tree follows on reload.
TEST_F(ArrangementModelTest, ReloadFollowsTheStore) {
    const PresetEntry organ = PresetStore::findBySlot(store.factory(), 7, 11);
    PresetStore::assignSlot(store.modified(), 7, 3, organ.offset, organ.size);
    modified.reload();
    EXPECT_EQ(label(modified, {7, 3}).mid(8), QStringLiteral("Pipe Organ"));
    EXPECT_EQ(modified.changedCount(), 1);
    store.modified() = store.factory();
    modified.reload();
    EXPECT_EQ(modified.changedCount(), 0);
    modified.setPalette(QGuiApplication::palette()); // marks redrawn, checked by the tester
}

// A user package file keeps the factory's slots, so an arrangement with other banks is put in
// the store directly: programs 0..2 of bank 0 in bank 10 and 3..4 in bank 2.
TEST_F(ArrangementModelTest, OtherBanksFollowSevenAndZeroInAscendingOrderWithPlainNames) {
    for (PresetEntry& entry : store.modified().entries) {
        if (entry.bank == 0 && entry.program <= 4) {
            entry.bank = entry.program <= 2 ? 10 : 2;
        }
    }
    modified.reload();
    struct Bank {
        const char* label;
        int number;
        int programs;
    };
    const Bank expected[] = {{"Bank 7 / Keys Bank", 7, 64},
                             {"Bank 0 / GM Bank", 0, 123},
                             {"Bank 2", 2, 2},
                             {"Bank 10", 10, 3},
                             {"Bank 128 / GM Drums", 128, 10}};
    ASSERT_EQ(modified.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(expected[row].label);
        const QModelIndex bank = modified.index(row, 0);
        EXPECT_EQ(bank.data().toString(), QString::fromLatin1(expected[row].label));
        EXPECT_EQ(bank.data(ArrangementModel::numberRole).toInt(), expected[row].number);
        EXPECT_EQ(modified.rowCount(bank), expected[row].programs);
    }
    EXPECT_EQ(label(modified, {10, 0}).left(8), QStringLiteral("010:000 "));
    EXPECT_EQ(factory.rowCount(), 3);

    store.modified() = Presets{};
    modified.reload();
    EXPECT_EQ(modified.rowCount(), 0);
}

// Against an arrangement that plays another program in 7:2 (named with the slot's numbers), has
// no 7:1 and names 7:3 twice (the first as the user's has it): each mark and tooltip line, on a
// slot that is also changed (7:0) and on those that are not.
TEST_F(ArrangementModelTest, ComparisonMarksJoinTheChangedMarks) {
    const auto entry = [&](Slot slot) {
        return PresetStore::findBySlot(store.factory(), slot.bank, slot.program);
    };
    PresetStore::assignSlot(store.modified(), 7, 0, entry({7, 5}).offset, entry({7, 5}).size);
    modified.reload();
    std::vector<PresetEntry> other;
    for (const PresetEntry& slot : store.factory().entries) {
        if (slot.bank == 7 && slot.program == 1) {
            continue;
        }
        other.push_back(slot);
        if (slot.bank == 7 && slot.program == 2) {
            other.back().offset = entry({7, 11}).offset;
            other.back().size = entry({7, 11}).size;
        }
    }
    PresetEntry again = entry({7, 11});
    again.program = 3;
    other.push_back(again);
    modified.compareWith(other, QStringLiteral("other.tessel"));

    const QString changed =
        QStringLiteral("Changed; the factory program of this slot is 007:000 Grand Piano");
    struct Case {
        Slot slot;
        QString toolTip; // empty: none
        bool bold;
        bool marked;
    };
    const Case cases[] = {
        {{7, 0},
         QStringLiteral("Differs from other.tessel, which plays 007:000 Grand Piano here\n") +
             changed,
         true,
         true},
        {{7, 1},
         QStringLiteral("Differs from other.tessel, which plays no such slot here"),
         false,
         true},
        {{7, 2},
         QStringLiteral("Differs from other.tessel, which plays 007:002 Pipe Organ here"),
         false,
         true},
        {{7, 3}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot.program);
        const QModelIndex node = modified.indexOf(c.slot);
        EXPECT_EQ(node.data(ArrangementModel::comparedRole).toBool(), c.marked);
        EXPECT_EQ(node.data(Qt::ToolTipRole).toString(), c.toolTip);
        EXPECT_EQ(node.data(Qt::BackgroundRole).isValid(), c.marked);
        const QVariant font = node.data(Qt::FontRole);
        EXPECT_EQ(font.isValid(), c.bold || c.marked);
        EXPECT_EQ(font.value<QFont>().bold(), c.bold);
        EXPECT_EQ(font.value<QFont>().italic(), c.marked);
        EXPECT_EQ(font.value<QFont>().underline(), c.marked);
    }
    EXPECT_EQ(modified.differingCount(), 3);

    modified.clearComparison();
    EXPECT_EQ(modified.differingCount(), 0);
    EXPECT_EQ(modified.indexOf({7, 0}).data(Qt::ToolTipRole).toString(), changed);
    EXPECT_FALSE(modified.indexOf({7, 0}).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_FALSE(modified.indexOf({7, 1}).data(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(modified.indexOf({7, 2}).data(Qt::BackgroundRole).isValid());
}

TEST_F(ArrangementModelTest, FindLeavesTheProgramsItNamesUnderTheirBanks) {
    ProgramFindProxy find;
    find.setSourceModel(&modified);
    QAbstractItemModelTester checks{&find, QAbstractItemModelTester::FailureReportingMode::Fatal};
    int all = 0;
    for (int row = 0; row < modified.rowCount(); ++row)
        all += modified.rowCount(modified.index(row, 0));
    const int bank7 = modified.rowCount(modified.bankIndex(7));
    struct Case {
        const char* text;
        int programs; // -1: some, each with "piano" in its label
        int banks;
    };
    const Case cases[] = {
        {"", all, modified.rowCount()}, {"7:3", 1, 1}, {" 7 : ", bank7, 1}, {"piano", -1, 0},
        {"no such program", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        find.setFindText(QString::fromLatin1(c.text));
        if (c.programs >= 0) {
            EXPECT_EQ(find.programCount(), c.programs);
            EXPECT_EQ(find.rowCount(), c.banks);
            continue;
        }
        EXPECT_GT(find.programCount(), 0);
        for (int row = 0; row < find.rowCount(); ++row) {
            const QModelIndex bank = find.index(row, 0);
            EXPECT_GT(find.rowCount(bank), 0); // no bank stands empty
            for (int program = 0; program < find.rowCount(bank); ++program)
                EXPECT_TRUE(find.index(program, 0, bank)
                                .data()
                                .toString()
                                .contains(QStringLiteral("piano"), Qt::CaseInsensitive));
        }
    }
    // A drop under a find: the slot's new label is found at once.
    find.setFindText(QStringLiteral("organ"));
    const int organs = find.programCount();
    ASSERT_TRUE(modified.dropMimeData(dragged(factory, {7, 11}).get(), Qt::CopyAction, -1, -1,
                                      modified.indexOf({7, 3})));
    EXPECT_EQ(find.programCount(), organs + 1);
}

} // namespace
} // namespace tesseler
