#include "app/MainWindow.h"

#include "AboutDialog.h"
#include "ArrangementDocument.h"
#include "ChangedSlotMarks.h"
#include "ChartActions.h"
#include "DeviceInfoDialog.h"
#include "DialogPrompts.h"
#include "DownloadFeedback.h"
#include "DownloadThread.h"
#include "FileVersionInfo.h"
#include "KeyboardList.h"
#include "MainMenus.h"
#include "ProgramDragController.h"
#include "ProgramFilter.h"
#include "ProgramTrees.h"
#include "WindowMemory.h"
#include "app/AppTranslator.h"
#include "app/DownloadPlatform.h"
#include "download/DownloadTexts.h"
#include "midi/MidiDeviceWatch.h"
#include "presets/ArrangementFileError.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>
#include <algorithm>
#include <cstdio>
#include <initializer_list>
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

// The shared download texts, through the window's translator.
QString translated(const char* text) {
    return QCoreApplication::translate("tesseler::DownloadTexts", text);
}

} // namespace

MainWindow::MainWindow(Options options, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()),
      prompts_(options.prompts ? options.prompts : std::make_shared<DialogPrompts>()),
      userFolder_(std::move(options.userFolder)),
      ownMidi_(options.midi ? nullptr : std::make_unique<MidiSystem>()),
      midi_(options.midi ? *options.midi : *ownMidi_),
      lockFolder_(
          downloadLockFolder(userFolder_ ? *userFolder_ : PresetStore::defaultUserFolder(), midi_)),
      watch_(watchOrNone(options.watchDevices, midi_)),
      downloader_(platformOrDefault(std::move(options.platform), midi_, lockFolder_)) {
    ui_->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icons/preset-tesseler.svg")));
    memory_ = std::make_unique<WindowMemory>(options.settingsFile);
    if (const QByteArray geometry = memory_->geometry(); !geometry.isEmpty()) {
        restoreGeometry(geometry);
    }
    marks_ = std::make_unique<ChangedSlotMarks>(palette());
    filter_ = std::make_unique<ProgramFilter>();
    activeTree_ = ui_->factoryTree;

    connect(ui_->downloadButton, &QPushButton::clicked, this, &MainWindow::download);
    connect(ui_->quitButton, &QPushButton::clicked, this, &MainWindow::quit);
    connect(ui_->resetButton, &QPushButton::clicked, this, &MainWindow::reset);
    connect(ui_->loadButton, &QPushButton::clicked, this, &MainWindow::load);
    connect(ui_->saveButton, &QPushButton::clicked, this, &MainWindow::save);
    connect(ui_->infoButton, &QPushButton::clicked, this, &MainWindow::showInfo);

    keyboards_ = std::make_unique<KeyboardList>(
        *ui_->deviceCombo, downloader_, watch_.get(), lockFolder_,
        KeyboardList::Hooks{[this] { return !preparingDownload_ && !downloadRunning(); },
                            [this](const QString& text) { statusBar()->showMessage(text); },
                            [this] {
                                if (ui_->statusText->text() == waitForListText()) {
                                    ui_->statusText->clear();
                                }
                            }});

    feedback_ = std::make_unique<DownloadFeedback>(
        *this,
        DownloadFeedback::Controls{ui_->progressBar,
                                   ui_->statusText,
                                   statusBar(),
                                   {ui_->factoryTree, ui_->modifiedTree, ui_->deviceCombo,
                                    ui_->downloadButton, ui_->resetButton, ui_->quitButton,
                                    ui_->loadButton, ui_->saveButton, ui_->infoButton,
                                    ui_->filterEdit, menuBar()}},
        prompts_);
    initialise();
    makeMenus();
    // The drag controller exists from initialise on.
    ui_->factoryTree->viewport()->installEventFilter(this);
    ui_->modifiedTree->viewport()->installEventFilter(this);
    for (QTreeWidget* tree : {ui_->factoryTree, ui_->modifiedTree}) {
        // The content moves under a drag's pointer, by the wheel or by the drag itself.
        connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { drag_->treeScrolled(); });
        connect(tree, &QTreeWidget::currentItemChanged, this, &MainWindow::updateSlotActions);
    }
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == ui_->factoryTree || now == ui_->modifiedTree) {
            activeTree_ = static_cast<QTreeWidget*>(now);
        }
        updateSlotActions();
    });
    connect(ui_->filterEdit, &QLineEdit::textChanged, this, &MainWindow::applyFilter);
    updateSlotActions();
}

void MainWindow::makeMenus() {
    auto* chart =
        new ChartActions(*this, *prompts_,
                         ChartActions::Hooks{[this]() -> const PresetStore& { return *store_; },
                                             [this] { return document_->chartSource(); },
                                             [this] { return downloadRunning(); }});
    menus_ = new MainMenus(*this, document_->keeper().undoStack(), *memory_, chart->actions(),
                           [this] { return downloadRunning(); });
}

QAction* MainWindow::action(const QString& name) const {
    return findChild<QAction*>(name);
}

QList<QAction*> MainWindow::contextActions() const {
    return menus_->contextActions();
}

MainWindow::~MainWindow() {
    // The parts go before the controls: a tree that empties on its way out moves its scroll bar
    // and the focus, and none of that may reach a part that is gone.
    for (QObject* sender : std::initializer_list<QObject*>{
             qApp, ui_->factoryTree, ui_->modifiedTree, ui_->factoryTree->verticalScrollBar(),
             ui_->modifiedTree->verticalScrollBar(), ui_->filterEdit}) {
        sender->disconnect(this);
    }
}

QTreeWidget* MainWindow::factoryTree() const {
    return ui_->factoryTree;
}

QTreeWidget* MainWindow::modifiedTree() const {
    return ui_->modifiedTree;
}

void MainWindow::initialise() {
    auto store =
        userFolder_ ? std::make_unique<PresetStore>(*userFolder_) : std::make_unique<PresetStore>();
    // The parts that work on the store go before it does.
    document_.reset();
    drag_.reset();
    trees_.reset();
    store_ = std::move(store);
    trees_ = std::make_unique<ProgramTrees>(*store_);
    drag_ = std::make_unique<ProgramDragController>(*this, *ui_->factoryTree, *ui_->modifiedTree,
                                                    *store_, *trees_);
    copied_.reset();
    baseTitle_ = windowTitle() + QLatin1Char(' ') + FileVersionInfo::versionText();
    document_ = std::make_unique<ArrangementDocument>(
        *this, *store_, *prompts_, *memory_, baseTitle_,
        ArrangementDocument::Hooks{[this] { showArrangement(); },
                                   [this] { reportReplacedUserPackage(); },
                                   [this] { return downloadRunning(); }});
    connect(document_.get(), &ArrangementDocument::recentFilesChanged, this,
            [this] { menus_->fillRecentFiles(); });
    connect(&document_->keeper().undoStack(), &QUndoStack::cleanChanged, this,
            &MainWindow::updateCaption);
    drag_->setDropListener([this](const Presets& before, std::int32_t bank, std::int32_t program) {
        document_->keeper().recordChange(
            tr("Drop on %1").arg(QString::asprintf("%03d:%03d", bank, program)), before);
        showChanges();
    });
    fillTree(ui_->factoryTree, store_->factory());
    fillTree(ui_->modifiedTree, store_->modified());
    keyboards_->start();
    updateCaption();
}

void MainWindow::updateCaption() {
    setWindowTitle(hasUnsavedChanges() ? QLatin1Char('*') + baseTitle_ : baseTitle_);
}

bool MainWindow::hasUnsavedChanges() const {
    return document_->keeper().hasUnsavedChanges();
}

void MainWindow::showArrangement() {
    QTreeWidget* tree = ui_->modifiedTree;
    QScrollBar* bar = tree->verticalScrollBar();
    const int scrolled = bar->value();
    std::vector<std::int32_t> collapsed;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (!tree->topLevelItem(i)->isExpanded()) {
            collapsed.push_back(tree->topLevelItem(i)->data(0, ProgramTrees::itemDataRole).toInt());
        }
    }
    fillTree(tree, store_->modified());
    if (ui_->filterEdit->text().trimmed().isEmpty()) {
        for (const std::int32_t bank : collapsed) {
            if (QTreeWidgetItem* node = findBankNode(tree, bank)) {
                node->setExpanded(false);
            }
        }
    }
    bar->setValue(scrolled);
}

void MainWindow::showChanges() {
    marks_->markTree(*ui_->modifiedTree, store_->factory(), store_->modified(), *trees_);
    ui_->changedCountLabel->setText(ChangedSlotMarks::countText(
        ChangedSlotMarks::changedSlotCount(store_->factory(), store_->modified())));
    updateSlotActions();
}

void MainWindow::applyFilter() {
    const QString text = ui_->filterEdit->text();
    filter_->apply(*ui_->factoryTree, text);
    filter_->apply(*ui_->modifiedTree, text);
    updateSlotActions();
}

QTreeWidget* MainWindow::activeTree() const {
    QWidget* focus = focusWidget();
    if (focus == ui_->factoryTree || focus == ui_->modifiedTree) {
        return static_cast<QTreeWidget*>(focus);
    }
    return activeTree_;
}

void MainWindow::updateSlotActions() {
    if (menus_ == nullptr) {
        return; // not made yet
    }
    QTreeWidget* tree = activeTree();
    QTreeWidgetItem* node = tree->currentItem();
    const bool onProgram = ProgramTrees::slotOf(node).has_value() && !node->isHidden();
    const bool onSlot = onProgram && tree == ui_->modifiedTree;
    menus_->copyAction()->setEnabled(onProgram);
    menus_->pasteAction()->setEnabled(onSlot && copied_.has_value());
    menus_->restoreAction()->setEnabled(onSlot && ChangedSlotMarks::isChanged(node));
}

QString MainWindow::bankName(std::int32_t bank) {
    return ProgramTrees::bankName(bank);
}

QString MainWindow::programLabel(const PresetEntry& entry) const {
    return trees_->programLabel(entry);
}

QTreeWidgetItem* MainWindow::findBankNode(QTreeWidget* tree, std::int32_t bank) {
    return ProgramTrees::findBankNode(tree, bank);
}

void MainWindow::fillTree(QTreeWidget* tree, const Presets& presets) {
    drag_->forgetNodesOf(tree);
    trees_->fillTree(tree, presets);
    if (tree->topLevelItemCount() > 0) {
        // A current node, not selected, so that the tree shows where the focus is once it has it.
        tree->selectionModel()->setCurrentIndex(tree->model()->index(0, 0),
                                                QItemSelectionModel::NoUpdate);
    }
    if (tree == ui_->modifiedTree) {
        showChanges();
    }
    if (!ui_->filterEdit->text().trimmed().isEmpty()) {
        filter_->apply(*tree, ui_->filterEdit->text());
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!replacementReported_ && store_->replacedUserPackage()) {
        replacementReported_ = true;
        // Queued, so that the window is on screen before the message.
        QTimer::singleShot(0, this, &MainWindow::reportReplacedUserPackage);
    }
}

void MainWindow::reportReplacedUserPackage() {
    const auto& replacement = store_->replacedUserPackage();
    if (!replacement) {
        return;
    }
    prompts_->message(this, UserPrompts::Icon::information, tr("User package file replaced"),
                      AppTranslator::translate(replacement->text()));
}

void MainWindow::showAbout() {
    AboutDialog about(this);
    about.exec();
}

QString MainWindow::waitForListText() {
    return tr("Looking for keyboards; nothing was sent. Press Download again in a moment.");
}

QString MainWindow::arrangementFilter() {
    return ArrangementDocument::filter();
}

// ---- Commands ----

void MainWindow::download() {
    if (downloadRunning()) {
        return; // one download at a time
    }
    if (keyboards_->rescanRunning()) {
        // The list is about to change under the choice; nothing is sent to what it showed.
        ui_->statusText->setText(waitForListText());
        return;
    }
    preparingDownload_ = true;
    const auto preparing = qScopeGuard([this] { preparingDownload_ = false; });
    const std::optional<DownloadDevice> device = keyboards_->chosen();
    if (!device) {
        prompts_->message(this, UserPrompts::Icon::information, tr("No download destination"),
                          tr("Select a valid device for downloading"));
        return;
    }
    std::shared_ptr<UserFolderLock> folderLock;
    switch (document_->settleWithDisk(tr("downloading"), folderLock)) {
    case ArrangementDocument::Settled::proceed:
        break;
    case ArrangementDocument::Settled::cancelled:
        return;
    case ArrangementDocument::Settled::replaced:
        // What was carried over is on screen; the user looks before anything is sent.
        refuseDownload(DownloadPreparation::packageReplaced(*store_->replacedUserPackage()));
        return;
    }
    auto prepared = DownloadPreparation::prepare(*store_, downloader_, *device, lockFolder_);
    folderLock.reset();
    if (store_->lastSeenOnDisk() == store_->modified()) {
        document_->keeper().markWritten();
    }
    if (prepared.refusal) {
        refuseDownload(*prepared.refusal);
        return;
    }
    startDownload(std::move(*prepared.lock), device->name);
}

void MainWindow::refuseDownload(const DownloadPreparation::Refusal& refusal) {
    using Kind = DownloadPreparation::Refusal::Kind;
    prompts_->message(this, UserPrompts::Icon::error, translated(refusal.title.c_str()),
                      AppTranslator::translate(refusal.message));
    if (refusal.kind == Kind::PackageBad) {
        fillTree(ui_->modifiedTree, store_->modified()); // what was carried over
    } else if (refusal.kind == Kind::DeviceGone || refusal.kind == Kind::Busy) {
        keyboards_->rescan(); // starts once the refused download's preparation has ended
    }
}

void MainWindow::startDownload(KeyboardLock lock, const std::string& keyboard) {
    feedback_->setKeyboard(
        QString::fromLocal8Bit(keyboard.data(), static_cast<qsizetype>(keyboard.size())));
    // Disabled here already, so that no second Download slips in before the worker runs.
    enableControls(false);
    if (!DownloadThread::start(*this, std::move(lock), keyboard)) {
        enableControls(true);
        prompts_->message(this, UserPrompts::Icon::error, translated(DownloadTexts::notSentTitle),
                          tr("No thread could be started for the download."));
    }
}

void MainWindow::quit() {
    if (downloadRunning() || !document_->writeForNextStart()) {
        return;
    }
    closeSettled_ = true;
    close();
    closeSettled_ = false;
}

void MainWindow::reset() {
    if (!downloadRunning()) {
        document_->reset();
    }
}

void MainWindow::load() {
    if (!downloadRunning()) {
        document_->load();
    }
}

void MainWindow::openArrangement(const QString& path) {
    if (!downloadRunning()) {
        document_->open(path);
    }
}

void MainWindow::save() {
    if (!downloadRunning()) {
        document_->save();
    }
}

QStringList MainWindow::recentFiles() const {
    return memory_->recentFiles();
}

// ---- Without the mouse ----

void MainWindow::copy() {
    QTreeWidget* tree = activeTree();
    const std::optional<ProgramTrees::Slot> slot = ProgramTrees::slotOf(tree->currentItem());
    if (!slot || tree->currentItem()->isHidden()) {
        return;
    }
    const Presets& from = tree == ui_->factoryTree ? store_->factory() : store_->modified();
    copied_ = PresetStore::findBySlot(from, slot->bank, slot->program);
    // The label, for whatever else the user pastes into.
    QApplication::clipboard()->setText(tree->currentItem()->text(0));
    updateSlotActions();
}

void MainWindow::paste() {
    if (downloadRunning() || !copied_ || activeTree() != ui_->modifiedTree) {
        return;
    }
    assignToNode(ui_->modifiedTree->currentItem(), *copied_, tr("Paste on %1"));
}

void MainWindow::restoreFactory() {
    QTreeWidgetItem* node = ui_->modifiedTree->currentItem();
    const std::optional<ProgramTrees::Slot> slot = ProgramTrees::slotOf(node);
    if (downloadRunning() || !slot || !ChangedSlotMarks::isChanged(node)) {
        return;
    }
    assignToNode(node, PresetStore::findBySlot(store_->factory(), slot->bank, slot->program),
                 tr("Restore factory program of %1"));
}

void MainWindow::assignToNode(QTreeWidgetItem* node, const PresetEntry& entry,
                              const QString& change) {
    const std::optional<ProgramTrees::Slot> slot = ProgramTrees::slotOf(node);
    if (!slot || node->isHidden()) {
        return;
    }
    const Presets before = store_->modified();
    PresetStore::assignSlot(store_->modified(), slot->bank, slot->program, entry.offset,
                            entry.size);
    if (store_->modified() == before) {
        return;
    }
    document_->keeper().recordChange(
        change.arg(QString::asprintf("%03d:%03d", slot->bank, slot->program)), before);
    const QString label = trees_->programLabel(
        PresetStore::findBySlot(store_->modified(), slot->bank, slot->program));
    if (label.isEmpty()) {
        showArrangement(); // a program without a name has no node
        return;
    }
    node->setText(0, label);
    showChanges();
}

void MainWindow::findProgram() {
    ui_->filterEdit->setFocus(Qt::ShortcutFocusReason);
    ui_->filterEdit->selectAll();
}

void MainWindow::showInfo() {
    if (downloadRunning()) {
        return;
    }
    DeviceInfoDialog dialog(midi_, this);
    dialog.exec();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Escape in the middle of a drag takes back the drag, not the window.
    if (event->key() == Qt::Key_Escape &&
        drag_->dragSource() != ProgramDragController::DragSource::none) {
        drag_->cancelDrag();
        event->accept();
        return;
    }
    // Escape in the find field empties it, as find fields do.
    if (event->key() == Qt::Key_Escape && focusWidget() == ui_->filterEdit &&
        !ui_->filterEdit->text().isEmpty()) {
        ui_->filterEdit->clear();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && marks_ && trees_) {
        marks_->setPalette(palette()); // a light or dark theme switched
        showChanges();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (downloadRunning()) {
        event->ignore();
        return;
    }
    drag_->cancelDrag();
    if (!closeSettled_ && hasUnsavedChanges()) {
        switch (document_->keeper().askToKeep()) {
        case ArrangementKeeper::Leaving::keep:
            if (!document_->writeForNextStart()) {
                event->ignore();
                return;
            }
            break;
        case ArrangementKeeper::Leaving::discard:
            break;
        case ArrangementKeeper::Leaving::stay:
            event->ignore();
            return;
        }
    }
    memory_->setGeometry(saveGeometry());
    QMainWindow::closeEvent(event);
}

// ---- Download feedback ----

void MainWindow::enableControls(bool enable) {
    feedback_->enableControls(enable);
}

void MainWindow::setProgressRange(std::int32_t total) {
    feedback_->setProgressRange(total);
}

void MainWindow::showProgress(const DownloadStatus& status) {
    feedback_->showProgress(status);
}

void MainWindow::showDownloadResult(const DownloadStatus& status, const std::string& reason) {
    feedback_->showDownloadResult(status, reason);
}

void MainWindow::showWorkerMessage(UserPrompts::Icon icon, const QString& caption,
                                   const QString& text) {
    feedback_->showWorkerMessage(icon, caption, text);
}

bool MainWindow::downloadRunning() const {
    return feedback_->downloadRunning();
}

// ---- Drag and drop ----

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (drag_->viewportEvent(watched, event)) {
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    drag_->pointerMoved(event->globalPosition().toPoint());
    QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        drag_->leftButtonReleased(event->globalPosition().toPoint());
    }
    QMainWindow::mouseReleaseEvent(event);
}

void MainWindow::rescan() {
    keyboards_->rescan();
}

bool MainWindow::rescanRunning() const {
    return keyboards_->rescanRunning();
}

USBDeviceDetector* MainWindow::detector() const {
    return keyboards_->detector();
}

int MainWindow::dragSource() const {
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

QTreeWidgetItem* MainWindow::dropHighlightItem() const {
    return drag_->dropHighlightItem();
}

} // namespace tesseler
