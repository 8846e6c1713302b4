#pragma once

#include "DownloadStatus.h"
#include "FirmwareDownloader.h"
#include "MidiSystem.h"
#include "PresetStore.h"
#include "USBDeviceDetector.h"
#include "UserPrompts.h"

#include <QDialog>
#include <QPoint>
#include <QString>
#include <filesystem>
#include <functional>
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
// reaches the window only through the display operations, each posted to the GUI thread and
// waited for; the window stays disabled meanwhile.
class CPresetTesselerDlg : public QDialog, public USBDeviceDetector::Listener {
    Q_OBJECT
public:
    struct Options {
        // The folder of the user package file; none: the default user folder.
        std::optional<std::filesystem::path> userFolder;
        // The download engine's platform; null: the MIDI platform.
        std::unique_ptr<FirmwareDownloader::Platform> platform;
        // The MIDI system every port of the window shares; null: one of the window's own.
        MidiSystem* midi = nullptr;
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

    // Display operations for the download worker; callable from any thread, each waits until
    // the GUI thread has done it.
    void enableControls(bool enable);
    void setProgressRange(std::int32_t total);
    void showProgress(const DownloadStatus& status);
    void showDownloadResult(const DownloadStatus& status);
    void showWorkerMessage(UserPrompts::Icon icon, const QString& caption, const QString& text);
    // True from the start of a download until the worker has enabled the window again.
    bool downloadRunning() const { return downloadRunning_; }

    // Commands.
    void OnDownload();
    void OnQuit();
    void OnReset();
    void OnLoad();
    void OnSave();
    void OnInfo();

    // Drag and drop: the node highlighted as a drop target, or null.
    QTreeWidgetItem* dropHighlightItem() const { return dropHighlight_; }
    int dragSource() const { return dragSource_; }

    static QString arrangementFilter();

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initialise();
    void fillDeviceList();
    void startDetector();
    void reportReplacedUserPackage();
    void showAbout();
    void onGuiThread(const std::function<void()>& work);

    void beginDrag(QTreeWidget* tree, QTreeWidgetItem* node);
    bool isDropTarget(const QPoint& globalPoint) const;
    QTreeWidgetItem* modifiedNodeAt(const QPoint& globalPoint) const;
    void setDropHighlight(QTreeWidgetItem* node);
    void endDrag(const QPoint& globalPoint);
    void assignDraggedProgram();

    std::unique_ptr<Ui::CPresetTesselerDlg> ui_;
    std::shared_ptr<UserPrompts> prompts_;
    std::optional<std::filesystem::path> userFolder_;
    std::unique_ptr<MidiSystem> ownMidi_;
    MidiSystem& midi_;
    // Destroyed in reverse: the engine first, then the detector, then the store.
    std::unique_ptr<PresetStore> store_;
    std::unique_ptr<USBDeviceDetector> detector_;
    std::unique_ptr<QSocketNotifier> detectorNotifier_;
    FirmwareDownloader downloader_;
    bool replacementReported_ = false;
    bool downloadRunning_ = false;
    // Receives the display operations a worker posts (onGuiThread); in the GUI thread.
    std::unique_ptr<QObject> guiCalls_;

    // Drag state: 0 none, 1 from the Factory tree, 2 from the Modified tree.
    int dragSource_ = 0;
    QTreeWidgetItem* draggedItem_ = nullptr;
    QTreeWidgetItem* dropItem_ = nullptr;
    QTreeWidgetItem* dropHighlight_ = nullptr;
    // A press on a tree that may become a drag.
    QTreeWidget* pressTree_ = nullptr;
    QPoint pressPoint_;
};

} // namespace tesseler
