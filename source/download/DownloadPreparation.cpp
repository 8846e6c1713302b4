// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "download/DownloadPreparation.h"

#include "download/DownloadTexts.h"
#include "firmware/PkgFirmware.h"
#include "presets/FileError.h"

#include <sstream>
#include <system_error>

namespace tesseler {

namespace {

using Kind = DownloadPreparation::Refusal::Kind;

DownloadPreparation::Refusal refusal(Kind kind, UserText message) {
    // The English text is rendered first, because the message is moved into the refusal below.
    std::string text = message.english();
    return DownloadPreparation::Refusal{kind, DownloadTexts::notSentTitle, std::move(text),
                                        std::move(message)};
}

// A refused outcome carries neither lock nor recorder, so a caller can tell the two results apart
// by the refusal alone.
DownloadPreparation::Outcome refuse(Kind kind, UserText message) {
    return {std::nullopt, refusal(kind, std::move(message)), nullptr};
}

UserText said(UserText::Source source, std::vector<UserText> arguments = {}) {
    return UserText(source, std::move(arguments));
}

UserText anotherDownload(const DownloadDevice& device) {
    return said(translatable("tesseler::DownloadPreparation",
                             "Another download to \"%1\" is running; nothing was sent. Wait until "
                             "it ends, then try again."),
                {UserText::plain(device.name)});
}

UserText notWritten(UserText why) {
    return said(translatable("tesseler::DownloadPreparation",
                             "The arrangement could not be written to the user package file, so "
                             "nothing was sent. %1"),
                {std::move(why)});
}

} // namespace

DownloadPreparation::Refusal
DownloadPreparation::packageReplaced(const UserPackageReplacement& replacement) {
    // The description already says that nothing was sent when the file could be replaced.
    return refusal(
        Kind::PackageBad,
        replacement.replaced
            ? said(translatable("tesseler::DownloadPreparation", "%1 Then download again."),
                   {replacement.text()})
            : said(translatable("tesseler::DownloadPreparation", "%1 Nothing was sent."),
                   {replacement.text()}));
}

UserText DownloadPreparation::keyboardGone(const std::string& name) {
    return said(translatable("tesseler::DownloadPreparation",
                             "The keyboard \"%1\" is no longer there (it was unplugged, or another "
                             "device took its place); nothing was sent. Choose the keyboard again "
                             "and retry."),
                {UserText::plain(name)});
}

// Reads the package under the folder lock, parses it, takes the keyboard's lock, confirms the
// keyboard and only then hands device, firmware and recorder to the engine. Every refusal returns
// before the first of those setters, and the locks taken so far are released on the way out.
DownloadPreparation::Outcome
DownloadPreparation::prepare(PresetStore& store, FirmwareDownloader& engine,
                             const DownloadDevice& device, const std::filesystem::path& lockFolder,
                             Sending sending, const std::string& arrangementFile) {
    // This flag was set before the call, so it only spares the file work when a download is
    // already known. The keyboard lock taken further down decides.
    if (device.busy)
        return refuse(Kind::Busy, anotherDownload(device));

    // Never send a package that does not carry the arrangement shown; no other writer may come
    // between the write and the read.
    std::optional<std::vector<std::uint8_t>> bytes;
    {
        // Declared outside the try so that it stays held through the write or reload and the read.
        // It is let go at the end of the block, so parsing the package and confirming the keyboard
        // do not hold up other users of the folder.
        std::shared_ptr<UserFolderLock> folderLock;
        try {
            folderLock = store.lockUserFolder();
        } catch (const FileError& e) {
            // The same lock failure is worded by mode: with fileOnDisk nothing was going to be
            // written, so it is told as a failed read.
            if (sending == Sending::fileOnDisk)
                return refuse(Kind::PackageBad,
                              said(translatable("tesseler::DownloadPreparation",
                                                "The user package file could not be read, so "
                                                "nothing was sent. %1"),
                                   {e.text()}));
            return refuse(Kind::NotWritten, notWritten(e.text()));
        }
        if (sending == Sending::arrangementShown) {
            const PackageWriteOutcome written = store.writeUserPackage();
            if (!written.written())
                return refuse(Kind::NotWritten, notWritten(written.text()));
        } else {
            // What the file holds now; a file that fails its check is replaced carrying over its
            // own slots, not those of an older read.
            store.reloadModified();
            // A replaced file no longer is the one the user asked to send, so the user is told of
            // it and has to start the download again.
            if (const auto& replacement = store.replacedUserPackage())
                return {std::nullopt, packageReplaced(*replacement), nullptr};
        }
        // From here on only this copy counts: the firmware is parsed from it and the history
        // entries are read from it, so a later change to the file affects neither.
        bytes = store.readUserPackageForDownload();
    }
    if (!bytes) {
        // When the store noted a replacement, its description is more telling than the general
        // message below.
        const auto& replacement = store.replacedUserPackage();
        if (replacement)
            return {std::nullopt, packageReplaced(*replacement), nullptr};
        return refuse(Kind::PackageBad,
                      said(translatable("tesseler::DownloadPreparation",
                                        "The user package file could not be read; nothing was "
                                        "sent.")));
    }
    std::unique_ptr<PkgFirmware> firmware;
    try {
        // Built from the iterator range, so zero bytes inside the package do not cut it short.
        std::istringstream stream(std::string(bytes->begin(), bytes->end()));
        firmware = std::make_unique<PkgFirmware>(stream);
    } catch (const Firmware::Exception&) {
        // The check above admits only the factory package's layout; this is a fault of ours.
        return refuse(Kind::PackageBad,
                      said(translatable("tesseler::DownloadPreparation",
                                        "The user package file cannot be read as a firmware "
                                        "package; nothing was sent. Reset restores a fresh copy "
                                        "of the factory package.")));
    }

    std::optional<KeyboardLock> lock;
    try {
        // There are three results: a lock, an empty optional when another download holds it, and
        // an exception when the lock itself cannot be made. The last two become Busy and
        // LockFailed, because waiting helps only with the first of them.
        lock = KeyboardLock::tryTake(lockFolder, device.name);
    } catch (const std::system_error& e) {
        return refuse(Kind::LockFailed,
                      said(translatable("tesseler::DownloadPreparation",
                                        "No download was started, since the keyboard's download "
                                        "lock could not be taken: %1"),
                           {UserText::plain(e.what())}));
    }
    if (!lock)
        return refuse(Kind::Busy, anotherDownload(device));
    // Asked with the lock held, so no other download that honours the lock can start between this
    // answer and the sending. If it fails, the lock is released on return.
    if (!engine.confirmDevice(device))
        return refuse(Kind::DeviceGone, keyboardGone(device.name));

    // What each keyboard holds is known only from what was sent to it: the slots of these bytes.
    auto recorder = std::make_shared<HistoryRecorder>(
        store.userFolderPath(), Presets::readEntriesLeniently(*bytes), arrangementFile);
    // The download opens the very ports confirmed, by their identities.
    engine.setDevice(device);
    engine.setFirmware(std::move(firmware));
    // Passed as a copy: the engine gives up its own reference when the download runs, while the
    // one in the outcome keeps the recorder alive for the caller to question afterwards.
    engine.setRecorder(recorder);
    // The lock leaves with the outcome. A caller that drops the outcome early frees the keyboard
    // for another download while this one may still be sending.
    return {std::move(lock), std::nullopt, std::move(recorder)};
}

} // namespace tesseler
