// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <filesystem>
#include <string>

namespace tesseler::test {

// The text of a PDF as `pdftotext` reads it, with the typographic ligatures a PDF writer makes
// ("ﬁ", "ﬂ") spelt out, so that names can be found as written. Throws std::runtime_error when
// pdftotext (poppler-utils) is missing or fails. `folder` holds its output while it runs.
std::string pdfText(const std::filesystem::path& pdf, const std::filesystem::path& folder);

} // namespace tesseler::test
