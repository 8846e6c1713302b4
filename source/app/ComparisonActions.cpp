// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ComparisonActions.h"

#include "ArrangementDocument.h"
#include "WindowMemory.h"
#include "app/AppTranslator.h"
#include "app/UserPrompts.h"
#include "history/KeyboardHistory.h"
#include "presets/ArrangementFileError.h"
#include "presets/PresetStore.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>

namespace tesseler {

// Finds an arrangement to compare the user's with, from a file or from the download history, and
// hands it to the window through the hooks. Both ways end in show, which sets the comparison,
// enables the clear entry and reports the count; when there is nothing to compare with, they
// return before it and leave an earlier comparison standing. The file way borrows the store's
// modified arrangement for the load and puts the user's back afterwards.
ComparisonActions::ComparisonActions(QWidget& window, PresetStore& store, UserPrompts& prompts,
                                     WindowMemory& memory, Hooks hooks)
    : QObject(&window), window_(&window), store_(&store), prompts_(&prompts), memory_(&memory),
      hooks_(std::move(hooks)), menu_(new QMenu(tr("Co&mpare With"), &window)) {
    menu_->setObjectName(QStringLiteral("compareMenu"));
    QAction* file =
        menu_->addAction(tr("Arrangement &File..."), this, &ComparisonActions::compareWithFile);
    file->setObjectName(QStringLiteral("compareFileAction"));
    QAction* keyboard = menu_->addAction(tr("What the &Keyboard Last Received"), this,
                                         &ComparisonActions::compareWithKeyboard);
    keyboard->setObjectName(QStringLiteral("compareKeyboardAction"));
    menu_->addSeparator();
    clear_ = menu_->addAction(tr("C&lear Comparison"), this, &ComparisonActions::clear);
    clear_->setObjectName(QStringLiteral("clearComparisonAction"));
    // Enabled by show and disabled again by clear, so the entry can be chosen only while a
    // comparison is set.
    clear_->setEnabled(false);
}

void ComparisonActions::compareWithFile() {
    const QString path = prompts_->openFileName(window_, ArrangementDocument::filter(),
                                                QStringLiteral("tessel"), memory_->lastFolder());
    if (path.isEmpty()) {
        return;
    }
    // The file's lines over the factory arrangement, read through the store as Load reads them;
    // the user's arrangement is given back before anything is shown.
    std::vector<PresetEntry> slots;
    {
        const Presets shown = store_->modified();
        // Runs on every way out of the block, the return after a failed load included, so a partly
        // loaded file never stays in the store. It refers to the copy above, which must be
        // declared first to outlive it.
        const auto giveBack = qScopeGuard([&] { store_->modified() = shown; });
        store_->modified() = store_->factory();
        try {
            store_->loadArrangement(std::filesystem::path(path.toStdString()));
        } catch (const ArrangementFileError& e) {
            prompts_->message(window_, UserPrompts::Icon::error, tr("Nothing to compare with"),
                              AppTranslator::translate(e.text()));
            return;
        }
        // Has to be copied out before the block ends, when the guard overwrites the loaded entries
        // with the user's.
        slots = store_->modified().entries;
    }
    // Outside the block on purpose: show counts the differing slots, and that count needs the
    // user's arrangement back in the store.
    show({std::move(slots), QFileInfo(path).fileName()});
}

void ComparisonActions::compareWithKeyboard() {
    const std::optional<DownloadDevice> keyboard = hooks_.chosenKeyboard();
    if (!keyboard) {
        prompts_->message(window_, UserPrompts::Icon::information, tr("Nothing to compare with"),
                          tr("Choose a keyboard in the Device list first."));
        return;
    }
    // Decoded for display only; the history is searched with the undecoded name.
    const QString name = QString::fromLocal8Bit(keyboard->name.data(),
                                                static_cast<qsizetype>(keyboard->name.size()));
    const KeyboardHistory::Contents history = KeyboardHistory(store_->userFolderPath()).read();
    const KeyboardRecord* record = history.find(keyboard->name);
    // A record without downloads is treated like no record, so last() below has an entry to
    // return.
    if (record == nullptr || record->downloads.empty()) {
        prompts_->message(
            window_, UserPrompts::Icon::information, tr("Nothing to compare with"),
            tr("Nothing was downloaded to %1 yet, so what it holds is not known.").arg(name));
        return;
    }
    show({record->last().slots, tr("what %1 last received").arg(name)});
    if (record->halfWritten()) {
        // The marks show what that download meant to send; the keyboard holds none of it whole.
        prompts_->message(window_, UserPrompts::Icon::warning, tr("Keyboard half-written"),
                          tr("The last download to %1 did not complete, so it holds a "
                             "half-written image, not the arrangement compared with. Power it "
                             "off and on and download again.")
                              .arg(name));
    }
}

void ComparisonActions::show(Against against) {
    // Kept as a copy, since the next line moves the comparison away and the status text still
    // needs its label.
    const QString label = against.label;
    hooks_.compare(std::move(against));
    clear_->setEnabled(true);
    // The count is asked for after the compare hook has run, so that it belongs to the new
    // comparison.
    hooks_.showStatus(tr("Slots that differ from %1: %2").arg(label).arg(hooks_.differing()));
}

void ComparisonActions::clear() {
    // An empty optional tells the hook to remove the marks.
    hooks_.compare(std::nullopt);
    clear_->setEnabled(false);
    hooks_.showStatus(tr("Comparison cleared"));
}

} // namespace tesseler
