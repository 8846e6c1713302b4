#include "DownloadThread.h"

#include "app/CPresetTesselerDlg.h"
#include "download/DownloadTexts.h"
#include "firmware/ProductResetException.h"
#include "midi/MidiInput.h"

#include <QCoreApplication>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

namespace tesseler {

bool DownloadThread::start(CPresetTesselerDlg& window, KeyboardLock lock) {
    auto worker = std::unique_ptr<DownloadThread>(new DownloadThread(window, std::move(lock)));
    try {
        std::thread(&DownloadThread::threadProcedure, worker.get()).detach();
    } catch (const std::system_error&) {
        return false; // the object is freed here, as no thread owns it
    }
    worker.release(); // the thread frees it
    return true;
}

void DownloadThread::threadProcedure(DownloadThread* self) {
    self->run();
    delete self;
}

namespace {

QString translated(const char* text) {
    return QCoreApplication::translate("tesseler::DownloadTexts", text);
}

} // namespace

void DownloadThread::run() {
    window_->enableControls(false);
    FirmwareDownloader& engine = window_->downloader();
    if (Firmware* firmware = engine.firmware()) {
        engine.setListener(this);
        // Any failure ends in a message and an enabled window; nothing ends the program.
        try {
            engine.download(*firmware);
            if (!started_) {
                window_->showWorkerMessage(UserPrompts::Icon::error,
                                           translated(DownloadTexts::notStartedTitle),
                                           translated(DownloadTexts::loaderDidNotStart));
            }
        } catch (const ProductResetException&) {
            window_->showWorkerMessage(UserPrompts::Icon::error,
                                       translated(DownloadTexts::productResetTitle),
                                       translated(DownloadTexts::powerCycleAndRetry));
        } catch (const MidiInput::MidiInOpenFailure& failure) {
            window_->showWorkerMessage(UserPrompts::Icon::error,
                                       translated(DownloadTexts::notStartedTitle),
                                       QString::fromStdString(DownloadTexts::inputNotOpened(
                                           engine.inputPort(), failure.code)));
        } catch (const std::exception& e) {
            window_->showWorkerMessage(UserPrompts::Icon::error,
                                       CPresetTesselerDlg::tr("Download failed"),
                                       CPresetTesselerDlg::tr("The download stopped: %1")
                                           .arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            window_->showWorkerMessage(UserPrompts::Icon::error,
                                       CPresetTesselerDlg::tr("Download failed"),
                                       CPresetTesselerDlg::tr("The download stopped on an error."));
        }
        engine.setListener(nullptr);
    }
    lock_.reset(); // the ports are closed: another download may go to this keyboard
    window_->enableControls(true);
}

void DownloadThread::downloadStarted(std::int32_t total) {
    started_ = true;
    status_.current = 0;
    status_.ok = false;
    status_.total = total;
    window_->setProgressRange(total);
    window_->showProgress(status_);
}

void DownloadThread::downloadProgress(std::int32_t done) {
    status_.current = done;
    window_->showProgress(status_);
}

void DownloadThread::downloadFinished(bool success) {
    status_.current = status_.total;
    status_.ok = success;
    window_->showDownloadResult(status_,
                                success ? std::string{} : window_->downloader().lastError());
}

} // namespace tesseler
