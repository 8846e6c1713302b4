// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DeviceInfoDialog.h"

#include "firmware/KeyboardSettings.h"
#include "midi/MidiOutput.h"
#include "midi/ReportCollector.h"
#include "ui_DeviceInfoDialog.h"

#include <utility>

namespace tesseler {

namespace {

// Asks a keyboard for its report and shows the answer as text. OnGetInfo sends the request over
// the chosen output; the answer comes in separately through the port that reopenInput opened,
// passes the listener on the MIDI thread and reaches appendReport by way of the hand-off. An input
// must therefore be open before the request is sent, or the reply is not seen. The lists and the
// port vectors share their order, so a list index is also a vector index.
QString fromNarrow(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

DeviceInfoDialog::DeviceInfoDialog(QWidget* parent)
    : DeviceInfoDialog(std::make_unique<MidiSystem>(), nullptr, parent) {}

DeviceInfoDialog::DeviceInfoDialog(MidiSystem& midi, QWidget* parent)
    : DeviceInfoDialog(nullptr, &midi, parent) {}

// The public constructors pass either a system to own or one to borrow. ownMidi_ is declared
// before midi_, so it is already filled when the reference binds to it.
DeviceInfoDialog::DeviceInfoDialog(std::unique_ptr<MidiSystem> ownMidi, MidiSystem* midi,
                                   QWidget* parent)
    : QDialog(parent), ownMidi_(std::move(ownMidi)), midi_(midi ? *midi : *ownMidi_),
      ui_(std::make_unique<Ui::DeviceInfoDialog>()),
      listener_(std::make_unique<SysexReplies>([this] {
          // MIDI thread; listener_ is set before any port can call this.
          while (const auto reply = listener_->take()) {
              // A reply that yields no text is dropped. Otherwise the text is moved into the
              // posted call, so the two threads share no string.
              std::string text = ReportCollector::replyText(*reply);
              if (!text.empty())
                  handOff_.post([this, text = std::move(text)] { appendReport(fromNarrow(text)); });
          }
      })) {
    ui_->setupUi(this);
    // The layout keeps every text whole; the dialog may grow, never shrink below that.
    resize(size().expandedTo(sizeHint()));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    // List positions are entries of these listings: the ports are opened by their identities,
    // so a device that comes or goes meanwhile shifts nothing.
    inputs_ = MidiInput::devicePorts(midi_);
    outputs_ = MidiOutput::devicePorts(midi_);
    for (const MidiPort& port : inputs_) {
        ui_->inputList->addItem(fromNarrow(port.device));
    }
    for (const MidiPort& port : outputs_) {
        ui_->outputList->addItem(fromNarrow(port.device));
    }
    // Adding the first item to an empty combo box selects it, so the selection is taken back: no
    // port is used until one is chosen.
    ui_->inputList->setCurrentIndex(-1);
    ui_->outputList->setCurrentIndex(-1);

    connect(ui_->getInfoButton, &QPushButton::clicked, this, &DeviceInfoDialog::OnGetInfo);
    connect(ui_->clearButton, &QPushButton::clicked, this, &DeviceInfoDialog::OnClear);
    // Connected after the lists are filled, so that filling them opens no port.
    connect(ui_->inputList, &QComboBox::currentIndexChanged, this,
            &DeviceInfoDialog::OnInputSelChange);
    reopenInput();
}

// Also covers a dialog that is destroyed without having gone through done.
DeviceInfoDialog::~DeviceInfoDialog() {
    inputPort_.reset();
}

void DeviceInfoDialog::done(int result) {
    // No reply may arrive once the modal run is over.
    inputPort_.reset();
    QDialog::done(result);
}

QString DeviceInfoDialog::reportText() const {
    return ui_->reportText->toPlainText();
}

void DeviceInfoDialog::choosePorts(const std::optional<DownloadDevice>& keyboard) {
    if (!keyboard) {
        ui_->inputStatusLabel->setText(
            tr("No keyboard is chosen in the window: choose its input and output here."));
        return;
    }
    // Gives the list index of the port with this identity, or -1, which selects nothing, when the
    // port is not in the listing.
    const auto position = [](const std::vector<MidiPort>& ports, const MidiPortId& id) {
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (ports[i].id == id) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    // The output only needs selecting, as it is opened when a request is sent.
    ui_->outputList->setCurrentIndex(position(outputs_, keyboard->outputId));
    ui_->inputList->setCurrentIndex(position(inputs_, keyboard->inputId)); // opens the input
}

void DeviceInfoDialog::OnGetInfo() {
    const int index = ui_->outputList->currentIndex();
    // An empty selection has index -1, which must be ruled out before the cast to an unsigned
    // type.
    if (index < 0 || static_cast<std::size_t>(index) >= outputs_.size()) {
        ui_->inputStatusLabel->setText(
            tr("Choose the output the request goes to; nothing was sent."));
        return;
    }
    // Opened for this one request and released when the method returns.
    MidiOutput output(midi_, outputs_[static_cast<std::size_t>(index)].id);
    const auto request = KeyboardSettings::reportRequest();
    output.sendLongMessage(request.data(), static_cast<std::uint32_t>(request.size()));
}

void DeviceInfoDialog::OnClear() {
    ui_->reportText->setPlainText(QString());
}

void DeviceInfoDialog::OnInputSelChange() {
    reopenInput();
}

void DeviceInfoDialog::reopenInput() {
    // The old port is closed first, so that two inputs never feed the listener at once and a
    // failed open leaves no port behind.
    inputPort_.reset();
    ui_->inputStatusLabel->clear();
    const int index = ui_->inputList->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= inputs_.size()) {
        return;
    }
    try {
        // A port gone since the list was made fails as MidiInput::PortGone.
        inputPort_ = std::make_unique<MidiInput>(midi_, listener_.get(),
                                                 inputs_[static_cast<std::size_t>(index)].id);
    } catch (const MidiInput::MidiInOpenFailure& failure) {
        // inputPort_ is still null here, so hasInputPort() reports false and the dialog stays
        // usable for another choice.
        ui_->inputStatusLabel->setText(
            tr("The MIDI input \"%1\" cannot be opened (error %2); no reply can be received.")
                .arg(ui_->inputList->itemText(index))
                .arg(failure.code));
    }
}

// Runs on the GUI thread through the hand-off. Texts are joined without a separator, and earlier
// reports stay until OnClear.
void DeviceInfoDialog::appendReport(const QString& text) {
    ui_->reportText->setPlainText(ui_->reportText->toPlainText() + text);
}

} // namespace tesseler
