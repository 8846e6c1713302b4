// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DownloadThread.h"

#include "app/AppTranslator.h"
#include "app/MainWindow.h"
#include "download/DownloadPreparation.h"
#include "download/DownloadTexts.h"
#include "firmware/FirmwareFrame.h"
#include "firmware/KeyboardGoneException.h"
#include "firmware/LoaderUnansweredException.h"
#include "firmware/ProductResetException.h"
#include "midi/MidiInput.h"

#include <QCoreApplication>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

namespace tesseler {

bool DownloadThread::start(MainWindow& window, KeyboardLock lock, const std::string& keyboard) {
    auto worker = std::unique_ptr<DownloadThread>(new DownloadThread(
        window, std::move(lock),
        QString::fromLocal8Bit(keyboard.data(), static_cast<qsizetype>(keyboard.size()))));
    try {
        std::thread(&DownloadThread::threadProcedure, worker.get()).detach();
    } catch (const std::system_error&) {
        return false; // the object is freed here, as no thread owns it
    }
    static_cast<void>(worker.release()); // the thread frees it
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

// The MIDI platform's words for a stray reply, which reach the window as the engine's last error
// and are looked up there (failureDetails); marked here, as the MIDI library knows no Qt.
[[maybe_unused]] constexpr const char* strayReplies[] = {
    QT_TRANSLATE_NOOP("tesseler::FirmwareDownloader", "the keyboard answered twice"),
    QT_TRANSLATE_NOOP("tesseler::FirmwareDownloader", "the keyboard answered before it was asked"),
};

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
                window_->showWorkerMessage(
                    UserPrompts::Icon::error, translated(DownloadTexts::notStartedTitle),
                    withKeyboard(translated(DownloadTexts::loaderDidNotStart)));
            }
        } catch (const ProductResetException&) {
            window_->showWorkerMessage(
                UserPrompts::Icon::error, translated(DownloadTexts::productResetTitle),
                translated(DownloadTexts::powerCycleAndRetry) + QLatin1String("\n\n") +
                    tr("The keyboard \"%1\" asked to be reset before its loader would start; "
                       "nothing was sent.")
                        .arg(keyboard_));
        } catch (const LoaderUnansweredException&) {
            window_->showWorkerMessage(UserPrompts::Icon::error,
                                       translated(DownloadTexts::notStartedTitle),
                                       withKeyboard(translated(DownloadTexts::loaderUnanswered)));
        } catch (const KeyboardGoneException&) {
            window_->showWorkerMessage(
                UserPrompts::Icon::error, translated(DownloadTexts::notSentTitle),
                AppTranslator::translate(DownloadPreparation::keyboardGone(engine.device().name)));
        } catch (const MidiInput::MidiInOpenFailure& failure) {
            window_->showWorkerMessage(
                UserPrompts::Icon::error, translated(DownloadTexts::notStartedTitle),
                withKeyboard(AppTranslator::translate(
                    DownloadTexts::inputNotOpenedText(engine.inputPort(), failure.code))));
        } catch (const std::exception& e) {
            window_->showWorkerMessage(UserPrompts::Icon::error, MainWindow::tr("Download failed"),
                                       withKeyboard(MainWindow::tr("The download stopped: %1")
                                                        .arg(QString::fromLocal8Bit(e.what()))));
        } catch (...) {
            window_->showWorkerMessage(
                UserPrompts::Icon::error, MainWindow::tr("Download failed"),
                withKeyboard(MainWindow::tr("The download stopped on an error.")));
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
    const std::int32_t accepted = status_.current;
    status_.current = status_.total;
    status_.ok = success;
    window_->showDownloadResult(status_, success ? std::string{} : failureDetails(accepted));
}

QString DownloadThread::withKeyboard(const QString& text) const {
    return text + QLatin1String("\n\n") + tr("Keyboard: %1").arg(keyboard_);
}

std::string DownloadThread::failureDetails(std::int32_t accepted) const {
    const FirmwareDownloader& engine = window_->downloader();
    const auto frameBytes = static_cast<std::int64_t>(FirmwareFrame::blockSize);
    const std::int64_t frames = (std::int64_t{status_.total} + frameBytes - 1) / frameBytes;
    const std::int64_t frame = accepted / frameBytes + 1; // the one that was not accepted
    // The engine's own words and the MIDI platform's for a stray reply are translated; a status
    // name is shown as it is.
    const QString what =
        QCoreApplication::translate("tesseler::FirmwareDownloader", engine.lastError().c_str());
    QString text;
    if (frame > frames) {
        text = tr("After the last of %1 frames: %2.").arg(frames).arg(what);
    } else if (const auto status = engine.lastRejection()) {
        // The engine names the statuses it knows; any other is told by its number alone.
        const QString name = engine.lastError().rfind("ERR_", 0) == 0 ? what : tr("unknown");
        text = tr("Frame %1 of %2 was refused with status %3 (0x%4).")
                   .arg(frame)
                   .arg(frames)
                   .arg(name)
                   .arg(*status, 2, 16, QLatin1Char('0'));
    } else {
        text = tr("Frame %1 of %2: %3.").arg(frame).arg(frames).arg(what);
    }
    if (const auto xruns = engine.lastDownloadXruns(); xruns > 0)
        text += QLatin1String("\n\n") +
                AppTranslator::translate(DownloadTexts::serverLostMessages(xruns));
    return withKeyboard(text).toStdString();
}

} // namespace tesseler
