// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "history/KeyboardHistory.h"

#include "history/HistoryFormat.h"
#include "presets/FileBytes.h"
#include "presets/FileError.h"
#include "presets/UserFolderLock.h"
#include "presets/UtcStamp.h"
#include "presets/Utf8Text.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>
#include <system_error>

namespace tesseler {

// Keeps a log of downloads per keyboard in one JSON file of a folder. Reading and recording both
// go through load(), which decodes the file, renames a damaged one out of the way or reports why
// neither was possible; its result tells record() whether the file may be written over. record()
// changes the decoded list in memory and replaces the whole file under a single hold of the
// folder's lock, so that another writer's entry is not lost between the read and the write. Names
// pass through asUtf8 before they are compared or stored, so a lookup matches what was recorded.
const KeyboardRecord* KeyboardHistory::Contents::find(std::string_view name) const {
    const std::string kept = asUtf8(name);
    const auto found = std::find_if(keyboards.begin(), keyboards.end(),
                                    [&](const KeyboardRecord& k) { return k.name == kept; });
    return found == keyboards.end() ? nullptr : &*found;
}

KeyboardHistory::KeyboardHistory(std::filesystem::path folder) : folder_(std::move(folder)) {}

KeyboardHistory::Readable KeyboardHistory::load(Contents& contents) const {
    const std::filesystem::path file = path();
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as a file and goes on to be
    // read. With no file the list stays empty and the result is still yes, which lets record()
    // create the first one.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error)))
        return Readable::yes;
    std::string why;
    try {
        // One byte past the limit is asked for so that the size check can tell a file at the limit
        // from a larger one: 16777216 bytes pass, 16777217 do not.
        const std::vector<std::uint8_t> bytes = readFileBytesOrThrow(file, largestFile + 1);
        if (bytes.size() > largestFile)
            throw HistoryFormat::Damaged("it is larger than any history (more than 16 MiB)");
        contents.keyboards = HistoryFormat::decode(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return Readable::yes;
    } catch (const HistoryFormat::Newer& e) {
        contents.problem = "The download history " + file.string() +
                           " is left as it is: " + e.what() +
                           ". Downloads are not recorded until that version is used.";
        return Readable::no;
    } catch (const FileError& e) {
        contents.problem =
            "The download history " + file.string() + " cannot be read: " + e.cause() + ".";
        return Readable::no;
    } catch (const HistoryFormat::Damaged& e) {
        // The only handler that does not return: damage alone leads on to the renaming below.
        why = e.what();
    }
    // Kept for whoever wants to look; the next download starts a new history.
    const std::string stem = "keyboard-history-" + utcStamp() + "-damaged";
    std::filesystem::path aside = folder_ / (stem + ".json");
    // A second damaged file with the same stamp becomes "-damaged-2", then "-damaged-3"; a POSIX
    // rename would silently replace the earlier one.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, error)); ++n)
        aside = folder_ / (stem + "-" + std::to_string(n) + ".json");
    std::filesystem::rename(file, aside, error);
    if (error) {
        contents.problem = "The download history " + file.string() + " is damaged (" + why +
                           ") and cannot be moved aside: " + error.message() + ".";
        // Answering no keeps record() from overwriting a damaged file that could not be saved
        // under another name.
        return Readable::no;
    }
    contents.problem = "The download history " + file.string() + " was damaged (" + why +
                       "); it was moved to " + aside.string() + " and a new one begun.";
    return Readable::setAside;
}

KeyboardHistory::Contents KeyboardHistory::read() const {
    Contents contents;
    // Nothing recorded yet: a reader leaves no lock file (nor folder) behind.
    std::error_code missing;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path(), missing)))
        return contents;
    // Declared outside the try block so that the lock is still held during load() below.
    std::unique_ptr<UserFolderLock> lock;
    try {
        lock = UserFolderLock::take(folder_, lockFileName);
    } catch (const FileError& e) {
        // Reading goes on unlocked: a reader changes nothing but a damaged file's name.
        contents.problem = "The download history's lock cannot be taken: " + e.cause() + ".";
        Contents unlocked;
        load(unlocked);
        // What load() found matters more to the user; the lock's message is used only when load()
        // had nothing to say.
        unlocked.problem = unlocked.problem ? unlocked.problem : contents.problem;
        return unlocked;
    }
    load(contents);
    return contents;
}

KeyboardHistory::Recorded KeyboardHistory::record(const HistoryEntry& entry) const {
    Contents contents;
    try {
        const auto lock = UserFolderLock::take(folder_, lockFileName);
        // setAside passes as well as yes: recording then starts from an empty list, and the
        // problem is still returned with the success.
        if (load(contents) == Readable::no)
            return {false, contents.problem.value_or("") + " This download was not recorded."};

        const std::string name = asUtf8(entry.keyboard);
        auto& keyboards = contents.keyboards;
        auto found = std::find_if(keyboards.begin(), keyboards.end(),
                                  [&](const KeyboardRecord& k) { return k.name == name; });
        KeyboardRecord record;
        if (found != keyboards.end()) {
            // Moved out before the erase, which invalidates the iterator. Inserting the record at
            // the front again is what keeps the list ordered by latest download.
            record = std::move(*found);
            keyboards.erase(found);
        }
        record.name = name;
        record.downloads.push_back(entry);
        record.downloads.back().keyboard = name;
        // New downloads are appended, so the oldest are at the front: with 20 kept, a 21st erases
        // exactly one.
        if (record.downloads.size() > downloadsKept)
            record.downloads.erase(record.downloads.begin(),
                                   record.downloads.end() -
                                       static_cast<std::ptrdiff_t>(downloadsKept));
        keyboards.insert(keyboards.begin(), std::move(record));
        if (keyboards.size() > keyboardsKept)
            keyboards.resize(keyboardsKept);

        const std::string text = HistoryFormat::encode(keyboards);
        replaceFileContents(
            path(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        // Still under the lock, so no other record() on this folder is halfway through its own
        // replacement.
        removeStaleTemporaries(folder_, fileName);
    } catch (const std::bad_alloc&) {
        // Must come before the std::exception handler, which would otherwise catch it too and
        // allocate again for its message.
        throw;
    } catch (const std::exception& e) {
        return {false, "The download was not recorded in the download history: " +
                           std::string(e.what()) + "."};
    }
    return {true, contents.problem};
}

} // namespace tesseler
