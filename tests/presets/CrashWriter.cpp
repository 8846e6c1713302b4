// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Writes the user package file and an arrangement file over and over, alternating between the
// factory and the rotated arrangement, and reports each finished round with one byte on stdout.
// The crash test kills it at random moments.

#include "CrashArrangements.h"
#include "presets/PresetStore.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: presets_crash_writer USER_FOLDER ARRANGEMENT_FILE\n";
        return 2;
    }
    tesseler::PresetStore store{std::filesystem::path(argv[1])};
    const tesseler::Presets versions[] = {store.factory(),
                                          tesseler::test::rotatedArrangement(store.factory())};
    for (int round = 0; round < 100000; ++round) {
        store.modified() = versions[round % 2];
        if (!store.writeUserPackage().written()) {
            return 3;
        }
        store.saveArrangement(argv[2]);
        if (::write(STDOUT_FILENO, ".", 1) != 1) {
            return 4;
        }
    }
    return 0;
}
