// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "midi/MidiTrace.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tesseler {

// Writes trace lines from a thread of its own, so that callers only queue an entry and never wait
// for the sink unless they flush. Entries pass through push() into entries_; run() takes them in
// batches, formats them with lineOf() and hands them to the sink in order. mutex_ guards the queue
// and the two counters, pushed_ and writtenCount_, by which flush() knows when its entries are
// out. The thread starts during construction, so whatever run() uses must be initialised before
// writer_.
MidiTrace::MidiTrace(Sink sink)
    : sink_(std::move(sink)), writer_([this](std::stop_token stop) { run(std::move(stop)); }) {}

std::shared_ptr<MidiTrace> MidiTrace::toStderr(std::string prefix) {
    return std::make_shared<MidiTrace>([prefix = std::move(prefix)](const std::string& line) {
        const std::string whole = prefix + line + '\n';
        std::fwrite(whole.data(), 1, whole.size(), stderr);
    });
}

MidiTrace::~MidiTrace() {
    writer_.request_stop();
    writer_.join(); // the writer empties the queue before it ends
}

void MidiTrace::note(std::string text) {
    Entry entry;
    entry.text = std::move(text);
    push(std::move(entry));
}

void MidiTrace::sent(const std::shared_ptr<const std::string>& port,
                     std::span<const std::uint8_t> message) {
    this->message(Entry::Kind::sent, port, message);
}

void MidiTrace::received(const std::shared_ptr<const std::string>& port,
                         std::span<const std::uint8_t> message) {
    this->message(Entry::Kind::received, port, message);
}

void MidiTrace::message(Entry::Kind kind, const std::shared_ptr<const std::string>& port,
                        std::span<const std::uint8_t> message) {
    Entry entry;
    entry.kind = kind;
    entry.port = port;
    // The full length is kept though only the first shownBytes bytes are copied, so the line can
    // still tell how long the message was.
    entry.size = message.size();
    std::copy_n(message.begin(), std::min(message.size(), shownBytes), entry.head.begin());
    push(std::move(entry));
}

void MidiTrace::push(Entry entry) {
    {
        const std::lock_guard lock{mutex_};
        entries_.push_back(std::move(entry));
        // Counted under the same lock as the insertion, so a flush never sees an entry queued but
        // uncounted.
        ++pushed_;
    }
    queued_.notify_one();
}

// Waits for what was queued before the call; later entries do not move the target. With 7 pushed
// and 5 written it waits for 7, even if an eighth arrives. Calling it from the sink would hang, as
// the count rises only after the sink has returned for the whole batch.
void MidiTrace::flush() {
    std::unique_lock lock{mutex_};
    const auto target = pushed_;
    written_.wait(lock, [&] { return writtenCount_ >= target; });
}

void MidiTrace::run(std::stop_token stop) {
    std::vector<Entry> batch;
    for (;;) {
        {
            std::unique_lock lock{mutex_};
            // A stop request also ends this wait, but the thread returns only on an empty queue,
            // so entries left at shutdown are still written.
            queued_.wait(lock, stop, [this] { return !entries_.empty(); });
            if (entries_.empty())
                return; // stopped, and nothing is left
            // Swapping keeps the lock short: formatting and the sink run without it, and callers
            // can go on queueing.
            batch.swap(entries_);
        }
        for (const Entry& entry : batch)
            sink_(lineOf(entry));
        {
            const std::lock_guard lock{mutex_};
            writtenCount_ += batch.size();
        }
        written_.notify_all();
        batch.clear();
    }
}

std::string MidiTrace::lineOf(const Entry& entry) {
    switch (entry.kind) {
    case Entry::Kind::note:
        return entry.text;
    case Entry::Kind::sent:
    case Entry::Kind::received: {
        const std::string port = entry.port ? *entry.port : std::string{"?"};
        // Already cut to shownBytes, so shortHex() adds no length of its own; the true one is
        // appended below.
        const std::span<const std::uint8_t> head{entry.head.data(),
                                                 std::min(entry.size, shownBytes)};
        std::string line =
            entry.kind == Entry::Kind::sent ? "-> " + port + ": " : "<- " + port + ": ";
        line += shortHex(head);
        if (entry.size > shownBytes)
            line += " ... (" + std::to_string(entry.size) + " bytes)";
        return line;
    }
    }
    return {};
}

std::string MidiTrace::shortHex(std::span<const std::uint8_t> message) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    const auto shown = std::min(message.size(), shownBytes);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0)
            text += ' ';
        // High half first: 0x4A gives '4', then 'A'.
        text += digits[message[i] >> 4];
        text += digits[message[i] & 0x0F];
    }
    if (message.size() > shownBytes)
        text += " ... (" + std::to_string(message.size()) + " bytes)";
    return text;
}

} // namespace tesseler
