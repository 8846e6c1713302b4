// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ArgumentChecks.h"

#include "SlotArgument.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace tesseler {

namespace {

// Builds the CLI11 validators for the command's arguments. Each wraps a function that returns an
// empty string to accept the value, or else the message for the user, and leaves the value itself
// unchanged. The number checks for keyboards and ports first need plain ASCII digits and at least
// one of them, so signs, spaces and an empty value are refused.
bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string inQuotes(const std::string& text) {
    return "'" + text + "'";
}

} // namespace

CLI::Validator ArgumentChecks::oneOf(std::initializer_list<const char*> choices) {
    // Copied into strings that the validator keeps, as the initializer list's array is gone by the
    // time a value is checked.
    const std::vector<std::string> names(choices.begin(), choices.end());
    std::string listed;
    // Joins the names as a sentence would: text, csv and json become "text, csv or json".
    for (std::size_t k = 0; k < names.size(); ++k)
        listed += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
    return CLI::Validator(
        [names, listed](std::string& value) -> std::string {
            if (std::find(names.begin(), names.end(), value) != names.end())
                return {};
            return "expected " + listed + ", not " + inQuotes(value);
        },
        "");
}

CLI::Validator ArgumentChecks::keyboardNumber() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            // Leading zeros are accepted, so "007" passes while "000" does not.
            const bool positive =
                allDigits(value) && value.find_first_not_of('0') != std::string::npos;
            return positive ? std::string{} : "expected a number from 1 up, not " + inQuotes(value);
        },
        "");
}

CLI::Validator ArgumentChecks::portIndex() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            // At most nine digits, so the largest index is 999999999, which fits a 32-bit int.
            if (allDigits(value) && value.size() < 10)
                return {};
            return "expected a port index, 0 or more (tesseler ports lists them), not " +
                   inQuotes(value);
        },
        "");
}

CLI::Validator ArgumentChecks::seconds() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            // Starts out of range so that an empty value fails: stod throws, used is 0 and equals
            // the empty length, and only the -1 refuses it.
            double seconds = -1;
            std::size_t used = 0;
            try {
                // Reads just the leading number, so used must reach the end: "2s" stops after 1 of
                // 2 characters and is refused. It also reads "inf" and "nan", which isfinite turns
                // away.
                seconds = std::stod(value, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // Up to a day: more would be no wait but a hang.
            if (used == value.size() && std::isfinite(seconds) && seconds >= 0 && seconds <= 86400)
                return {};
            return "expected a number of seconds from 0 to 86400, not " + inQuotes(value);
        },
        "");
}

CLI::Validator ArgumentChecks::slot() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            try {
                // Parsed only to see whether it throws; the exception's text becomes the message.
                SlotArgument::parse(value);
            } catch (const std::invalid_argument& e) {
                return e.what();
            }
            return {};
        },
        "");
}

} // namespace tesseler
