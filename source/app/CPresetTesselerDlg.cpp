#include "CPresetTesselerDlg.h"

#include "ArrangementFileError.h"
#include "CAboutDlg.h"
#include "DeviceInfoDialog.h"
#include "DialogPrompts.h"
#include "DownloadPlatform.h"
#include "DownloadThread.h"
#include "FileVersionInfo.h"
#include "KeyboardSettings.h"
#include "PkgFirmware.h"
#include "ui_CPresetTesselerDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace tesseler {

namespace {

constexpr int itemDataRole = Qt::UserRole;

// A display operation on its way from a worker to the GUI thread, on the worker's stack. The GUI
// thread runs it and says so under its lock, so the worker's stack outlives every use of it, and
// nothing of the window is touched by the worker once the call is done.
struct GuiCall {
    explicit GuiCall(const std::function<void()>& call) : work(call) {}

    const std::function<void()>& work;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false; // under mutex
};

// Carries a GuiCall through Qt's event queue. Qt's queue orders the hand-off with locks the thread
// sanitizer cannot see; the atomic makes the order visible to it, so the receiver reads it first.
class GuiCallEvent : public QEvent {
public:
    explicit GuiCallEvent(GuiCall& call) : QEvent(QEvent::User) {
        call_.store(&call, std::memory_order_release);
    }
    GuiCall& call() const { return *call_.load(std::memory_order_acquire); }

private:
    std::atomic<GuiCall*> call_{nullptr};
};

// Runs the calls posted to it, and nothing else is posted to it: every custom event it gets is a
// GuiCallEvent, which it can read without looking at anything of the event first.
class GuiCallReceiver : public QObject {
protected:
    void customEvent(QEvent* event) override {
        GuiCall& call = static_cast<GuiCallEvent*>(event)->call();
        const std::lock_guard lock{call.mutex};
        call.work();
        call.finished = true;
        call.done.notify_one(); // under the lock: the worker's stack stays until it is released
    }
};

std::unique_ptr<FirmwareDownloader::Platform>
platformOrDefault(std::unique_ptr<FirmwareDownloader::Platform> platform, MidiSystem& midi) {
    return platform ? std::move(platform) : createDownloadPlatform(midi);
}

} // namespace

CPresetTesselerDlg::CPresetTesselerDlg(Options options, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CPresetTesselerDlg>()),
      prompts_(options.prompts ? options.prompts : std::make_shared<DialogPrompts>()),
      userFolder_(std::move(options.userFolder)),
      ownMidi_(options.midi ? nullptr : std::make_unique<MidiSystem>()),
      midi_(options.midi ? *options.midi : *ownMidi_),
      downloader_(platformOrDefault(std::move(options.platform), midi_)),
      guiCalls_(std::make_unique<GuiCallReceiver>()) {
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
    ui_->factoryTree->viewport()->installEventFilter(this);
    ui_->modifiedTree->viewport()->installEventFilter(this);

    initialise();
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
    store_ = std::move(store);
    fillTree(ui_->factoryTree, store_->factory());
    fillTree(ui_->modifiedTree, store_->modified());
    fillDeviceList();
    ui_->deviceCombo->setCurrentIndex(downloader_.devices().empty() ? 0 : 1);
    startDetector();
    setWindowTitle(windowTitle() + QLatin1Char(' ') + FileVersionInfo::versionText());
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

void CPresetTesselerDlg::deviceArrived(std::int32_t, std::int32_t) {}

void CPresetTesselerDlg::deviceRemoved(std::int32_t, std::int32_t) {}

QString CPresetTesselerDlg::bankName(std::int32_t bank) {
    switch (bank) {
    case 0:
        return QStringLiteral("GM Bank");
    case 7:
        return QStringLiteral("Keys Bank");
    case 128:
        return QStringLiteral("GM Drums");
    default:
        return {};
    }
}

QString CPresetTesselerDlg::programLabel(const PresetEntry& entry) const {
    const std::string name = store_->nameOf(entry.offset);
    if (name.empty()) {
        return {};
    }
    return QString::asprintf("%03d:%03d ", entry.bank, entry.program) +
           QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
}

QTreeWidgetItem* CPresetTesselerDlg::findBankNode(QTreeWidget* tree, std::int32_t bank) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree->topLevelItem(i);
        if (node->data(0, itemDataRole).toInt() == bank) {
            return node;
        }
    }
    return nullptr;
}

void CPresetTesselerDlg::fillTree(QTreeWidget* tree, const Presets& presets) {
    if (tree == ui_->modifiedTree) {
        dropHighlight_ = nullptr;
        dropItem_ = nullptr;
    }
    tree->clear();
    for (const PresetEntry& entry : PresetStore::sortedForDisplay(presets)) {
        const QString label = programLabel(entry);
        if (label.isEmpty()) {
            continue;
        }
        QTreeWidgetItem* bankNode = findBankNode(tree, entry.bank);
        if (bankNode == nullptr) {
            const QString name = bankName(entry.bank);
            const QString text = name.isEmpty() ? tr("Bank %1").arg(entry.bank)
                                                : tr("Bank %1 / %2").arg(entry.bank).arg(name);
            bankNode = new QTreeWidgetItem(tree, QStringList{text});
            bankNode->setData(0, itemDataRole, entry.bank);
        }
        auto* programNode = new QTreeWidgetItem(bankNode, QStringList{label});
        programNode->setData(0, itemDataRole, entry.program);
    }
    tree->expandAll();
    if (tree->topLevelItemCount() > 0) {
        tree->scrollToItem(tree->topLevelItem(0), QAbstractItemView::PositionAtTop);
    }
}

void CPresetTesselerDlg::fillDeviceList() {
    ui_->deviceCombo->clear();
    ui_->deviceCombo->addItem(tr("<None>"));
    for (const DownloadDevice& device : downloader_.devices()) {
        const std::string name = downloadDeviceName(midi_, device);
        ui_->deviceCombo->addItem(
            QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size())));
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

QString CPresetTesselerDlg::arrangementFilter() {
    return tr("Tessel Files (*.tessel)");
}

// ---- Commands ----

void CPresetTesselerDlg::OnDownload() {
    if (downloadRunning_) {
        return; // one download at a time
    }
    const int entry = ui_->deviceCombo->currentIndex();
    const auto& devices = downloader_.devices();
    if (entry <= 0 || static_cast<std::size_t>(entry) > devices.size()) {
        prompts_->message(this, UserPrompts::Icon::information, tr("No download destination"),
                          tr("Select a valid device for downloading"));
        return;
    }
    const DownloadDevice& device = devices[static_cast<std::size_t>(entry - 1)];
    downloader_.setInputPort(device.inputPort);
    downloader_.setOutputPort(device.outputPort);

    // Never send a package that does not carry the arrangement shown.
    const PackageWriteOutcome outcome = store_->writeUserPackage();
    if (!outcome.written()) {
        prompts_->message(this, UserPrompts::Icon::error, tr("Download not started"),
                          tr("The arrangement could not be written to the user package file, so "
                             "there is nothing to send.\n\n%1")
                              .arg(QString::fromStdString(outcome.describe())));
        return;
    }
    try {
        downloader_.setFirmware(std::make_unique<PkgFirmware>(store_->userPackagePath()));
    } catch (const Firmware::Exception&) {
        prompts_->message(
            this, UserPrompts::Icon::error, tr("Download not started"),
            tr("The user package file %1 cannot be read as a firmware package. Reset restores a "
               "fresh copy of the factory package.")
                .arg(QString::fromStdString(store_->userPackagePath().string())));
        return;
    }

    // Disabled here already, so that no second Download slips in before the worker runs.
    enableControls(false);
    downloadRunning_ = true;
    if (!DownloadThread::start(*this)) {
        enableControls(true);
        prompts_->message(this, UserPrompts::Icon::error, tr("Download not started"),
                          tr("No thread could be started for the download."));
    }
}

void CPresetTesselerDlg::OnQuit() {
    const PackageWriteOutcome outcome = store_->writeUserPackage();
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
    std::error_code ignored;
    std::filesystem::remove(store_->userPackagePath(), ignored);
    store_->reloadModified();
    fillTree(ui_->modifiedTree, store_->modified());
}

void CPresetTesselerDlg::OnLoad() {
    const QString path =
        prompts_->openFileName(this, arrangementFilter(), QStringLiteral("tessel"));
    if (path.isEmpty()) {
        return;
    }
    try {
        store_->loadArrangement(std::filesystem::path(path.toStdString()));
    } catch (const ArrangementFileError& e) {
        prompts_->message(this, UserPrompts::Icon::error, windowTitle(),
                          QString::fromLocal8Bit(e.what()));
        return;
    }
    fillTree(ui_->modifiedTree, store_->modified());
}

void CPresetTesselerDlg::OnSave() {
    const QString path =
        prompts_->saveFileName(this, arrangementFilter(), QStringLiteral("tessel"));
    if (path.isEmpty()) {
        return;
    }
    try {
        store_->saveArrangement(std::filesystem::path(path.toStdString()));
    } catch (const ArrangementFileError& e) {
        prompts_->message(this, UserPrompts::Icon::error, windowTitle(),
                          QString::fromLocal8Bit(e.what()));
    }
}

void CPresetTesselerDlg::OnInfo() {
    DeviceInfoDialog dialog(midi_, this);
    dialog.exec();
}

void CPresetTesselerDlg::reject() {
    if (downloadRunning_) {
        return;
    }
    QDialog::reject();
}

void CPresetTesselerDlg::closeEvent(QCloseEvent* event) {
    if (downloadRunning_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- Download feedback ----

void CPresetTesselerDlg::onGuiThread(const std::function<void()>& work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // The worker waits on a condition of its own, so that every hand-off, both ways, goes through
    // locks the thread sanitizer sees.
    GuiCall call{work};
    QCoreApplication::postEvent(guiCalls_.get(), new GuiCallEvent(call));
    std::unique_lock lock{call.mutex};
    call.done.wait(lock, [&] { return call.finished; });
}

void CPresetTesselerDlg::enableControls(bool enable) {
    onGuiThread([this, enable] {
        setEnabled(enable);
        for (QWidget* control :
             std::initializer_list<QWidget*>{ui_->factoryTree, ui_->modifiedTree, ui_->deviceCombo,
                                             ui_->downloadButton, ui_->resetButton, ui_->quitButton,
                                             ui_->loadButton, ui_->saveButton, ui_->infoButton}) {
            control->setEnabled(enable);
        }
        downloadRunning_ = !enable;
    });
}

void CPresetTesselerDlg::setProgressRange(std::int32_t total) {
    onGuiThread([this, total] { ui_->progressBar->setRange(0, total > 0 ? total : 1); });
}

void CPresetTesselerDlg::showProgress(const DownloadStatus& status) {
    onGuiThread([this, &status] {
        // A total of 0 counts as done; no division by it.
        const qint64 percent =
            status.total > 0 ? qint64{status.current} * 100 / status.total : qint64{100};
        ui_->progressBar->setValue(status.total > 0 ? status.current : ui_->progressBar->maximum());
        ui_->statusText->setText(tr("%1%").arg(percent));
    });
}

void CPresetTesselerDlg::showDownloadResult(const DownloadStatus& status) {
    onGuiThread([this, &status] {
        if (status.ok) {
            ui_->progressBar->setValue(status.total > 0 ? status.current
                                                        : ui_->progressBar->maximum());
            ui_->statusText->setText(tr("Complete"));
            prompts_->message(this, UserPrompts::Icon::none, tr("Download Complete"),
                              tr("Please power off and power on your Tavrin/Olvane now"));
        } else {
            prompts_->message(this, UserPrompts::Icon::error,
                              tr("Download did not complete successfully"),
                              tr("Please power off and power on your Tavrin/Olvane and "
                                 "re-download the firmware"));
        }
    });
}

void CPresetTesselerDlg::showWorkerMessage(UserPrompts::Icon icon, const QString& caption,
                                           const QString& text) {
    onGuiThread([&] { prompts_->message(this, icon, caption, text); });
}

// ---- Drag and drop ----

bool CPresetTesselerDlg::eventFilter(QObject* watched, QEvent* event) {
    QTreeWidget* tree = watched == ui_->factoryTree->viewport()    ? ui_->factoryTree
                        : watched == ui_->modifiedTree->viewport() ? ui_->modifiedTree
                                                                   : nullptr;
    if (tree == nullptr) {
        return QDialog::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressTree_ = tree;
            pressPoint_ = mouse->position().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (pressTree_ == tree && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - pressPoint_).manhattanLength() >=
                QApplication::startDragDistance()) {
            pressTree_ = nullptr;
            QTreeWidgetItem* node = tree->itemAt(pressPoint_);
            // A bank node (it always has children) never starts a drag.
            if (node != nullptr && node->childCount() == 0) {
                beginDrag(tree, node);
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        pressTree_ = nullptr;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void CPresetTesselerDlg::beginDrag(QTreeWidget* tree, QTreeWidgetItem* node) {
    tree->setFocus();
    tree->setCurrentItem(node);
    dragSource_ = tree == ui_->factoryTree ? 1 : 2;
    draggedItem_ = node;
    grabMouse();
}

QTreeWidgetItem* CPresetTesselerDlg::modifiedNodeAt(const QPoint& globalPoint) const {
    const QWidget* viewport = ui_->modifiedTree->viewport();
    const QPoint local = viewport->mapFromGlobal(globalPoint);
    if (!viewport->rect().contains(local)) {
        return nullptr;
    }
    return ui_->modifiedTree->itemAt(local);
}

bool CPresetTesselerDlg::isDropTarget(const QPoint& globalPoint) const {
    const QTreeWidgetItem* node = modifiedNodeAt(globalPoint);
    return node != nullptr && node->childCount() == 0;
}

void CPresetTesselerDlg::setDropHighlight(QTreeWidgetItem* node) {
    if (node == dropHighlight_) {
        return;
    }
    if (dropHighlight_ != nullptr) {
        dropHighlight_->setData(0, Qt::BackgroundRole, QVariant());
        dropHighlight_->setData(0, Qt::ForegroundRole, QVariant());
    }
    dropHighlight_ = node;
    if (node != nullptr) {
        node->setData(0, Qt::BackgroundRole, palette().highlight());
        node->setData(0, Qt::ForegroundRole, palette().highlightedText());
    }
}

void CPresetTesselerDlg::mouseMoveEvent(QMouseEvent* event) {
    if (dragSource_ != 0) {
        const QPoint global = event->globalPosition().toPoint();
        setCursor(isDropTarget(global) ? Qt::CrossCursor : Qt::SizeAllCursor);
        setDropHighlight(modifiedNodeAt(global));
    }
    QDialog::mouseMoveEvent(event);
}

void CPresetTesselerDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (dragSource_ != 0 && event->button() == Qt::LeftButton) {
        endDrag(event->globalPosition().toPoint());
    }
    QDialog::mouseReleaseEvent(event);
}

void CPresetTesselerDlg::endDrag(const QPoint& globalPoint) {
    releaseMouse();
    unsetCursor();
    if (isDropTarget(globalPoint)) {
        dropItem_ = modifiedNodeAt(globalPoint);
        assignDraggedProgram();
    }
    dragSource_ = 0;
    setDropHighlight(nullptr);
}

void CPresetTesselerDlg::assignDraggedProgram() {
    const Presets* source = dragSource_ == 1   ? &store_->factory()
                            : dragSource_ == 2 ? &store_->modified()
                                               : nullptr;
    if (source == nullptr || draggedItem_ == nullptr || draggedItem_->parent() == nullptr ||
        dropItem_ == nullptr || dropItem_->parent() == nullptr) {
        return;
    }
    const PresetEntry entry =
        PresetStore::findBySlot(*source, draggedItem_->parent()->data(0, itemDataRole).toInt(),
                                draggedItem_->data(0, itemDataRole).toInt());
    const std::int32_t bank = dropItem_->parent()->data(0, itemDataRole).toInt();
    const std::int32_t program = dropItem_->data(0, itemDataRole).toInt();
    PresetStore::assignSlot(store_->modified(), bank, program, entry.offset, entry.size);
    dropItem_->setText(0, programLabel(PresetStore::findBySlot(store_->modified(), bank, program)));
}

} // namespace tesseler
