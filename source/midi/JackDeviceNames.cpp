// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "JackDeviceNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tesseler {

namespace {

// Derives device names from JACK port names by cutting text into alphanumeric words and removing
// the one that tells the direction. For a single port, deviceOf tries the name after the client,
// then the aliases, and falls back on the client. tellClientsApart works on a list of such names,
// entry k belonging to port k, so it comes after. No state is kept between calls. A word is held
// as positions, end exclusive, which are valid only in the text they were cut from.
struct Word {
    std::size_t begin;
    std::size_t end;
};

bool isWordChar(char c) {
    // The cast matters: isalnum is undefined for a negative char, which bytes outside ASCII can
    // be.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// "midi_capture_3" gives [0,4), [5,12) and [13,14); text without letters or digits gives an empty
// list.
std::vector<Word> wordsOf(std::string_view text) {
    std::vector<Word> words;
    for (std::size_t i = 0; i < text.size();) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < text.size() && isWordChar(text[i]))
            ++i;
        words.push_back({begin, i});
    }
    return words;
}

bool sameWord(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

template <std::size_t size>
bool isOneOf(std::string_view word, const std::array<std::string_view, size>& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](std::string_view entry) { return sameWord(word, entry); });
}

// JACK's own words for the two directions of a port that stands for something outside it.
constexpr std::array<std::string_view, 2> jackDirections{"capture", "playback"};
// What other bridges put at one end of an alias.
constexpr std::array<std::string_view, 4> endDirections{"in", "out", "input", "output"};
// Words that name no device: the bridges, and what every MIDI port is.
constexpr std::array<std::string_view, 7> genericWords{"midi", "port", "system", "alsa",
                                                       "pcm",  "jack", "bridge"};

bool isSeparator(char c) {
    return c == '_' || c == '-' || c == ' ' || c == '/' || c == '.';
}

// A JACK word wins wherever it stands, the leftmost first; the end words count only when there is
// none.
std::optional<Word> directionWord(std::string_view text, bool inOut) {
    const auto words = wordsOf(text);
    for (const Word& word : words)
        if (isOneOf(text.substr(word.begin, word.end - word.begin), jackDirections))
            return word;
    if (!inOut || words.empty())
        return std::nullopt;
    // The last word is tried before the first, so "in 1 out" yields "out".
    for (const Word& word : {words.back(), words.front()})
        if (isOneOf(text.substr(word.begin, word.end - word.begin), endDirections))
            return word;
    return std::nullopt;
}

// Runs of spaces become one, no space stands before ':' or at either end.
std::string tidy(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        if (c == ':' && !out.empty() && out.back() == ' ')
            out.pop_back();
        out.push_back(c);
    }
    // Removing a word can bare several joiners in turn: "Keys - out" becomes "Keys -", then
    // "Keys".
    while (!out.empty() && (out.back() == ' ' || out.back() == '_' || out.back() == '-'))
        out.pop_back();
    return out;
}

} // namespace

std::string JackDeviceNames::withoutDirection(std::string_view text, bool inOut) {
    const auto word = directionWord(text, inOut);
    // Text without a direction word comes back as it was, not even tidied.
    if (!word)
        return std::string{text};
    std::size_t begin = word->begin;
    std::size_t end = word->end;
    // "(capture)" and "(capture_0)" go whole, brackets and the number within them included.
    std::size_t close = end;
    if (close < text.size() && text[close] == '_') {
        ++close;
        while (close < text.size() && std::isdigit(static_cast<unsigned char>(text[close])) != 0)
            ++close;
    }
    // Without both brackets only one separator goes, so the neighbours stay joined by the other.
    if (begin > 0 && text[begin - 1] == '(' && close < text.size() && text[close] == ')') {
        begin -= 1;
        end = close + 1;
    } else if (end < text.size() && isSeparator(text[end])) {
        end += 1; // "midi_capture_1" keeps its number: "midi_1"
    } else if (begin > 0 && isSeparator(text[begin - 1])) {
        begin -= 1; // "1-1 UM-ONE 1 in"
    }
    std::string rest{text.substr(0, begin)};
    rest.append(text.substr(end));
    return tidy(rest);
}

// One word that is neither a number nor generic is enough: "midi_3" fails, "Tavrin/midi_1" passes,
// and empty text fails.
bool JackDeviceNames::namesADevice(std::string_view text) {
    for (const Word& word : wordsOf(text)) {
        const auto part = text.substr(word.begin, word.end - word.begin);
        const bool number = std::all_of(part.begin(), part.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
        if (!number && !isOneOf(part, genericWords))
            return true;
    }
    return false;
}

std::string JackDeviceNames::deviceOf(std::string_view portName,
                                      std::span<const std::string> aliases) {
    const auto colon = portName.find(':');
    const auto client = portName.substr(0, colon);
    if (colon == std::string_view::npos)
        return std::string{client};
    // Only the first colon ends the client; later ones, as in "Tavrin 2:(playback_0)", belong to
    // the short name.
    const auto shortName = portName.substr(colon + 1);
    // "in" and "out" don't count here, or a program's own "midi_in" would be taken for a bridge's
    // port.
    if (!directionWord(shortName, false))
        return std::string{client};
    if (auto name = withoutDirection(shortName, false); namesADevice(name))
        return name;
    for (const std::string& alias : aliases) {
        std::string_view text{alias};
        // "alsa_pcm:" and "system:" say where the alias comes from, not what the device is.
        if (const auto prefix = text.find(':');
            prefix != std::string_view::npos && !namesADevice(text.substr(0, prefix)))
            text.remove_prefix(prefix + 1);
        if (auto name = withoutDirection(text, true); namesADevice(name))
            return name;
    }
    return std::string{client};
}

std::vector<std::string> JackDeviceNames::tellClientsApart(const std::vector<std::string>& ports,
                                                           std::vector<std::string> devices) {
    const auto clientOf = [&](std::size_t k) {
        return std::string_view{ports[k]}.substr(0, ports[k].find(':'));
    };
    // A set, so that several ports of one client count once. Its views point into `ports`, which
    // outlives the map.
    std::map<std::string, std::set<std::string_view>> clients; // per device name
    for (std::size_t k = 0; k < ports.size() && k < devices.size(); ++k)
        clients[devices[k]].insert(clientOf(k));
    // Changes go to a copy because `devices` still supplies the map's keys. Entries beyond the
    // shorter list stay as they are.
    std::vector<std::string> named = devices;
    // If clients "Olvane" and "a2j" both carry the device "Olvane", the first keeps the plain name
    // and the other becomes "Olvane (a2j)".
    for (std::size_t k = 0; k < ports.size() && k < devices.size(); ++k)
        if (clients[devices[k]].size() > 1 && clientOf(k) != devices[k])
            named[k] = devices[k] + " (" + std::string{clientOf(k)} + ")";
    return named;
}

} // namespace tesseler
