// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// tesseler-jack-registry-clean on registry files laid out as jackd2 lays out its own.
#include "ChildProcess.h"
#include "ProgramResult.h"
#include "TempFolder.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tesseler::test {
namespace {

using testing::HasSubstr;

// jackd2's registry header (common/shm.h), followed by its 256 segment entries of 268 bytes.
struct ServerEntry {
    // With a four-byte pid_t, an entry holds 4 + 257 bytes and is padded to 264, so the compiler's
    // own alignment is part of the layout here.
    pid_t pid;
    char name[257];
};

struct RegistryHeader {
    std::uint32_t magic;
    std::uint16_t protocol;
    std::int32_t type;
    std::int32_t size;
    std::int32_t headerLength;
    std::int32_t entryLength;
    std::array<ServerEntry, 8> servers;
};

// The size of the whole file, not just the header: the segment entries follow as zeros, and the
// header's size field carries this same total.
constexpr std::size_t registrySize = sizeof(RegistryHeader) + 256 * 268;

std::filesystem::path cleaner() {
    return TESSELER_JACK_REGISTRY_CLEAN;
}

// A process id that no process has: a child that has ended and been reaped.
pid_t goneProcess() {
    // The wait must come before the id is returned: until then the child may still run, or remain
    // as a zombie that keeps its id.
    ChildProcess child{"true", {}};
    child.wait(std::chrono::seconds{30});
    return child.pid();
}

// Gives each test a registry file in a temporary folder of its own. A test writes the file, runs
// the cleaner on it and reads the header back, so the running system's registry isn't involved.
class JackRegistryClean : public testing::Test {
protected:
    std::filesystem::path registry() const { return dir.path() / "jack-shm-registry"; }

    // Lays out a registry whose first entries are the given servers, at most the eight that the
    // header has room for; the rest stay zero, which is how a free entry looks. Passing another
    // magic makes a file whose layout the cleaner doesn't know.
    void write(const std::vector<std::pair<pid_t, std::string>>& servers,
               std::uint32_t magic = 0x4a41434b) {
        std::vector<char> bytes(registrySize, 0);
        RegistryHeader header{};
        header.magic = magic;
        header.type = 1; // POSIX shared memory
        header.size = static_cast<std::int32_t>(registrySize);
        header.headerLength = sizeof(RegistryHeader);
        header.entryLength = 268;
        for (std::size_t k = 0; k < servers.size(); ++k) {
            header.servers[k].pid = servers[k].first;
            // Copies at most 256 characters into the 257-byte field. The header starts zeroed, so
            // the last byte ends the name even at full length.
            std::strncpy(header.servers[k].name, servers[k].second.c_str(), 256);
        }
        std::memcpy(bytes.data(), &header, sizeof header);
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before the cleaner opens the file.
        std::ofstream{registry(), std::ios::binary}.write(
            bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Reads back only the header, since the checks concern server entries and not segments.
    RegistryHeader read() const {
        RegistryHeader header{};
        std::ifstream{registry(), std::ios::binary}.read(reinterpret_cast<char*>(&header),
                                                         sizeof header);
        return header;
    }

    ProgramResult clean() { return runProgram(cleaner(), {registry().string()}, dir.path()); }

    TempFolder dir;
};

TEST_F(JackRegistryClean, ClearsTheEntriesOfServersThatNoLongerRun) {
    const pid_t gone = goneProcess();
    // The test's own process stands for a running server, as it surely lives while the cleaner
    // runs.
    write({{getpid(), "jack-0:running:"}, {gone, "jack-0:killed:"}});
    const auto result = clean();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("jack-0:killed:"));
    const auto header = read();
    EXPECT_EQ(header.servers[0].pid, getpid()) << "a running server keeps its entry";
    EXPECT_EQ(header.servers[1].pid, 0);
    // The name must go as well as the process id, or the entry would be only half cleared.
    EXPECT_EQ(header.servers[1].name[0], '\0');
}

TEST_F(JackRegistryClean, AFullRegistryOfRunningServersIsSaidAndLeftAlone) {
    std::vector<std::pair<pid_t, std::string>> running;
    // All eight entries carry the same live process id and differ by name, so none can be cleared
    // and the error text can be checked for the last one.
    for (int k = 0; k < 8; ++k)
        running.emplace_back(getpid(), "jack-0:server-" + std::to_string(k) + ":");
    write(running);
    const auto result = clean();
    EXPECT_EQ(result.status, 3);
    EXPECT_THAT(result.err, HasSubstr("cannot start until one stops"));
    EXPECT_THAT(result.err, HasSubstr("jack-0:server-7:"));
    EXPECT_EQ(read().servers[7].pid, getpid());
}

// The entry belongs to a process that is gone, so it would be cleared in a known layout. That it
// survives shows the magic was checked before anything was changed.
TEST_F(JackRegistryClean, AnUnknownLayoutIsLeftAlone) {
    const pid_t gone = goneProcess();
    write({{gone, "jack-0:killed:"}}, 0x12345678);
    const auto result = clean();
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("left alone"));
    EXPECT_EQ(read().servers[0].pid, gone);
}

// No write() here, so the file doesn't exist. The cleaner must succeed and must not create one.
TEST_F(JackRegistryClean, NoRegistryIsNothingToClear) {
    const auto result = clean();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(std::filesystem::exists(registry()));
}

} // namespace
} // namespace tesseler::test
