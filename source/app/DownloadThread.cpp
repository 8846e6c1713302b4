// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DownloadThread.h"

#include "app/AppTranslator.h"
#include "app/MainWindow.h"
#include "download/DownloadPreparation.h"
#include "download/DownloadTexts.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/FirmwareFrame.h"
#include "firmware/KeyboardGoneException.h"
#include "firmware/LoaderUnansweredException.h"
#include "firmware/ProductResetException.h"
#include "midi/MidiInput.h"

#include <QCoreApplication>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace tesseler {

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

// The hand-off's kind for progress: a newer one replaces one still waiting.
constexpr int progressKind = 1;

} // namespace

// One download, on its thread: the engine's listener, and the hand-offs of its signals.
class DownloadThread::Run final : public DownloadProgressListener {
public:
    Run(DownloadThread& owner, KeyboardLock lock, QString keyboard)
        : owner_(owner), engine_(*owner.engine_), lock_(std::move(lock)),
          keyboard_(std::move(keyboard)) {}

    void run();
    void downloadStarted(std::int32_t total) override;
    void downloadProgress(std::int32_t done) override;
    void downloadFinished(bool success) override;

private:
    // Waits until the user has closed the message.
    void message(const QString& caption, const QString& text);
    // A message's text followed by the keyboard it was about.
    QString withKeyboard(const QString& text) const;
    // Where the download failed and why, after `accepted` bytes were accepted.
    QString failureDetails(std::int32_t accepted) const;

    DownloadThread& owner_;
    FirmwareDownloader& engine_;
    std::optional<KeyboardLock> lock_;
    QString keyboard_;
    DownloadStatus status_;
    bool started_ = false;
};

DownloadThread::DownloadThread(FirmwareDownloader& engine, QObject* parent)
    : QObject(parent), engine_(&engine) {}

DownloadThread::~DownloadThread() = default;

bool DownloadThread::start(KeyboardLock lock, const QString& keyboard) {
    auto run = std::make_unique<Run>(*this, std::move(lock), keyboard);
    try {
        std::thread([run = std::move(run)] { run->run(); }).detach();
    } catch (const std::system_error&) {
        return false; // the lambda, and with it the run and the lock, went with the exception
    }
    return true;
}

void DownloadThread::Run::run() {
    if (Firmware* firmware = engine_.firmware()) {
        engine_.setListener(this);
        // Any failure ends in a message and an enabled window; nothing ends the program.
        try {
            engine_.download(*firmware);
            if (!started_) {
                message(translated(DownloadTexts::notStartedTitle),
                        withKeyboard(translated(DownloadTexts::loaderDidNotStart)));
            }
        } catch (const ProductResetException&) {
            message(translated(DownloadTexts::productResetTitle),
                    translated(DownloadTexts::powerCycleAndRetry) + QLatin1String("\n\n") +
                        DownloadThread::tr(
                            "The keyboard \"%1\" asked to be reset before its loader would start; "
                            "nothing was sent.")
                            .arg(keyboard_));
        } catch (const LoaderUnansweredException&) {
            message(translated(DownloadTexts::notStartedTitle),
                    withKeyboard(translated(DownloadTexts::loaderUnanswered)));
        } catch (const KeyboardGoneException&) {
            message(
                translated(DownloadTexts::notSentTitle),
                AppTranslator::translate(DownloadPreparation::keyboardGone(engine_.device().name)));
        } catch (const MidiInput::MidiInOpenFailure& failure) {
            message(translated(DownloadTexts::notStartedTitle),
                    withKeyboard(AppTranslator::translate(
                        DownloadTexts::inputNotOpenedText(engine_.inputPort(), failure.code))));
        } catch (const std::exception& e) {
            message(MainWindow::tr("Download failed"),
                    withKeyboard(MainWindow::tr("The download stopped: %1")
                                     .arg(QString::fromLocal8Bit(e.what()))));
        } catch (...) {
            message(MainWindow::tr("Download failed"),
                    withKeyboard(MainWindow::tr("The download stopped on an error.")));
        }
        engine_.setListener(nullptr);
    }
    lock_.reset(); // the ports are closed: another download may go to this keyboard
    // The last use of the owner: once this returns, the window may go.
    owner_.handOff_.call([this] { Q_EMIT owner_.ended(); });
}

void DownloadThread::Run::downloadStarted(std::int32_t total) {
    started_ = true;
    status_ = DownloadStatus{total, 0, false};
    DownloadThread& owner = owner_;
    owner_.handOff_.post([&owner, total] { Q_EMIT owner.started(total); });
}

void DownloadThread::Run::downloadProgress(std::int32_t done) {
    status_.current = done;
    DownloadThread& owner = owner_;
    owner_.handOff_.postLatest(progressKind,
                               [&owner, status = status_] { Q_EMIT owner.progressed(status); });
}

void DownloadThread::Run::downloadFinished(bool success) {
    const std::int32_t accepted = status_.current;
    status_.current = status_.total;
    status_.ok = success;
    const QString reason = success ? QString() : failureDetails(accepted);
    owner_.handOff_.call([&] { Q_EMIT owner_.finished(status_, reason); });
}

void DownloadThread::Run::message(const QString& caption, const QString& text) {
    owner_.handOff_.call(
        [&] { Q_EMIT owner_.workerMessage(UserPrompts::Icon::error, caption, text); });
}

QString DownloadThread::Run::withKeyboard(const QString& text) const {
    return text + QLatin1String("\n\n") + DownloadThread::tr("Keyboard: %1").arg(keyboard_);
}

QString DownloadThread::Run::failureDetails(std::int32_t accepted) const {
    const auto frameBytes = static_cast<std::int64_t>(FirmwareFrame::blockSize);
    const std::int64_t frames = (std::int64_t{status_.total} + frameBytes - 1) / frameBytes;
    const std::int64_t frame = accepted / frameBytes + 1; // the one that was not accepted
    // The engine's own words and the MIDI platform's for a stray reply are translated; a status
    // name is shown as it is.
    const QString what =
        QCoreApplication::translate("tesseler::FirmwareDownloader", engine_.lastError().c_str());
    QString text;
    if (frame > frames) {
        text = DownloadThread::tr("After the last of %1 frames: %2.").arg(frames).arg(what);
    } else if (const auto status = engine_.lastRejection()) {
        // The engine names the statuses it knows; any other is told by its number alone.
        const QString name =
            engine_.lastError().rfind("ERR_", 0) == 0 ? what : DownloadThread::tr("unknown");
        text = DownloadThread::tr("Frame %1 of %2 was refused with status %3 (0x%4).")
                   .arg(frame)
                   .arg(frames)
                   .arg(name)
                   .arg(*status, 2, 16, QLatin1Char('0'));
    } else {
        text = DownloadThread::tr("Frame %1 of %2: %3.").arg(frame).arg(frames).arg(what);
    }
    if (const auto xruns = engine_.lastDownloadXruns(); xruns > 0)
        text += QLatin1String("\n\n") +
                AppTranslator::translate(DownloadTexts::serverLostMessages(xruns));
    return withKeyboard(text);
}

} // namespace tesseler
