// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "PdfText.h"

#include "ProgramResult.h"

#include <stdexcept>
#include <string_view>

namespace tesseler::test {

// Runs pdftotext through runProgram, takes the text from its standard output and replaces three
// ligatures with plain letters.
std::string pdfText(const std::filesystem::path& pdf, const std::filesystem::path& folder) {
    const std::filesystem::path tool = "/usr/bin/pdftotext";
    if (!std::filesystem::exists(tool)) {
        throw std::runtime_error("pdftotext is missing: scripts/install-deps.sh installs "
                                 "poppler-utils");
    }
    const ProgramResult result = runProgram(tool, {pdf.string(), "-"}, folder);
    // The status is empty after a time-out, which also differs from 0 and so throws.
    if (result.status != 0) {
        throw std::runtime_error("pdftotext " + pdf.string() + " failed: " + result.err);
    }
    std::string text = result.out;
    for (const auto& [ligature, letters] :
         {std::pair<std::string_view, std::string_view>{"\xEF\xAC\x81", "fi"},
          {"\xEF\xAC\x82", "fl"},
          {"\xEF\xAC\x80", "ff"}}) {
        // Each search resumes behind the letters just put in. A ligature's three UTF-8 bytes
        // become two, so one found at 10 is followed by a search from 12.
        for (std::size_t at = text.find(ligature); at != std::string::npos;
             at = text.find(ligature, at + letters.size())) {
            text.replace(at, ligature.size(), letters);
        }
    }
    return text;
}

} // namespace tesseler::test
