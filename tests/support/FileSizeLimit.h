// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>

namespace tesseler::test {

// Limits the size of the files this process writes (RLIMIT_FSIZE), so that a write fails with
// EFBIG, even as root; SIGXFSZ is ignored meanwhile. Both are restored when it goes. Affects the
// whole process: only for tests that run nothing else meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit();

private:
    std::uint64_t softBefore_ = 0;
    void (*handlerBefore_)(int) = nullptr;
};

} // namespace tesseler::test
