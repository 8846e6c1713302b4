// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "download/DownloadPreparation.h"
#include "firmware/KeyboardLock.h"

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QLabel;

namespace tesseler {

class ArrangementDocument;
class ArrangementView;
class DownloadFeedback;
class DownloadThread;
class FirmwareDownloader;
class KeyboardList;
class MainWindow;
class PresetStore;
class UserPrompts;

// What Download does before anything is sent: the keyboard chosen, the arrangement settled with
// the file on disk and written, the package checked and the keyboard's lock taken
// (DownloadPreparation), then the worker started (DownloadThread); or the refusal shown, and the
// keyboards found again when the chosen one went away or is busy.
//
// Threads: GUI thread only.
class DownloadStart : public QObject {
    Q_OBJECT
public:
    struct Parts {
        MainWindow* window;
        PresetStore* store;
        FirmwareDownloader* downloader;
        KeyboardList* keyboards;
        ArrangementDocument* document;
        ArrangementView* view;
        DownloadFeedback* feedback;
        DownloadThread* worker;
        UserPrompts* prompts;
        QLabel* statusText; // beside the progress bar
        std::filesystem::path lockFolder;
    };

    explicit DownloadStart(Parts parts);

    // Download pressed; nothing when a download runs.
    void run();
    // A download is being prepared (questions may be open): no discovery starts meanwhile.
    bool preparing() const { return preparing_; }

    // Once the download has ended: what went wrong with recording it in the history, if anything;
    // asked once.
    std::optional<QString> takeRecordingTrouble();

    // The status text of a Download refused while the keyboards are looked for again.
    static QString waitForListText();

private:
    void refuse(const DownloadPreparation::Refusal& refusal);
    void startWorker(KeyboardLock lock, const std::string& keyboard);

    Parts parts_;
    bool preparing_ = false;
    // The running download's, until it has ended.
    std::shared_ptr<HistoryRecorder> recorder_;
};

} // namespace tesseler
