#include "ReportCollector.h"

#include "KeyboardSettings.h"

#include <algorithm>

namespace tesseler {

void ReportCollector::onMidiInput(const std::uint8_t* data, std::uint32_t length,
                                  std::uint32_t /*timestamp*/) {
    if (length == 0)
        return;
    {
        const std::lock_guard lock{mutex_};
        received_.insert(received_.end(), data, data + length);
        if (received_.back() != KeyboardSettings::sysexEnd)
            return;
        const bool shown = received_.size() > 2;
        if (shown)
            texts_.push_back(replyText(received_));
        received_.clear();
        if (!shown)
            return;
    }
    finished_.notify_all();
}

std::optional<std::string> ReportCollector::waitForText(std::chrono::milliseconds timeout) {
    std::unique_lock lock{mutex_};
    if (!finished_.wait_for(lock, timeout, [this] { return !texts_.empty(); }))
        return std::nullopt;
    std::string text = std::move(texts_.front());
    texts_.erase(texts_.begin());
    return text;
}

std::string ReportCollector::replyText(std::span<const std::uint8_t> reply) {
    if (reply.size() <= 2)
        return {};
    const auto inner = reply.subspan(1, reply.size() - 2);
    const auto end = std::find(inner.begin(), inner.end(), std::uint8_t{0});
    return std::string(inner.begin(), end);
}

} // namespace tesseler
