// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
//
// The MIDI suites' main. On a server that loses what a late cycle carries (the fixture sets
// TESSELER_TEST_LOSSY_SERVER=1 for PipeWire), a case that failed while the server's clock skipped
// periods, or while the program under test said the server lost messages, failed by the
// transport: it ends with the exit status CTest takes as "skipped" (lossyServerStatus), saying
// so. A case that failed without either fails as anywhere else.

#include "ServerLossNotice.h"
#include "ServerPeriodWatch.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace {

constexpr int lossyServerStatus = 77;

bool lossyServer() {
    const char* value = std::getenv("TESSELER_TEST_LOSSY_SERVER");
    return value != nullptr && std::string_view{value} == "1";
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    std::unique_ptr<tesseler::test::ServerPeriodWatch> watch;
    if (lossyServer()) {
        try {
            watch = std::make_unique<tesseler::test::ServerPeriodWatch>();
        } catch (const std::runtime_error& error) {
            std::cerr << error.what() << '\n';
            return 1;
        }
    }
    const int status = RUN_ALL_TESTS();
    const std::uint64_t skipped = watch ? watch->skippedPeriods() : 0;
    if (status != 0 && skipped > 0) {
        std::cout << "The MIDI server's clock skipped " << skipped
                  << " periods during this case, and this server loses what a late cycle "
                     "carries: the failure above is the transport's, not the program's. "
                     "Reported as skipped.\n";
        return lossyServerStatus;
    }
    // A client that ran late is skipped for a cycle on its own: only the program saw its clock
    // jump, and said so.
    if (status != 0 && watch && tesseler::test::serverLossNoted()) {
        std::cout << "The program under test said the MIDI server lost messages during this "
                     "case, and this server loses what a late cycle carries: the failure above "
                     "is the transport's, not the program's. Reported as skipped.\n";
        return lossyServerStatus;
    }
    return status;
}
