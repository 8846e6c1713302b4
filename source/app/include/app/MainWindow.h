// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "app/UserPrompts.h"
#include "devices/USBDeviceDetector.h"
#include "download/DownloadPreparation.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/KeyboardLock.h"
#include "midi/MidiSystem.h"
#include "presets/PresetStore.h"

#include <QMainWindow>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QKeyEvent;
class QKeySequence;
class QMenu;
class QTimer;
class QModelIndex;
class QTreeView;

namespace Ui {
class MainWindow;
}

namespace tesseler {

class ArrangementDocument;
class ArrangementView;
class ChartActions;
class KeyboardList;
class MainMenus;
class DownloadFeedback;
class DownloadStart;
class DownloadThread;
class MidiDeviceWatch;
class WindowMemory;

// The main window: owns the store, the engine and the detector, lists the keyboards and runs the
// commands, each in one place of its menu bar (File, Edit, Keyboard, Help), the buttons and the
// trees' context menu sharing its actions; the status bar keeps the last outcome. The trees (views
// on one item model per arrangement), the download feedback and the keeping of the keyboard list
// are parts of their own that it owns and forwards to.
//
// The keyboard list follows the hardware: the MIDI system's announcements (MidiDeviceWatch), USB
// arrivals and removals, and Rescan (F5, context menu) find the keyboards again in the background
// (DeviceRescanner); the chosen keyboard stays chosen while it is listed.
//
// Threads: the window, its controls, its parts, the store, the detector and the engine's ports
// and firmware belong to the GUI thread. While a download runs, its worker (DownloadThread)
// drives the engine on a thread of its own and tells the window's parts by its signals, which it
// emits on the GUI thread; the window's controls stay disabled meanwhile. A discovery in the
// background uses the engine's platform on a thread of its own, only while no download is prepared
// or runs, and Download is refused while it runs.
class MainWindow : public QMainWindow {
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
        // The INI file that keeps the window's geometry, last folder and recent files; none: the
        // user's settings.
        std::optional<std::filesystem::path> settingsFile;
        // Whether the MIDI system's announcements of devices make the window find the keyboards
        // again (USB arrivals and removals and Rescan always do).
        bool watchDevices = true;
    };

    // Finds the keyboards, reads the arrangements and fills the window. Throws what the store
    // throws when it cannot be set up (no user folder, no embedded data).
    explicit MainWindow(Options options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The label a tree gives the entry's slot ("007:000 Grand Piano"); empty when it has none.
    QString programLabel(const PresetEntry& entry) const;

    QTreeView* factoryTree() const;
    QTreeView* modifiedTree() const;
    // The Modified tree anew from the store, with the slot chosen and the scrolling kept.
    void showArrangement();
    const PresetStore& store() const { return *store_; }
    FirmwareDownloader& downloader() { return downloader_; }
    // Null when the device monitor could not be started.
    USBDeviceDetector* detector() const;

    // True from the start of a download until the worker has enabled the window again.
    bool downloadRunning() const;
    // The Modified tree differs from what was last written (the caption is marked with "*").
    bool hasUnsavedChanges() const;

    // The action of the menu bar, the context menu or the buttons whose object name is `name`
    // ("undoAction", "copyAction", ...); null when there is none.
    QAction* action(const QString& name) const;
    // The trees' context menu's entries.
    QList<QAction*> contextActions() const;

public Q_SLOTS:
    // Commands.
    void download();
    // Writes the arrangement for the next start and closes the window.
    void quit();
    void reset();
    void load();
    void save();
    void showInfo();
    void showAbout();
    // The desktop session ends (SIGTERM, SIGHUP): closes as Quit would, without writing and
    // without a question; unsaved changes are kept for the next start to offer back. A download
    // that runs is let finish first.
    void endSession();
    // Without the mouse: copy the program of the current node of either tree, paste it on the
    // current slot of the Modified tree, give that slot back its factory program, find.
    void copy();
    void paste();
    void restoreFactory();
    void findProgram();

public:
    // Loads an arrangement file as Load does (one undoable change, the same messages): a recent
    // file, or the file named on the command line.
    void openArrangement(const QString& path);
    // The arrangement files loaded or saved last, the newest first.
    QStringList recentFiles() const;
    // Finds the keyboards again in the background, at once (or right after the discovery that
    // runs, or once the download ends).
    void rescan();
    // A discovery runs in the background; Download waits for it.
    bool rescanRunning() const;

    // Drag and drop (see ProgramDragController): the Modified tree's row highlighted as a drop
    // target, or none, and where the current drag began: 0 no drag, 1 the Factory tree, 2 the
    // Modified tree.
    QModelIndex dropHighlight() const;
    int dragSource() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Escape, the close box and Alt+F4: with unsaved changes, asks whether to keep them for the
    // next start (written as Quit writes them), discard them or stay.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initialise();
    void reportReplacedUserPackage();
    // After what is under way: the list reads the history while it fills, and a download's end
    // comes with its outcome's own message.
    void reportHistoryTrouble(const QString& text);
    void makeMenus();
    void updateCaption();

    std::unique_ptr<Ui::MainWindow> ui_;
    std::shared_ptr<UserPrompts> prompts_;
    std::optional<std::filesystem::path> userFolder_;
    std::unique_ptr<MidiSystem> ownMidi_;
    MidiSystem& midi_;
    // Where the keyboards' download locks live (for the MIDI system in use).
    std::filesystem::path lockFolder_;
    // The engine talks to the MIDI system (not a platform a test gave it).
    bool midiPlatform_;
    // Made before the engine finds the keyboards, so that no change after that goes unnoticed.
    std::unique_ptr<MidiDeviceWatch> watch_;
    // Destroyed in reverse: the engine first, then the store.
    std::unique_ptr<PresetStore> store_;
    FirmwareDownloader downloader_;
    std::unique_ptr<DownloadThread> worker_;
    // Destroyed before the engine: it waits for a discovery that uses the engine's platform.
    std::unique_ptr<KeyboardList> keyboards_;
    // The window's parts, made with the store they work on; destroyed before it.
    std::unique_ptr<ArrangementView> view_;
    std::unique_ptr<DownloadFeedback> feedback_;
    std::unique_ptr<DownloadStart> start_;
    std::unique_ptr<ArrangementDocument> document_;
    std::unique_ptr<WindowMemory> memory_;
    MainMenus* menus_ = nullptr; // a child of the window
    QString baseTitle_;          // the caption without the unsaved-changes mark
    bool replacementReported_ = false;
    bool keptOffered_ = false;
    // The close that follows has been settled (written or chosen): no question.
    bool closeSettled_ = false;
};

} // namespace tesseler
