#pragma once

#include "FirmwareDownloader.h"
#include "PresetStore.h"
#include "USBDeviceDetector.h"
#include "UserPrompts.h"

#include <QDialog>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class CPresetTesselerDlg;
}

namespace tesseler {

// The main window: both program trees, the device list, the commands and the download feedback.
//
// Threads: the window, its controls, the store, the detector and the engine's ports and firmware
// belong to the GUI thread. While a download runs, the worker thread drives the engine and
// reaches the window only through the display operations, each a blocking queued call into the
// GUI thread; the window stays disabled meanwhile.
class CPresetTesselerDlg : public QDialog, public USBDeviceDetector::Listener {
    Q_OBJECT
public:
    struct Options {
        // The folder of the user package file; none: the default user folder.
        std::optional<std::filesystem::path> userFolder;
        // The download engine's platform; null: the MIDI platform.
        std::unique_ptr<FirmwareDownloader::Platform> platform;
        // Where messages and file questions go; null: the real dialogs.
        std::shared_ptr<UserPrompts> prompts;
    };

    // Finds the keyboards, reads the arrangements and fills the window. Throws what the store
    // throws when it cannot be set up (no user folder, no embedded data).
    explicit CPresetTesselerDlg(Options options, QWidget* parent = nullptr);
    ~CPresetTesselerDlg() override;

    // The label of an entry's slot ("007:000 Grand Piano"); empty when its program has no name.
    QString programLabel(const PresetEntry& entry) const;
    static QString bankName(std::int32_t bank);
    static QTreeWidgetItem* findBankNode(QTreeWidget* tree, std::int32_t bank);
    void fillTree(QTreeWidget* tree, const Presets& presets);

    QTreeWidget* factoryTree() const;
    QTreeWidget* modifiedTree() const;
    const PresetStore& store() const { return *store_; }
    FirmwareDownloader& downloader() { return downloader_; }
    // Null when the device monitor could not be started.
    USBDeviceDetector* detector() const { return detector_.get(); }

    // USBDeviceDetector::Listener: plugging keyboards in or out changes nothing in the window.
    void deviceArrived(std::int32_t vendorId, std::int32_t productId) override;
    void deviceRemoved(std::int32_t vendorId, std::int32_t productId) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initialise();
    void fillDeviceList();
    void startDetector();
    void reportReplacedUserPackage();
    void showAbout();

    std::unique_ptr<Ui::CPresetTesselerDlg> ui_;
    std::shared_ptr<UserPrompts> prompts_;
    std::optional<std::filesystem::path> userFolder_;
    // Destroyed in reverse: the engine first, then the detector, then the store.
    std::unique_ptr<PresetStore> store_;
    std::unique_ptr<USBDeviceDetector> detector_;
    std::unique_ptr<QSocketNotifier> detectorNotifier_;
    FirmwareDownloader downloader_;
    bool replacementReported_ = false;
};

} // namespace tesseler
