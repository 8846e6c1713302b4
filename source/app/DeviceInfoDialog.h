// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/DownloadDevice.h"
#include "midi/MidiInput.h"
#include "midi/MidiPort.h"
#include "midi/MidiSystem.h"
#include "midi/SysexReplies.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <mutex>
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
// once it is whole, hands the text to the dialog under repliesMutex_, posting one queued call to
// show what is waiting, never touching a control itself. The text crosses under our own lock rather
// than inside the queued call, so the thread sanitizer, which cannot see Qt's locks, sees the
// hand-off. The input port is closed before the dialog's windows go (when the modal run ends) and
// before the listener is destroyed, so no reply reaches a dialog that is gone.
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
    // MIDI thread: keeps the text of a finished reply for the GUI thread.
    void handReply(std::string text);
    // GUI thread: shows the replies handed in.
    Q_INVOKABLE void showReplies();

    std::unique_ptr<MidiSystem> ownMidi_;
    MidiSystem& midi_;
    std::mutex repliesMutex_;
    std::vector<std::string> replies_; // under repliesMutex_
    bool showPosted_ = false;          // under repliesMutex_
    std::vector<MidiPort> inputs_;     // the lists' entries, in order
    std::vector<MidiPort> outputs_;
    std::unique_ptr<Ui::DeviceInfoDialog> ui_;
    std::unique_ptr<SysexReplies> listener_;
    // Declared after the listener, so destroyed before it.
    std::unique_ptr<MidiInput> inputPort_;
};

} // namespace tesseler
