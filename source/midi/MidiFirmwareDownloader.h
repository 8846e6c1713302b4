#pragma once

#include "FirmwareDownloader.h"
#include "MidiInput.h"
#include "MidiInputListener.h"
#include "MidiOutput.h"
#include "MidiSystem.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tesseler {

// The download platform on MIDI ports: finds the keyboards by their identity answer, puts one
// into its loader, sends the engine's messages and collects the keyboard's replies.
//
// Threads: the platform operations run on one caller thread at a time (discovery on the window's
// thread, a download on the worker). onMidiInput runs on the MIDI system's thread. The reply
// buffer and the waiting flag are shared between the two and guarded by mutex_; the caller waits
// on replied_. The ports belong to the caller thread. Discovery with port objects probes on
// threads of its own, each with its own ports and reply state, all joined before enumerateDevices
// returns; on one JACK client it runs on the caller thread and JACK's process thread.
class MidiFirmwareDownloader final : public FirmwareDownloader::Platform, public MidiInputListener {
public:
    // ThreadSanitizer makes every MIDI client, the keyboard's included, several times slower,
    // and a JACK server in synchronous mode waits for the slowest: the reply deadlines stretch
    // by this factor in such a build. 1 in every other build.
#if defined(__SANITIZE_THREAD__)
    static constexpr int timeoutScale = 4;
#else
    static constexpr int timeoutScale = 1;
#endif

    // Status of the keyboard after a loader request.
    enum class LoaderState { Ready, ResetFirst, NotReady };

    // How discovery reaches the ports it probes.
    enum class Probing {
        automatic,   // jackClient on JACK, portObjects on every other MIDI system
        portObjects, // a MidiInput and a MidiOutput for every probe
        jackClient,  // one JACK client with ports of its own for all probes
    };

    // Without a MidiSystem the platform keeps one of its own for its life.
    explicit MidiFirmwareDownloader(Probing probing = Probing::automatic);
    explicit MidiFirmwareDownloader(MidiSystem& midi, Probing probing = Probing::automatic);
    ~MidiFirmwareDownloader() override;
    MidiFirmwareDownloader(const MidiFirmwareDownloader&) = delete;
    MidiFirmwareDownloader& operator=(const MidiFirmwareDownloader&) = delete;

    // Probes every pair of an input and an output of the same name, the pairs of different names
    // at the same time. The list is in input, then output order. A pair whose input cannot be
    // opened (or, on one JACK client, connected) is left out.
    std::vector<DownloadDevice> enumerateDevices() override;
    // Throws MidiInput::MidiInOpenFailure when the input cannot be opened, and
    // ProductResetException when the keyboard must be reset first; no port is held afterwards
    // unless it returns true.
    bool open(std::int32_t inputPort, std::int32_t outputPort) override;
    void close() override;
    void expectReply() override;
    bool send(const std::vector<std::uint8_t>& message) override;
    std::vector<std::uint8_t> receiveReply() override;

    void onMidiInput(const std::uint8_t* data, std::uint32_t length,
                     std::uint32_t timestamp) override;

    // The model a pair of ports answers the identity request with; 0 when it does not answer
    // as a keyboard. Opens and closes its own ports and keeps its own reply; throws
    // MidiInput::MidiInOpenFailure when the input cannot be opened.
    static std::int32_t probeDevice(std::uint32_t inputPort, std::uint32_t outputPort);

    // What a loader reply says; a reply shorter than 2 bytes says not ready.
    static LoaderState loaderState(const std::vector<std::uint8_t>& reply);

private:
    // Sets the waiting flag and forgets the bytes received so far.
    void beginRequest();
    // Waits until a whole reply has arrived or the time-out passes; the reply, or nothing.
    std::vector<std::uint8_t> awaitReply(std::chrono::milliseconds timeout);
    LoaderState enterLoader();

    std::unique_ptr<MidiSystem> ownMidi_;
    MidiSystem& midi_;
    Probing probing_;
    std::mutex mutex_;
    std::condition_variable replied_;
    std::vector<std::uint8_t> replyBuffer_;
    bool waitingForReply_ = false;
    // Destroyed first, so no MIDI callback outlives the buffer.
    std::unique_ptr<MidiInput> input_;
    std::unique_ptr<MidiOutput> output_;
};

} // namespace tesseler
