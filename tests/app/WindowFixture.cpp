/*
 * Reads and writes whole files as raw bytes, throwing an error that names the path when the file
 * cannot be opened or written.
 */
#include "WindowFixture.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tesseler::testing {

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // One check covers both steps: a failed open sets the failbit, and the write then does
    // nothing.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

} // namespace tesseler::testing
