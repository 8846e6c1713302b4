#include "download/DownloadPreparation.h"

#include "download/DownloadTexts.h"
#include "firmware/PkgFirmware.h"
#include "presets/FileError.h"

#include <sstream>
#include <system_error>

namespace tesseler {

namespace {

using Kind = DownloadPreparation::Refusal::Kind;

DownloadPreparation::Outcome refuse(Kind kind, std::string title, std::string text) {
    return {std::nullopt, DownloadPreparation::Refusal{kind, std::move(title), std::move(text)}};
}

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

} // namespace

DownloadPreparation::Refusal
DownloadPreparation::packageReplaced(const UserPackageReplacement& replacement) {
    // The description already says that nothing was sent when the file could be replaced.
    return {Kind::PackageBad, DownloadTexts::notSentTitle,
            replacement.describe() +
                (replacement.replaced ? " Then download again." : " Nothing was sent.")};
}

DownloadPreparation::Outcome DownloadPreparation::prepare(PresetStore& store,
                                                          FirmwareDownloader& engine,
                                                          const DownloadDevice& device,
                                                          const std::filesystem::path& lockFolder) {
    if (device.busy)
        return refuse(Kind::Busy, DownloadTexts::notSentTitle,
                      "Another download to " + quoted(device.name) +
                          " is running; nothing was sent. Wait until it ends, then try again.");

    // Never send a package that does not carry the arrangement shown; no other writer may come
    // between the write and the read.
    std::optional<std::vector<std::uint8_t>> bytes;
    {
        std::shared_ptr<UserFolderLock> folderLock;
        try {
            folderLock = store.lockUserFolder();
        } catch (const FileError& e) {
            return refuse(Kind::NotWritten, DownloadTexts::notSentTitle,
                          std::string("The arrangement could not be written to the user package "
                                      "file, so nothing was sent. ") +
                              e.what());
        }
        const PackageWriteOutcome written = store.writeUserPackage();
        if (!written.written())
            return refuse(Kind::NotWritten, DownloadTexts::notSentTitle,
                          "The arrangement could not be written to the user package file, so "
                          "nothing was sent. " +
                              written.describe());
        bytes = store.readUserPackageForDownload();
    }
    if (!bytes) {
        const auto& replacement = store.replacedUserPackage();
        if (replacement)
            return {std::nullopt, packageReplaced(*replacement)};
        return refuse(Kind::PackageBad, DownloadTexts::notSentTitle,
                      "The user package file could not be read; nothing was sent.");
    }
    std::unique_ptr<PkgFirmware> firmware;
    try {
        std::istringstream stream(std::string(bytes->begin(), bytes->end()));
        firmware = std::make_unique<PkgFirmware>(stream);
    } catch (const Firmware::Exception&) {
        // The check above admits only the factory package's layout; this is a fault of ours.
        return refuse(Kind::PackageBad, DownloadTexts::notSentTitle,
                      "The user package file cannot be read as a firmware package; nothing was "
                      "sent. Reset restores a fresh copy of the factory package.");
    }

    std::optional<KeyboardLock> lock;
    try {
        lock = KeyboardLock::tryTake(lockFolder, device.name);
    } catch (const std::system_error& e) {
        return refuse(Kind::LockFailed, DownloadTexts::notSentTitle,
                      std::string("No download was started, since the keyboard's download lock "
                                  "could not be taken: ") +
                          e.what());
    }
    if (!lock)
        return refuse(Kind::Busy, DownloadTexts::notSentTitle,
                      "Another download to " + quoted(device.name) +
                          " is running; nothing was sent. Wait until it ends, then try again.");
    if (!engine.confirmDevice(device))
        return refuse(Kind::DeviceGone, DownloadTexts::notSentTitle,
                      "The keyboard " + quoted(device.name) +
                          " is no longer there (it was unplugged, or another device took its "
                          "place); nothing was sent. Choose the keyboard again and retry.");

    engine.setInputPort(device.inputPort);
    engine.setOutputPort(device.outputPort);
    engine.setFirmware(std::move(firmware));
    return {std::move(lock), std::nullopt};
}

} // namespace tesseler
