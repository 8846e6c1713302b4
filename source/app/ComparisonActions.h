// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/DownloadDevice.h"
#include "presets/PresetEntry.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace tesseler {

class PresetStore;
class UserPrompts;
class WindowMemory;

// The Keyboard menu's "Compare With" entries: the slots of the user's tree that play another
// program than an arrangement file, or than what the chosen keyboard last received (from the
// download history), are marked until the comparison is cleared. The marks are the user's
// model's (ArrangementModel::comparedRole); they follow the arrangement as it changes.
//
// Threads: GUI thread only.
class ComparisonActions : public QObject {
    Q_OBJECT
public:
    struct Against {
        std::vector<PresetEntry> slots;
        QString label; // "live.tessel", "what Bench Keys last received"
    };
    struct Hooks {
        std::function<std::optional<DownloadDevice>()> chosenKeyboard;
        // Marks the user's tree against the arrangement; nothing: the marks go.
        std::function<void(const std::optional<Against>&)> compare;
        // How many slots differ from the arrangement compared with.
        std::function<int()> differing;
        std::function<void(const QString&)> showStatus;
    };

    ComparisonActions(QWidget& window, PresetStore& store, UserPrompts& prompts,
                      WindowMemory& memory, Hooks hooks);

    // "Compare With", for the Keyboard menu; a child of the window.
    QMenu* menu() const { return menu_; }
    void compareWithFile();
    void compareWithKeyboard();
    void clear();

private:
    void show(Against against);

    QWidget* window_;
    PresetStore* store_;
    UserPrompts* prompts_;
    WindowMemory* memory_;
    Hooks hooks_;
    QMenu* menu_;
    QAction* clear_;
};

} // namespace tesseler
