// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "GuiHandOff.h"
#include "firmware/DownloadDevice.h"
#include "midi/MidiInput.h"
#include "midi/MidiPort.h"
#include "midi/MidiSystem.h"
#include "midi/SysexReplies.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class DeviceInfoDialog;
}

namespace tesseler {

// Sends a keyboard the report request over a chosen MIDI output and shows the reply that comes
// back on a chosen MIDI input.
//
// Threads: the dialog, its controls and its ports belong to the GUI thread. The input listener
// (SysexReplies) runs on the MIDI system's thread: it gathers the reply under its own lock and,
// once it is whole, posts its text to the GUI thread (GuiHandOff), never touching a control
// itself. The input port is closed before the dialog's windows go (when the modal run ends) and
// before the listener and the hand-off are destroyed, so no reply reaches a dialog that is gone.
class DeviceInfoDialog : public QDialog {
    Q_OBJECT
public:
    // Without a MidiSystem the dialog keeps one of its own.
    explicit DeviceInfoDialog(QWidget* parent = nullptr);
    explicit DeviceInfoDialog(MidiSystem& midi, QWidget* parent = nullptr);
    ~DeviceInfoDialog() override;

    void done(int result) override;

    // Opens on the ports of the keyboard chosen in the window; without one, says so.
    void choosePorts(const std::optional<DownloadDevice>& keyboard);

    bool hasInputPort() const { return inputPort_ != nullptr; }
    QString reportText() const;

    void OnGetInfo();
    void OnClear();
    void OnInputSelChange();

private:
    DeviceInfoDialog(std::unique_ptr<MidiSystem> ownMidi, MidiSystem* midi, QWidget* parent);
    void reopenInput();
    void appendReport(const QString& text);

    std::unique_ptr<MidiSystem> ownMidi_;
    MidiSystem& midi_;
    std::vector<MidiPort> inputs_; // the lists' entries, in order
    std::vector<MidiPort> outputs_;
    std::unique_ptr<Ui::DeviceInfoDialog> ui_;
    GuiHandOff handOff_;
    std::unique_ptr<SysexReplies> listener_;
    // Declared after the listener, so destroyed before it.
    std::unique_ptr<MidiInput> inputPort_;
};

} // namespace tesseler
