// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "TempFolder.h"

#include <fstream>
#include <stdexcept>
#include <stdlib.h>

namespace tesseler::test {

// Creates a uniquely named folder, hands out paths inside it and deletes the whole tree at the
// end.
TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tesseler-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the string must be writable and afterwards holds the
    // real name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports failures without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::write(const std::string& name,
                                        std::span<const std::uint8_t> bytes) const {
    const auto file = path_ / name;
    // Opening truncates a file of the same name; an empty span leaves an empty file.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

} // namespace tesseler::test
