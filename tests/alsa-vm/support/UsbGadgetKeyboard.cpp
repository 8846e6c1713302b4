// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "UsbGadgetKeyboard.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tesseler::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Making a folder here makes a gadget in the kernel, and the files that appear in it are its
// settings, so the code below works through mkdir, small writes and removals.
const fs::path gadgets = "/sys/kernel/config/usb_gadget";
const fs::path autoprobe = "/sys/bus/snd_seq/drivers_autoprobe";
constexpr int slots = 4;              // dummy_hcd num=4
// The slot number is added to this: slots 0 to 3 put the gadgets' own cards at 16 to 19.
constexpr int firstGadgetCard = 16;   // the gadgets' own ends, out of the host cards' way
// Host card 1, for example, has its first client at 16 + 4 × 1 = 20, the number that plug() waits
// for and deviceName() prints.
constexpr int sequencerCardBase = 16; // a card's first sequencer client: 16 + 4 × card
constexpr int clientsPerCard = 4;
constexpr auto settleLimit = std::chrono::seconds{60};

// One write, as configfs and sysfs take a value; throws with the file's name and the error.
void writeAttribute(const fs::path& file, const std::string& value) {
    // Without O_CREAT a missing attribute is an error instead of a new file. The value goes out in
    // a single write call because the kernel takes each call as a whole value; a short write
    // counts as failure.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written =
        fd >= 0 && ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write \"" + value + "\" to " + file.string() + ": " +
                                 std::strerror(error));
}

// The whole text of a file; empty when there is none (yet).
std::string textOf(const fs::path& file) {
    // Read to the end of the stream and not by file size, since files under /proc report a size of
    // zero. A file that cannot be opened leaves the text empty, which pollers take as "not yet".
    std::ifstream in{file, std::ios::binary};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Dropping the newline lets a gadget's UDC value compare equal to a controller's folder name. A
// gadget bound to nothing gives an empty string, which matches no controller.
std::string firstLine(const fs::path& file) {
    std::ifstream in{file};
    std::string line;
    std::getline(in, line);
    return line;
}

// Polls until `done` holds or settleLimit has passed, testing at least once. `*when` is set only
// on success, just after the test that passed, so it can lag the event by the poll interval and
// the cost of the test.
bool waitFor(const std::function<bool()>& done, Clock::time_point* when = nullptr) {
    const auto deadline = Clock::now() + settleLimit;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    if (when != nullptr)
        *when = Clock::now();
    return true;
}

// A USB device controller no gadget holds.
std::string freeController() {
    // Looks at each gadget in configfs, not just this object's, so keyboards that exist side by
    // side get different controllers.
    std::vector<std::string> held;
    for (const auto& gadget : fs::directory_iterator{gadgets})
        held.push_back(firstLine(gadget.path() / "UDC"));
    std::vector<std::string> controllers;
    for (const auto& controller : fs::directory_iterator{"/sys/class/udc"})
        controllers.push_back(controller.path().filename());
    // Directory order is unspecified; sorting makes the choice repeatable. With dummy_udc.0 and
    // dummy_udc.2 held, the next plug gets dummy_udc.1.
    std::sort(controllers.begin(), controllers.end());
    for (const auto& controller : controllers)
        if (std::find(held.begin(), held.end(), controller) == held.end())
            return controller;
    throw std::runtime_error("no free USB device controller (load dummy_hcd num=4)");
}

// The host's sound card of the device on the controller's cable: dummy_udc.N is the device side
// of dummy_hcd.N.
int hostCard(const std::string& controller) {
    // The text after the dot is the shared number: "dummy_udc.2" leads to ".../dummy_hcd.2".
    const fs::path host =
        "/sys/devices/platform/dummy_hcd." + controller.substr(controller.find('.') + 1);
    // The tree changes while the host enumerates the device, so an error ends the walk and gives
    // -1 instead of throwing; plug() then simply asks again.
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator{host, error};
         !error && entry != fs::recursive_directory_iterator{}; entry.increment(error)) {
        // A card's folder sits directly under one named "sound": "sound/card1" gives 1.
        const std::string name = entry->path().filename();
        if (entry->path().parent_path().filename() == "sound" && name.starts_with("card"))
            return std::stoi(name.substr(4));
        // Links in sysfs can lead back up or out of this controller's subtree, so the walk keeps
        // to real folders.
        if (entry->is_symlink())
            entry.disable_recursion_pending();
    }
    return -1;
}

// The snd_seq bus's automatic binding, off for the life of this object.
class SequencerBindingHeld {
public:
    SequencerBindingHeld() { writeAttribute(autoprobe, "0"); }
    // An exception leaving a destructor would end the program, so a failed write is swallowed
    // here.
    ~SequencerBindingHeld() {
        try {
            writeAttribute(autoprobe, "1");
        } catch (const std::exception&) {
        }
    }
    // A copy's destructor would turn binding back on while the first object still counts on it
    // being off.
    SequencerBindingHeld(const SequencerBindingHeld&) = delete;
    SequencerBindingHeld& operator=(const SequencerBindingHeld&) = delete;
};

} // namespace

std::map<int, std::string> sequencerClients() {
    std::map<int, std::string> clients;
    std::istringstream lines{textOf("/proc/asound/seq/clients")};
    // A line such as `Client  20 : "Tavrin" [...]` gives 20 and Tavrin. The indented port lines
    // under each client do not match, because the pattern is anchored at the line's start.
    const std::regex client{R"re(^Client +(\d+) : "(.*)" )re"};
    std::string line;
    std::smatch match;
    while (std::getline(lines, line))
        if (std::regex_search(line, match, client))
            clients[std::stoi(match[1])] = match[2];
    return clients;
}

// Claims a slot, describes the device in configfs, starts the simulator and plugs in last: the
// description has to be complete before the gadget is bound to a controller.
UsbGadgetKeyboard::UsbGadgetKeyboard(std::string product,
                                     const std::vector<std::string>& simOptions,
                                     std::uint16_t productId, bool plugged)
    : product_(std::move(product)) {
    for (int slot = 0; slot < slots && gadget_.empty(); ++slot) {
        const fs::path candidate = gadgets / ("tesseler" + std::to_string(slot));
        // mkdir both tests and claims the slot in one step, so two processes cannot take the same
        // one. EEXIST means it is taken and the next is tried; slot 2 gives the folder "tesseler2"
        // and card 18.
        if (::mkdir(candidate.c_str(), 0755) == 0) {
            gadget_ = candidate;
            cardIndex_ = firstGadgetCard + slot;
        } else if (errno != EEXIST) {
            throw std::runtime_error("cannot make a USB gadget in " + gadgets.string() + ": " +
                                     std::strerror(errno));
        }
    }
    if (gadget_.empty())
        throw std::runtime_error("four gadget keyboards exist already");
    // The destructor does not run for an object whose constructor throws, so the handler below has
    // to take the gadget down itself.
    try {
        char id[8];
        std::snprintf(id, sizeof id, "0x%04X", productId);
        writeAttribute(gadget_ / "idVendor", "0x3A7F");
        writeAttribute(gadget_ / "idProduct", id);
        writeAttribute(gadget_ / "bcdDevice", "0x0100");
        writeAttribute(gadget_ / "bcdUSB", "0x0200");
        // The attribute files appear when the kernel makes the folder, so each folder is created
        // before the writes into it.
        fs::create_directory(gadget_ / "strings/0x409");
        writeAttribute(gadget_ / "strings/0x409/manufacturer", product_);
        writeAttribute(gadget_ / "strings/0x409/product", product_);
        writeAttribute(gadget_ / "strings/0x409/serialnumber", gadget_.filename().string());
        const fs::path function = gadget_ / "functions/midi.keyboard";
        fs::create_directory(function);
        writeAttribute(function / "in_ports", "1");
        writeAttribute(function / "out_ports", "1");
        // Fixes the card number of the gadget's own end, and so the /dev/snd/midiC…D0 path handed
        // to the simulator before that device exists.
        writeAttribute(function / "index", std::to_string(cardIndex_));
        writeAttribute(function / "id", gadget_.filename().string());
        fs::create_directory(gadget_ / "configs/c.1");
        fs::create_directory(gadget_ / "configs/c.1/strings/0x409");
        writeAttribute(gadget_ / "configs/c.1/strings/0x409/configuration", "MIDI");
        // The link is what puts the function into the configuration.
        fs::create_directory_symlink(function, gadget_ / "configs/c.1/midi.keyboard");

        std::vector<std::string> arguments{
            "--rawmidi", "/dev/snd/midiC" + std::to_string(cardIndex_) + "D0",
            "--name",    product_,
            "--image",   dir_.path() / "image.bin",
            "--stats",   dir_.path() / "stats.txt"};
        arguments.insert(arguments.end(), simOptions.begin(), simOptions.end());
        ChildProcess::Options options;
        options.out = ChildProcess::Output::toFile(dir_.path() / "stdout.txt");
        options.err = ChildProcess::Output::toFile(dir_.path() / "stderr.txt");
        options.stopSignal = SIGTERM;
        simulator_ = std::make_unique<ChildProcess>(TESSELER_KEYBOARD_SIM, arguments, options);
        // Also stops waiting when the process exits, so a simulator that dies at once is reported
        // with its output and not after the full time limit.
        if (!waitFor([&] {
                return !simulator_->running() ||
                       simulatorOutput().find("waiting for") != std::string::npos;
            }) ||
            !simulator_->running())
            throw std::runtime_error("the simulated keyboard did not start: " + simulatorOutput());
        if (plugged)
            plug();
    } catch (...) {
        // udc_ is set only once binding has succeeded, so this unbinds just what was bound;
        // removal comes after it.
        if (!udc_.empty())
            writeAttribute(gadget_ / "UDC", "\n");
        removeGadget();
        throw;
    }
}

// The cable goes first, then the simulator, then the gadget. A simulator that a test has already
// stopped is not signalled again.
UsbGadgetKeyboard::~UsbGadgetKeyboard() {
    try {
        if (plugged())
            unplug();
    } catch (const std::exception&) {
    }
    if (simulator_ && simulator_->running())
        stopSimulator();
    removeGadget();
}

// Errors are ignored because this also runs after a partly failed setup, when some parts were
// never made. The last, empty part names the gadget's own folder.
void UsbGadgetKeyboard::removeGadget() {
    std::error_code ignored;
    // configfs takes its folders apart in the order they were made, backwards.
    for (const char* part : {"configs/c.1/midi.keyboard", "configs/c.1/strings/0x409",
                             "configs/c.1", "functions/midi.keyboard", "strings/0x409", ""})
        fs::remove(gadget_ / part, ignored);
}

// The time returned is when the sequencer client was seen, although the call goes on waiting until
// the simulator has its device too.
Clock::time_point UsbGadgetKeyboard::plug() {
    const std::string controller = freeController();
    // The simulator's output grows over several plugs, so finding the text once proves nothing. On
    // a second plug the count might start at 1, and the wait below ends when it reaches 2.
    const auto readyBefore = [this] {
        const std::string text = simulatorOutput();
        std::size_t count = 0;
        for (auto at = text.find(" ready as "); at != std::string::npos;
             at = text.find(" ready as ", at + 1))
            ++count;
        return count;
    };
    const std::size_t ready = readyBefore();
    {
        // The gadget's own end makes its sound card as the cable goes in; the sequencer must
        // not take it for a device of its own, while the host's side, made later, is taken as
        // usual.
        SequencerBindingHeld held;
        writeAttribute(gadget_ / "UDC", controller);
        udc_ = controller;
    }
    // The lambda stores the card as it tests it. Card 0 is valid, hence -1 as the start value and
    // the test for >= 0.
    int card = -1;
    if (!waitFor([&] { return (card = hostCard(controller)) >= 0; }))
        throw std::runtime_error(product_ + ": the host never saw the USB device");
    // Made so soon that binding was still held: bind it now, as it would have been. The device
    // shows in sysfs a moment before its driver does, so a bind refused as busy found it bound.
    const std::string sequencerDevice = "seq-midi-" + std::to_string(card) + "-0";
    // This link exists only while a driver is bound to the device.
    const fs::path bound = "/sys/bus/snd_seq/devices/" + sequencerDevice + "/driver";
    // The result is not checked: if the device never appears, the bind below fails and its error
    // is rethrown.
    waitFor([&] { return fs::exists("/sys/bus/snd_seq/devices/" + sequencerDevice); });
    try {
        if (!fs::exists(bound))
            writeAttribute("/sys/bus/snd_seq/drivers/snd_seq_midi/bind", sequencerDevice);
    } catch (const std::runtime_error&) {
        if (!fs::exists(bound))
            throw;
    }
    const int number = sequencerCardBase + clientsPerCard * card;
    Clock::time_point seen;
    if (!waitFor([&] { return sequencerClients().contains(number); }, &seen))
        throw std::runtime_error(product_ + ": no sequencer client " + std::to_string(number));
    if (!waitFor([&] { return readyBefore() > ready; }))
        throw std::runtime_error(product_ +
                                 ": the simulator never opened its device: " + simulatorOutput());
    return seen;
}

Clock::time_point UsbGadgetKeyboard::unplug() {
    // Read before the cable is pulled, since client() works from udc_ and the host's card, and
    // both are gone afterwards.
    const int number = client();
    writeAttribute(gadget_ / "UDC", "\n");
    // Cleared before the wait, so that even after a timeout the object counts as unplugged and the
    // destructor does not unbind again.
    udc_.clear();
    Clock::time_point gone;
    if (!waitFor([&] { return !sequencerClients().contains(number); }, &gone))
        throw std::runtime_error(product_ + ": its sequencer client stayed after unplugging");
    return gone;
}

// Worked out anew on each call, because the host may give another card number at the next plug. It
// is also -1 while bound but without a host card yet.
int UsbGadgetKeyboard::client() const {
    const int card = udc_.empty() ? -1 : hostCard(udc_);
    return card < 0 ? -1 : sequencerCardBase + clientsPerCard * card;
}

// Contains the current client number, so a caller that needs the name after unplugging must take
// it before; unplugged, it ends in "-1:0".
std::string UsbGadgetKeyboard::deviceName() const {
    return product_ + ":" + product_ + " MIDI 1 " + std::to_string(client()) + ":0";
}

// The statistics are read after the wait, when the simulator has had up to 20 seconds to finish
// writing them. The result is -1 if no exit status came in that time.
int UsbGadgetKeyboard::stopSimulator() {
    simulator_->signal(SIGTERM);
    const auto status = simulator_->wait(std::chrono::seconds{20});
    std::istringstream lines{textOf(dir_.path() / "stats.txt")};
    std::string line;
    while (std::getline(lines, line)) {
        // A line "loader_requests=3" becomes counts_["loader_requests"] = 3; lines without "=" are
        // skipped.
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            counts_[line.substr(0, equals)] = std::stoull(line.substr(equals + 1));
    }
    return status.value_or(-1);
}

// An unknown key reads as 0, and so does every key before stopSimulator() has filled the map, so a
// check for zero means something only after it.
std::uint64_t UsbGadgetKeyboard::count(const std::string& key) const {
    const auto found = counts_.find(key);
    return found == counts_.end() ? 0 : found->second;
}

// Empty when the simulator has written no image.
std::vector<std::uint8_t> UsbGadgetKeyboard::image() const {
    const std::string bytes = textOf(dir_.path() / "image.bin");
    return {bytes.begin(), bytes.end()};
}

// Standard output comes first and then standard error, not in order of time; callers only search
// or show the text.
std::string UsbGadgetKeyboard::simulatorOutput() const {
    return textOf(dir_.path() / "stdout.txt") + textOf(dir_.path() / "stderr.txt");
}

} // namespace tesseler::test
