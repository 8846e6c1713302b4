#include "app/CPresetTesselerDlg.h"

#include "ArrangementKeeper.h"
#include "CAboutDlg.h"
#include "DeviceInfoDialog.h"
#include "DeviceRescanner.h"
#include "DialogPrompts.h"
#include "DownloadFeedback.h"
#include "DownloadThread.h"
#include "FileVersionInfo.h"
#include "ProgramDragController.h"
#include "ProgramTrees.h"
#include "app/DownloadPlatform.h"
#include "download/DownloadTexts.h"
#include "firmware/KeyboardSettings.h"
#include "midi/MidiDeviceWatch.h"
#include "presets/ArrangementFileError.h"
#include "ui_CPresetTesselerDlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <cstdio>
#include <system_error>

namespace tesseler {

namespace {

std::unique_ptr<FirmwareDownloader::Platform>
platformOrDefault(std::unique_ptr<FirmwareDownloader::Platform> platform, MidiSystem& midi,
                  const std::filesystem::path& lockFolder) {
    return platform ? std::move(platform) : createDownloadPlatform(midi, lockFolder);
}

// The window works the same without the watch, only without hearing the MIDI system.
std::unique_ptr<MidiDeviceWatch> watchOrNone(bool wanted, MidiSystem& midi) {
    if (!wanted)
        return nullptr;
    try {
        return std::make_unique<MidiDeviceWatch>(midi);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "preset-tesseler: cannot watch the MIDI devices: %s\n", e.what());
        return nullptr;
    }
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The shared download texts, through the window's translator.
QString translated(const char* text) {
    return QCoreApplication::translate("tesseler::DownloadTexts", text);
}

} // namespace

CPresetTesselerDlg::CPresetTesselerDlg(Options options, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CPresetTesselerDlg>()),
      prompts_(options.prompts ? options.prompts : std::make_shared<DialogPrompts>()),
      userFolder_(std::move(options.userFolder)),
      lockFolder_(
          downloadLockFolder(userFolder_ ? *userFolder_ : PresetStore::defaultUserFolder())),
      ownMidi_(options.midi ? nullptr : std::make_unique<MidiSystem>()),
      midi_(options.midi ? *options.midi : *ownMidi_),
      watch_(watchOrNone(options.watchDevices, midi_)),
      downloader_(platformOrDefault(std::move(options.platform), midi_, lockFolder_)) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/icons/preset-tesseler.svg")));

    // No window menu of our own on most platforms: the About entry lives in the context menu
    // and on F1.
    auto* about = new QAction(tr("&About Norvale Program Tesseler..."), this);
    about->setShortcut(QKeySequence(Qt::Key_F1));
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this, &CPresetTesselerDlg::showAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(ui_->downloadButton, &QPushButton::clicked, this, &CPresetTesselerDlg::OnDownload);
    connect(ui_->quitButton, &QPushButton::clicked, this, &CPresetTesselerDlg::OnQuit);
    connect(ui_->resetButton, &QPushButton::clicked, this, &CPresetTesselerDlg::OnReset);
    connect(ui_->loadButton, &QPushButton::clicked, this, &CPresetTesselerDlg::OnLoad);
    connect(ui_->saveButton, &QPushButton::clicked, this, &CPresetTesselerDlg::OnSave);
    connect(ui_->infoButton, &QPushButton::clicked, this, &CPresetTesselerDlg::OnInfo);

    rescanner_ = std::make_unique<DeviceRescanner>(DeviceRescanner::Hooks{
        [this] { return downloader_.findDevices(); },
        [this] { return !preparingDownload_ && !downloadRunning(); },
        [this](std::vector<DownloadDevice> devices) { showDevices(std::move(devices)); }});
    busyCheck_ = new QTimer(this);
    connect(busyCheck_, &QTimer::timeout, this, &CPresetTesselerDlg::lookAtBusyKeyboards);
    auto* rescan = new QAction(tr("&Rescan Devices"), this);
    rescan->setShortcut(QKeySequence(Qt::Key_F5));
    rescan->setShortcutContext(Qt::WindowShortcut);
    connect(rescan, &QAction::triggered, this, &CPresetTesselerDlg::OnRescan);

    feedback_ = std::make_unique<DownloadFeedback>(
        *this,
        DownloadFeedback::Controls{ui_->progressBar,
                                   ui_->statusText,
                                   {ui_->factoryTree, ui_->modifiedTree, ui_->deviceCombo,
                                    ui_->downloadButton, ui_->resetButton, ui_->quitButton,
                                    ui_->loadButton, ui_->saveButton, ui_->infoButton}},
        prompts_);
    initialise();
    addUndoActions(about);
    insertAction(about, rescan);
    // The drag controller exists from initialise on.
    ui_->factoryTree->viewport()->installEventFilter(this);
    ui_->modifiedTree->viewport()->installEventFilter(this);
}

void CPresetTesselerDlg::addUndoActions(QAction* before) {
    QUndoStack& stack = keeper_->undoStack();
    auto* undo = new QAction(this);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    auto* redo = new QAction(this);
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    for (QAction* action : {undo, redo}) {
        action->setShortcutContext(Qt::WindowShortcut);
    }
    // Nothing changes the arrangement while a download runs, its shortcuts included.
    connect(undo, &QAction::triggered, this, [this, &stack] {
        if (!downloadRunning()) {
            stack.undo();
        }
    });
    connect(redo, &QAction::triggered, this, [this, &stack] {
        if (!downloadRunning()) {
            stack.redo();
        }
    });
    auto label = [](QAction* action, const char* plain, const char* withText, const QString& text) {
        action->setText(text.isEmpty() ? tr(plain) : tr(withText).arg(text));
    };
    connect(&stack, &QUndoStack::undoTextChanged, undo, [label, undo](const QString& text) {
        label(undo, QT_TR_NOOP("&Undo"), QT_TR_NOOP("&Undo %1"), text);
    });
    connect(&stack, &QUndoStack::redoTextChanged, redo, [label, redo](const QString& text) {
        label(redo, QT_TR_NOOP("&Redo"), QT_TR_NOOP("&Redo %1"), text);
    });
    connect(&stack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(&stack, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    label(undo, QT_TR_NOOP("&Undo"), QT_TR_NOOP("&Undo %1"), stack.undoText());
    label(redo, QT_TR_NOOP("&Redo"), QT_TR_NOOP("&Redo %1"), stack.redoText());
    undo->setEnabled(stack.canUndo());
    redo->setEnabled(stack.canRedo());
    insertActions(before, {undo, redo, separator});
}

CPresetTesselerDlg::~CPresetTesselerDlg() = default;

QTreeWidget* CPresetTesselerDlg::factoryTree() const {
    return ui_->factoryTree;
}

QTreeWidget* CPresetTesselerDlg::modifiedTree() const {
    return ui_->modifiedTree;
}

void CPresetTesselerDlg::initialise() {
    auto store =
        userFolder_ ? std::make_unique<PresetStore>(*userFolder_) : std::make_unique<PresetStore>();
    // The parts that work on the store go before it does.
    keeper_.reset();
    drag_.reset();
    trees_.reset();
    store_ = std::move(store);
    trees_ = std::make_unique<ProgramTrees>(*store_);
    drag_ = std::make_unique<ProgramDragController>(*this, *ui_->factoryTree, *ui_->modifiedTree,
                                                    *store_, *trees_);
    keeper_ = std::make_unique<ArrangementKeeper>(
        *this, *store_, *prompts_,
        ArrangementKeeper::Hooks{[this] { showArrangement(); },
                                 [this] { reportReplacedUserPackage(); },
                                 [this] { return downloadRunning(); }});
    connect(&keeper_->undoStack(), &QUndoStack::cleanChanged, this,
            &CPresetTesselerDlg::updateCaption);
    drag_->setDropListener([this](const Presets& before, std::int32_t bank, std::int32_t program) {
        keeper_->recordChange(tr("Drop on %1").arg(QString::asprintf("%03d:%03d", bank, program)),
                              before);
    });
    fillTree(ui_->factoryTree, store_->factory());
    fillTree(ui_->modifiedTree, store_->modified());
    fillDeviceList();
    ui_->deviceCombo->setCurrentIndex(downloader_.devices().empty() ? 0 : 1);
    watchBusyKeyboards();
    startDetector();
    startWatching();
    baseTitle_ = windowTitle() + QLatin1Char(' ') + FileVersionInfo::versionText();
    updateCaption();
}

void CPresetTesselerDlg::updateCaption() {
    setWindowTitle(hasUnsavedChanges() ? QLatin1Char('*') + baseTitle_ : baseTitle_);
}

bool CPresetTesselerDlg::hasUnsavedChanges() const {
    return keeper_->hasUnsavedChanges();
}

void CPresetTesselerDlg::showArrangement() {
    QScrollBar* bar = ui_->modifiedTree->verticalScrollBar();
    const int scrolled = bar->value();
    fillTree(ui_->modifiedTree, store_->modified());
    bar->setValue(scrolled);
}

void CPresetTesselerDlg::startDetector() {
    detectorNotifier_.reset();
    detector_.reset();
    try {
        auto detector = std::make_unique<USBDeviceDetector>(this);
        for (const auto productId : KeyboardSettings::usbProductIds) {
            detector->addProduct(productId);
        }
        detectorNotifier_ =
            std::make_unique<QSocketNotifier>(detector->fileDescriptor(), QSocketNotifier::Read);
        connect(detectorNotifier_.get(), &QSocketNotifier::activated, this,
                [this] { detector_->processPendingEvents(); });
        detector_ = std::move(detector);
    } catch (const USBDeviceDetector::RegisterNotificationFailure& failure) {
        // Detection only reports; the window works the same without it.
        std::fprintf(stderr, "preset-tesseler: cannot watch USB devices (error %u)\n",
                     failure.code);
    }
}

void CPresetTesselerDlg::startWatching() {
    if (!watch_) {
        return;
    }
    watchNotifier_ =
        std::make_unique<QSocketNotifier>(watch_->fileDescriptor(), QSocketNotifier::Read);
    connect(watchNotifier_.get(), &QSocketNotifier::activated, this, [this] {
        if (watch_->takeChange()) {
            rescanner_->schedule(DeviceRescanner::midiSettle);
        }
    });
    watch_->start();
}

void CPresetTesselerDlg::watchBusyKeyboards() {
    const auto& devices = downloader_.devices();
    if (std::none_of(devices.begin(), devices.end(),
                     [](const DownloadDevice& device) { return device.busy; })) {
        busyCheck_->stop();
    } else if (!busyCheck_->isActive()) {
        busyCheck_->start(MidiDeviceWatch::recheck);
    }
}

void CPresetTesselerDlg::lookAtBusyKeyboards() {
    for (const DownloadDevice& device : downloader_.devices()) {
        if (device.busy && !KeyboardLock::isHeld(lockFolder_, device.name)) {
            rescanner_->schedule(DeviceRescanner::midiSettle);
            return;
        }
    }
}

void CPresetTesselerDlg::deviceArrived(std::int32_t, std::int32_t) {
    rescanner_->schedule(DeviceRescanner::usbSettle);
}

void CPresetTesselerDlg::deviceRemoved(std::int32_t, std::int32_t) {
    rescanner_->schedule(DeviceRescanner::usbSettle);
}

void CPresetTesselerDlg::OnRescan() {
    rescanner_->rescanNow();
}

bool CPresetTesselerDlg::rescanRunning() const {
    return rescanner_->running();
}

QString CPresetTesselerDlg::bankName(std::int32_t bank) {
    return ProgramTrees::bankName(bank);
}

QString CPresetTesselerDlg::programLabel(const PresetEntry& entry) const {
    return trees_->programLabel(entry);
}

QTreeWidgetItem* CPresetTesselerDlg::findBankNode(QTreeWidget* tree, std::int32_t bank) {
    return ProgramTrees::findBankNode(tree, bank);
}

void CPresetTesselerDlg::fillTree(QTreeWidget* tree, const Presets& presets) {
    drag_->forgetNodesOf(tree);
    trees_->fillTree(tree, presets);
}

void CPresetTesselerDlg::fillDeviceList() {
    ui_->deviceCombo->clear();
    ui_->deviceCombo->addItem(tr("<None>"));
    for (const DownloadDevice& device : downloader_.devices()) {
        const QString name =
            QString::fromLocal8Bit(device.name.data(), static_cast<qsizetype>(device.name.size()));
        if (!device.busy) {
            ui_->deviceCombo->addItem(name);
            continue;
        }
        // Short, so that the name still shows in the narrow list.
        ui_->deviceCombo->addItem(tr("%1 (busy)").arg(name));
        ui_->deviceCombo->setItemData(ui_->deviceCombo->count() - 1,
                                      tr("Another download to this keyboard is running."),
                                      Qt::ToolTipRole);
    }
}

void CPresetTesselerDlg::showDevices(std::vector<DownloadDevice> devices) {
    const int entry = ui_->deviceCombo->currentIndex();
    const auto& before = downloader_.devices();
    const std::optional<std::string> chosen =
        entry > 0 && static_cast<std::size_t>(entry) <= before.size()
            ? std::optional{before[static_cast<std::size_t>(entry - 1)].name}
            : std::nullopt;
    // "<None>" in an empty list was nobody's choice.
    const bool noneListed = before.empty();
    downloader_.setDevices(std::move(devices));
    fillDeviceList();
    const auto& now = downloader_.devices();
    int keep = noneListed && !now.empty() ? 1 : 0;
    if (chosen) {
        // A keyboard that went away is not replaced by another behind the user's back.
        keep = 0;
        for (std::size_t k = 0; k < now.size(); ++k)
            if (now[k].name == *chosen) {
                keep = static_cast<int>(k + 1);
                break;
            }
    }
    ui_->deviceCombo->setCurrentIndex(keep);
    watchBusyKeyboards();
    if (ui_->statusText->text() == waitForListText()) {
        ui_->statusText->clear();
    }
}

void CPresetTesselerDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!replacementReported_ && store_->replacedUserPackage()) {
        replacementReported_ = true;
        // Queued, so that the window is on screen before the message.
        QTimer::singleShot(0, this, &CPresetTesselerDlg::reportReplacedUserPackage);
    }
}

void CPresetTesselerDlg::reportReplacedUserPackage() {
    const auto& replacement = store_->replacedUserPackage();
    if (!replacement) {
        return;
    }
    const std::string text = replacement->describe();
    prompts_->message(this, UserPrompts::Icon::information, tr("User package file replaced"),
                      QString::fromStdString(text));
}

void CPresetTesselerDlg::showAbout() {
    CAboutDlg about(this);
    about.exec();
}

QString CPresetTesselerDlg::waitForListText() {
    return tr("Looking for keyboards; nothing was sent. Press Download again in a moment.");
}

QString CPresetTesselerDlg::arrangementFilter() {
    return tr("Tessel Files (*.tessel)");
}

// ---- Commands ----

void CPresetTesselerDlg::OnDownload() {
    if (downloadRunning()) {
        return; // one download at a time
    }
    if (rescanner_->running()) {
        // The list is about to change under the choice; nothing is sent to what it showed.
        ui_->statusText->setText(waitForListText());
        return;
    }
    preparingDownload_ = true;
    const auto preparing = qScopeGuard([this] { preparingDownload_ = false; });
    const std::optional<DownloadDevice> device = chosenDevice();
    if (!device) {
        prompts_->message(this, UserPrompts::Icon::information, tr("No download destination"),
                          tr("Select a valid device for downloading"));
        return;
    }
    std::shared_ptr<UserFolderLock> folderLock;
    switch (settleWithDisk(tr("downloading"), folderLock)) {
    case Settled::proceed:
        break;
    case Settled::cancelled:
        return;
    case Settled::replaced:
        // What was carried over is on screen; the user looks before anything is sent.
        refuseDownload(DownloadPreparation::packageReplaced(*store_->replacedUserPackage()));
        return;
    }
    auto prepared = DownloadPreparation::prepare(*store_, downloader_, *device, lockFolder_);
    folderLock.reset();
    if (store_->lastSeenOnDisk() == store_->modified()) {
        keeper_->markWritten();
    }
    if (prepared.refusal) {
        refuseDownload(*prepared.refusal);
        return;
    }
    startDownload(std::move(*prepared.lock));
}

std::optional<DownloadDevice> CPresetTesselerDlg::chosenDevice() const {
    const int entry = ui_->deviceCombo->currentIndex();
    const auto& devices = downloader_.devices();
    if (entry <= 0 || static_cast<std::size_t>(entry) > devices.size()) {
        return std::nullopt;
    }
    return devices[static_cast<std::size_t>(entry - 1)];
}

void CPresetTesselerDlg::refuseDownload(const DownloadPreparation::Refusal& refusal) {
    using Kind = DownloadPreparation::Refusal::Kind;
    prompts_->message(this, UserPrompts::Icon::error, translated(refusal.title.c_str()),
                      fromUtf8(refusal.text));
    if (refusal.kind == Kind::PackageBad) {
        fillTree(ui_->modifiedTree, store_->modified()); // what was carried over
    } else if (refusal.kind == Kind::DeviceGone || refusal.kind == Kind::Busy) {
        rescanner_->rescanNow(); // starts once the refused download's preparation has ended
    }
}

void CPresetTesselerDlg::startDownload(KeyboardLock lock) {
    // Disabled here already, so that no second Download slips in before the worker runs.
    enableControls(false);
    if (!DownloadThread::start(*this, std::move(lock))) {
        enableControls(true);
        prompts_->message(this, UserPrompts::Icon::error, translated(DownloadTexts::notSentTitle),
                          tr("No thread could be started for the download."));
    }
}

CPresetTesselerDlg::Settled
CPresetTesselerDlg::settleWithDisk(const QString& action, std::shared_ptr<UserFolderLock>& lock) {
    using DiskState = ArrangementKeeper::DiskState;
    for (bool keepMine = false;;) {
        try {
            lock = store_->lockUserFolder();
        } catch (const FileError&) {
            lock.reset(); // the write that follows fails and says why
        }
        const DiskState state = keepMine ? DiskState::same : keeper_->syncWithDisk();
        if (state == DiskState::replaced) {
            lock.reset();
            return Settled::replaced;
        }
        if (state != DiskState::changedUnder) {
            return Settled::proceed;
        }
        // No question waits on the user while other programs wait on the lock.
        lock.reset();
        switch (keeper_->askAboutDisk(action)) {
        case ArrangementKeeper::Choice::keepMine:
            keepMine = true;
            break;
        case ArrangementKeeper::Choice::takeDisk:
            if (keeper_->takeDisk() == DiskState::replaced) {
                return Settled::replaced;
            }
            break;
        case ArrangementKeeper::Choice::cancel:
            return Settled::cancelled;
        }
    }
}

void CPresetTesselerDlg::OnQuit() {
    std::shared_ptr<UserFolderLock> folderLock;
    switch (settleWithDisk(tr("quitting"), folderLock)) {
    case Settled::proceed:
        break;
    case Settled::cancelled:
        return;
    case Settled::replaced:
        // The fresh file already holds what was carried over; the window stays to show it.
        reportReplacedUserPackage();
        return;
    }
    const PackageWriteOutcome outcome = store_->writeUserPackage();
    folderLock.reset();
    if (outcome.written()) {
        keeper_->markWritten();
    }
    if (!outcome.written() &&
        !prompts_->question(this, tr("Arrangement not written"),
                            tr("%1\n\nQuit anyway? The changes since the last write will be "
                               "lost.")
                                .arg(QString::fromStdString(outcome.describe())))) {
        return;
    }
    accept();
}

void CPresetTesselerDlg::OnReset() {
    const Presets before = store_->modified();
    try {
        store_->resetUserPackage();
    } catch (const FileError& e) {
        prompts_->message(this, UserPrompts::Icon::error, baseTitle_,
                          QString::fromLocal8Bit(e.what()));
    }
    keeper_->recordChange(tr("Reset"), before);
    if (store_->lastSeenOnDisk() == store_->modified()) {
        keeper_->markWritten();
    }
    showArrangement();
}

void CPresetTesselerDlg::OnLoad() {
    const QString path =
        prompts_->openFileName(this, arrangementFilter(), QStringLiteral("tessel"));
    const Presets before = store_->modified();
    ArrangementLoadReport report;
    if (path.isEmpty() || !arrangementFileStep([&] {
            report = store_->loadArrangement(std::filesystem::path(path.toStdString()));
        })) {
        return;
    }
    keeper_->recordChange(tr("Load %1").arg(QFileInfo(path).fileName()), before);
    showArrangement();
    if (report.skipped() > 0) {
        prompts_->message(this, UserPrompts::Icon::warning, tr("Some lines were skipped"),
                          QString::fromStdString(report.describeSkipped()));
    }
}

void CPresetTesselerDlg::OnSave() {
    const QString path =
        prompts_->saveFileName(this, arrangementFilter(), QStringLiteral("tessel"));
    if (!path.isEmpty()) {
        arrangementFileStep(
            [&] { store_->saveArrangement(std::filesystem::path(path.toStdString())); });
    }
}

bool CPresetTesselerDlg::arrangementFileStep(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const ArrangementFileError& e) {
        prompts_->message(this, UserPrompts::Icon::error, baseTitle_,
                          QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void CPresetTesselerDlg::OnInfo() {
    DeviceInfoDialog dialog(midi_, this);
    dialog.exec();
}

void CPresetTesselerDlg::reject() {
    if (downloadRunning()) {
        return;
    }
    drag_->cancelDrag();
    if (hasUnsavedChanges() && !keeper_->confirmDiscard()) {
        return;
    }
    QDialog::reject();
}

void CPresetTesselerDlg::keyPressEvent(QKeyEvent* event) {
    // Escape in the middle of a drag takes back the drag, not the window.
    if (event->key() == Qt::Key_Escape &&
        drag_->dragSource() != ProgramDragController::DragSource::none) {
        drag_->cancelDrag();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CPresetTesselerDlg::closeEvent(QCloseEvent* event) {
    if (downloadRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- Download feedback ----

void CPresetTesselerDlg::enableControls(bool enable) {
    feedback_->enableControls(enable);
}

void CPresetTesselerDlg::setProgressRange(std::int32_t total) {
    feedback_->setProgressRange(total);
}

void CPresetTesselerDlg::showProgress(const DownloadStatus& status) {
    feedback_->showProgress(status);
}

void CPresetTesselerDlg::showDownloadResult(const DownloadStatus& status,
                                            const std::string& reason) {
    feedback_->showDownloadResult(status, reason);
}

void CPresetTesselerDlg::showWorkerMessage(UserPrompts::Icon icon, const QString& caption,
                                           const QString& text) {
    feedback_->showWorkerMessage(icon, caption, text);
}

bool CPresetTesselerDlg::downloadRunning() const {
    return feedback_->downloadRunning();
}

// ---- Drag and drop ----

bool CPresetTesselerDlg::eventFilter(QObject* watched, QEvent* event) {
    if (drag_->viewportEvent(watched, event)) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CPresetTesselerDlg::mouseMoveEvent(QMouseEvent* event) {
    drag_->pointerMoved(event->globalPosition().toPoint());
    QDialog::mouseMoveEvent(event);
}

void CPresetTesselerDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        drag_->leftButtonReleased(event->globalPosition().toPoint());
    }
    QDialog::mouseReleaseEvent(event);
}

int CPresetTesselerDlg::dragSource() const {
    switch (drag_->dragSource()) {
    case ProgramDragController::DragSource::factory:
        return 1;
    case ProgramDragController::DragSource::modified:
        return 2;
    case ProgramDragController::DragSource::none:
        break;
    }
    return 0;
}

QTreeWidgetItem* CPresetTesselerDlg::dropHighlightItem() const {
    return drag_->dropHighlightItem();
}

} // namespace tesseler
