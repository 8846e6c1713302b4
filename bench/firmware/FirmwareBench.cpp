// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Cost of turning the embedded package into loader frames and wire messages, against the
// roughly ten seconds a download spends on the transport.

#include "firmware/FirmwareDownloader.h"
#include "firmware/FirmwareFrame.h"
#include "firmware/PkgFirmware.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tesseler {
namespace {

// Times four stages of the firmware path with Google Benchmark: parsing the package, cutting its
// image into frames, encoding the frames as messages, and a whole download. The frame and message
// stages share one package parsed on first use, while the parse and download stages make a new one
// per iteration. The download stage replaces the MIDI side with a platform that answers at once,
// so only the engine's own work is measured. Each stage reports its rate over the same package
// size, which keeps the rates comparable.
const char* const embeddedPackage = TESSELER_EMBEDDED_PACKAGE_FILE;

const PkgFirmware& package() {
    static const PkgFirmware firmware(embeddedPackage);
    return firmware;
}

std::vector<FirmwareFrame> allFrames() {
    const auto& firmware = package();
    const std::span<const std::uint8_t> image(firmware.image());
    std::vector<FirmwareFrame> frames;
    // The image size must be a whole multiple of blockSize, because first<N>() on a shorter tail
    // is undefined. Frame number k covers offset k * blockSize and is addressed at the base
    // address plus that offset.
    for (std::size_t at = 0; at < image.size(); at += FirmwareFrame::blockSize)
        frames.emplace_back(image.subspan(at).first<FirmwareFrame::blockSize>(),
                            firmware.baseAddress() + static_cast<std::uint32_t>(at));
    return frames;
}

// A keyboard on an instant transport that accepts every frame.
class InstantPlatform final : public FirmwareDownloader::Platform {
public:
    std::vector<DownloadDevice> enumerateDevices() override {
        return {{1, 0, 0, "Keyboard", false}};
    }
    bool open(const DownloadDevice&) override { return true; }
    void close() override {}
    void expectReply() override {}
    bool send(const std::vector<std::uint8_t>& message) override {
        benchmark::DoNotOptimize(message.data());
        return true;
    }
    std::vector<std::uint8_t> receiveReply() override { return {0xF0, 0x1A, 0xF7}; }
    // Returns without waiting out the given time, so no listening period enters the measurement.
    std::optional<std::string> unexpectedReply(std::chrono::milliseconds) override {
        return std::nullopt;
    }
    bool confirm(const DownloadDevice&) override { return true; }
};

void readPackage(benchmark::State& state) {
    for (auto _ : state) {
        PkgFirmware firmware(embeddedPackage);
        benchmark::DoNotOptimize(firmware.size());
    }
    state.SetBytesProcessed(state.iterations() * package().size());
}
BENCHMARK(readPackage)->Unit(benchmark::kMillisecond);

void buildEveryFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto frames = allFrames();
        benchmark::DoNotOptimize(frames.data());
    }
    state.SetBytesProcessed(state.iterations() * package().size());
}
BENCHMARK(buildEveryFrame)->Unit(benchmark::kMillisecond);

void buildEveryMessage(benchmark::State& state) {
    // Built before the loop, so that only the encoding is timed.
    const auto frames = allFrames();
    for (auto _ : state) {
        for (const auto& frame : frames) {
            const std::span<const std::uint8_t> bytes(frame.bytes());
            // The last chunk may be short: with 100 bytes and chunks of 40, the lengths would be
            // 40, 40 and 20.
            for (std::size_t at = 0; at < bytes.size(); at += FirmwareDownloader::chunkBytes) {
                auto message = FirmwareDownloader::encodeMessage(
                    bytes.subspan(at, std::min(FirmwareDownloader::chunkBytes, bytes.size() - at)));
                benchmark::DoNotOptimize(message.data());
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * package().size());
}
BENCHMARK(buildEveryMessage)->Unit(benchmark::kMillisecond);

// The whole engine: every frame built, cut into messages, sent and judged.
void downloadOnInstantTransport(benchmark::State& state) {
    std::ifstream file(embeddedPackage, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    FirmwareDownloader engine(std::make_unique<InstantPlatform>());
    engine.setInputPort(0);
    engine.setOutputPort(0);
    for (auto _ : state) {
        // Parsing stays off the clock, yet each iteration needs a new package because a download
        // moves its read position to the end.
        state.PauseTiming();
        std::istringstream in(bytes);
        PkgFirmware firmware(in);
        state.ResumeTiming();
        engine.download(firmware);
        // A download that ends early would otherwise count as a fast one.
        if (firmware.position() != firmware.size())
            throw std::runtime_error("download stopped early");
    }
    state.SetBytesProcessed(state.iterations() * package().size());
}
BENCHMARK(downloadOnInstantTransport)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tesseler

// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
