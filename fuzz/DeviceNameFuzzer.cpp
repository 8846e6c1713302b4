// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Device interface names from arbitrary UTF-16 text, and the hexadecimal field reader on its own.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "devices/DeviceName.h"

#include <cctype>
#include <string>
#include <string_view>

using namespace tesseler;

namespace {

bool inFieldRange(std::int32_t value) {
    // At most four characters: "-FFF" up to "FFFF".
    return value != 0 && value >= -0xFFF && value <= 0xFFFF;
}

// The cast matters because isxdigit is undefined for negative char values, which arbitrary bytes
// can produce.
bool isNonZeroHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) && c != '0';
}

// Checks both outcomes against a plain search for the tag. For "xVID_1234" with tag "VID_" and
// start 0, the tag is at 1 and the field must end at 1 + 4 + 4 = 9. Without a field, only a
// non-zero hex digit right after the tag is an error, since a leading 0 may mean the value zero.
void checkHexField(std::string_view text, std::string_view tag, std::size_t start) {
    const auto field = findHexField(text, tag, start);
    const std::size_t at = text.find(tag, start);
    if (field) {
        fuzzCheck(at != std::string_view::npos, "a field follows its tag");
        fuzzCheck(field->end == at + tag.size() + 4, "a field ends four characters past its tag");
        fuzzCheck(inFieldRange(field->value), "a field holds at most four hexadecimal digits");
    } else if (at != std::string_view::npos && at + tag.size() < text.size()) {
        fuzzCheck(!isNonZeroHexDigit(text[at + tag.size()]),
                  "a field that starts with a non-zero digit is read");
    }
}

std::u16string lowerAscii(std::u16string name) {
    for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // Asks for one to six tag bytes: 13 gives 13 % 6 + 1 = 2.
    const std::size_t tagLength = input.byte() % 6 + 1;
    // May lie past the end of the text, where the search has to find nothing.
    const std::size_t start = input.byte();
    const auto tagBytes = input.take(tagLength);
    const std::string tag(tagBytes.begin(), tagBytes.end());

    const auto rest = input.rest();
    const std::string_view narrow(reinterpret_cast<const char*>(rest.data()), rest.size());
    checkHexField(narrow, tag, start);
    checkHexField(narrow, "VID_", 0);

    std::u16string name;
    // Pairs bytes low first, so 0x56 0x00 becomes 'V'; an odd last byte is dropped. Surrogates are
    // not checked, so ill-formed UTF-16 gets through too.
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
        name.push_back(static_cast<char16_t>(rest[i] | rest[i + 1] << 8));
    const auto [vendor, product] = parseDeviceName(name);
    fuzzCheck((vendor == 0) == (product == 0), "both IDs or none");
    if (vendor != 0)
        fuzzCheck(inFieldRange(vendor) && inFieldRange(product), "IDs are four-digit fields");
    // Compared even when no IDs were found, so lowering the case must not make a rejected name
    // readable either.
    fuzzCheck(parseDeviceName(lowerAscii(name)) == std::pair(vendor, product),
              "names are read without regard to case");
    return 0;
}
