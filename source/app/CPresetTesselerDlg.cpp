/*
 * Runs the main window: it shows the factory and the modified arrangement as two trees, takes
 * commands on them and starts downloads to a keyboard. Changes go into the store, are recorded by
 * the keeper for undo and are then shown through fillTree and showChanges. Device events do not
 * touch the list themselves but schedule a rescan, whose result arrives in showDevices. Before a
 * download or a quit, settleWithDisk brings memory and the user package file to terms. While a
 * download runs, most commands and closing are refused, with downloadRunning as the shared test.
 */
#include "app/CPresetTesselerDlg.h"

#include "ArrangementKeeper.h"
#include "CAboutDlg.h"
#include "ChangedSlotMarks.h"
#include "ChartActions.h"
#include "DeviceInfoDialog.h"
#include "DeviceRescanner.h"
#include "DialogPrompts.h"
#include "DownloadFeedback.h"
#include "DownloadThread.h"
#include "FileVersionInfo.h"
#include "ProgramDragController.h"
#include "ProgramFilter.h"
#include "ProgramTrees.h"
#include "WindowMemory.h"
#include "app/AppTranslator.h"
#include "app/DownloadPlatform.h"
#include "download/DownloadTexts.h"
#include "firmware/KeyboardSettings.h"
#include "midi/MidiDeviceWatch.h"
#include "presets/ArrangementFileError.h"
#include "ui_CPresetTesselerDlg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <system_error>

namespace tesseler {

namespace {

// A platform handed in by the caller is taken over as it is; only without one is the default built
// from the MIDI system and the lock folder.
std::unique_ptr<FirmwareDownloader::Platform>
platformOrDefault(std::unique_ptr<FirmwareDownloader::Platform> platform, MidiSystem& midi,
                  const std::filesystem::path& lockFolder) {
    return platform ? std::move(platform) : createDownloadPlatform(midi, lockFolder);
}

// The window works the same without the watch, only without hearing the MIDI system.
std::unique_ptr<MidiDeviceWatch> watchOrNone(bool wanted, MidiSystem& midi) {
    // Not wanted and not possible both end as a null watch, which startWatching tests for.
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

// The initialisers build on one another: midi_ refers to ownMidi_ when no system was handed in,
// lockFolder_ and watch_ use midi_, and downloader_ uses midi_ and lockFolder_. Members are
// initialised in the order the class declares them, so that order must stay the same.
CPresetTesselerDlg::CPresetTesselerDlg(Options options, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CPresetTesselerDlg>()),
      prompts_(options.prompts ? options.prompts : std::make_shared<DialogPrompts>()),
      userFolder_(std::move(options.userFolder)),
      ownMidi_(options.midi ? nullptr : std::make_unique<MidiSystem>()),
      midi_(options.midi ? *options.midi : *ownMidi_), lockFolder_(downloadLockFolder(midi_)),
      watch_(watchOrNone(options.watchDevices, midi_)),
      downloader_(platformOrDefault(std::move(options.platform), midi_, lockFolder_)) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/icons/preset-tesseler.svg")));
    memory_ = std::make_unique<WindowMemory>(options.settingsFile);
    // Without stored geometry the size from the form stands.
    if (const QByteArray geometry = memory_->geometry(); !geometry.isEmpty()) {
        restoreGeometry(geometry);
    }
    // Marks and filter must exist before initialise, because the fillTree calls there already use
    // them.
    marks_ = std::make_unique<ChangedSlotMarks>(palette());
    filter_ = std::make_unique<ProgramFilter>();
    // Until a tree has had the focus, commands refer to the Factory tree.
    activeTree_ = ui_->factoryTree;

    // No window menu of our own on most platforms: the About entry lives in the context menu
    // and on F1.
    auto* about = new QAction(tr("&About Norvale Program Tesseler..."), this);
    about->setShortcut(QKeySequence(Qt::Key_F1));
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this, &CPresetTesselerDlg::showAbout);
    addAction(about);
    // This policy shows the window's own actions as its context menu, in the order of its action
    // list. The later groups are inserted before the About entry, so the order of those calls is
    // the order of the menu, and About stays last.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(ui_->downloadButton, &QPushButton::clicked, this, &CPresetTesselerDlg::OnDownload);
    connect(ui_->quitButton, &QPushButton::clicked, this, &CPresetTesselerDlg::OnQuit);
    connect(ui_->resetButton, &QPushButton::clicked, this, &CPresetTesselerDlg::OnReset);
    connect(ui_->loadButton, &QPushButton::clicked, this, &CPresetTesselerDlg::OnLoad);
    connect(ui_->saveButton, &QPushButton::clicked, this, &CPresetTesselerDlg::OnSave);
    connect(ui_->infoButton, &QPushButton::clicked, this, &CPresetTesselerDlg::OnInfo);

    // The three hooks look for keyboards, tell whether a rescan is allowed at the moment, and take
    // the result. The second says no from the start of a download's preparation until the download
    // has ended, so the list does not change under a chosen keyboard.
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
                                    ui_->loadButton, ui_->saveButton, ui_->infoButton,
                                    ui_->filterEdit}},
        prompts_);
    // Placed after feedback_ and rescanner_, which code started from here relies on, and before
    // the actions below, which need keeper_ and its undo stack.
    initialise();
    addUndoActions(about);
    addArrangementActions(about);
    // The hooks fetch the store and the source name whenever they are called, so nothing read now
    // can go stale.
    chartActions_ =
        new ChartActions(*this, *prompts_,
                         ChartActions::Hooks{[this]() -> const PresetStore& { return *store_; },
                                             [this] { return chartSource(); },
                                             [this] { return downloadRunning(); }});
    insertActions(about, chartActions_->actions());
    insertAction(about, rescan);
    // The drag controller exists from initialise on.
    ui_->factoryTree->viewport()->installEventFilter(this);
    ui_->modifiedTree->viewport()->installEventFilter(this);
    for (QTreeWidget* tree : {ui_->factoryTree, ui_->modifiedTree}) {
        // The content moves under a drag's pointer, by the wheel or by the drag itself.
        connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { drag_->treeScrolled(); });
        connect(tree, &QTreeWidget::currentItemChanged, this,
                &CPresetTesselerDlg::updateSlotActions);
    }
    // Only a focus that arrives on a tree is remembered. When it moves to the find field or a
    // button, activeTree_ keeps the tree the user worked on last.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == ui_->factoryTree || now == ui_->modifiedTree) {
            activeTree_ = static_cast<QTreeWidget*>(now);
        }
        updateSlotActions();
    });
    connect(ui_->filterEdit, &QLineEdit::textChanged, this, &CPresetTesselerDlg::applyFilter);
    updateSlotActions();
}

void CPresetTesselerDlg::addArrangementActions(QAction* before) {
    auto separator = [this] {
        auto* action = new QAction(this);
        action->setSeparator(true);
        return action;
    };
    // Makes one menu entry whose shortcut works anywhere in the window. An empty key sequence, as
    // for restoring the factory program, gives an entry without a shortcut.
    auto entry = [this](const QString& text, const QKeySequence& keys,
                        void (CPresetTesselerDlg::*command)()) {
        auto* action = new QAction(text, this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    copyAction_ = entry(tr("&Copy Program"), QKeySequence::Copy, &CPresetTesselerDlg::OnCopy);
    pasteAction_ =
        entry(tr("&Paste Program on Slot"), QKeySequence::Paste, &CPresetTesselerDlg::OnPaste);
    restoreAction_ =
        entry(tr("Restore &factory program"), {}, &CPresetTesselerDlg::OnRestoreFactory);
    QAction* find = entry(tr("&Find..."), QKeySequence::Find, &CPresetTesselerDlg::OnFind);
    recentMenu_ = new QMenu(tr("Recent &arrangement files"), this);
    recentMenu_->setToolTipsVisible(true);
    // Needs recentMenu_ from the lines above, and also sets whether its menu entry is enabled.
    fillRecentMenu();
    insertActions(before, {copyAction_, pasteAction_, restoreAction_, separator(), find,
                           recentMenu_->menuAction(), separator()});
}

void CPresetTesselerDlg::addUndoActions(QAction* before) {
    // The stack belongs to keeper_, and the actions below hold a reference to it. Whoever replaces
    // the keeper has to make these actions again.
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
    // Picks the wording by whether the stack names its next step: the text "Load a.tessel" gives
    // "&Undo Load a.tessel", an empty text gives "&Undo". The callers mark the strings with
    // QT_TR_NOOP, since tr sees only a variable here.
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
    // The stack's signals report changes only, so texts and enabled states are set once by hand.
    label(undo, QT_TR_NOOP("&Undo"), QT_TR_NOOP("&Undo %1"), stack.undoText());
    label(redo, QT_TR_NOOP("&Redo"), QT_TR_NOOP("&Redo %1"), stack.redoText());
    undo->setEnabled(stack.canUndo());
    redo->setEnabled(stack.canRedo());
    insertActions(before, {undo, redo, separator});
}

CPresetTesselerDlg::~CPresetTesselerDlg() {
    // The parts go before the controls: a tree that empties on its way out moves its scroll bar
    // and the focus, and none of that may reach a part that is gone.
    for (QObject* sender : std::initializer_list<QObject*>{
             qApp, ui_->factoryTree, ui_->modifiedTree, ui_->factoryTree->verticalScrollBar(),
             ui_->modifiedTree->verticalScrollBar(), ui_->filterEdit}) {
        sender->disconnect(this);
    }
}

QTreeWidget* CPresetTesselerDlg::factoryTree() const {
    return ui_->factoryTree;
}

QTreeWidget* CPresetTesselerDlg::modifiedTree() const {
    return ui_->modifiedTree;
}

void CPresetTesselerDlg::initialise() {
    // Built into a local first: if the store's constructor throws, the members are still as they
    // were.
    auto store =
        userFolder_ ? std::make_unique<PresetStore>(*userFolder_) : std::make_unique<PresetStore>();
    // The parts that work on the store go before it does.
    keeper_.reset();
    arrangementFile_.reset();
    drag_.reset();
    trees_.reset();
    store_ = std::move(store);
    trees_ = std::make_unique<ProgramTrees>(*store_);
    // Made before the trees are filled, because fillTree tells the drag controller to forget the
    // old nodes.
    drag_ = std::make_unique<ProgramDragController>(*this, *ui_->factoryTree, *ui_->modifiedTree,
                                                    *store_, *trees_);
    // A copied program is an offset and a size, which mean something only in the store they came
    // from.
    copied_.reset();
    keeper_ = std::make_unique<ArrangementKeeper>(
        *this, *store_, *prompts_,
        ArrangementKeeper::Hooks{[this] { showArrangement(); },
                                 [this] { reportReplacedUserPackage(); },
                                 [this] { return downloadRunning(); }});
    connect(&keeper_->undoStack(), &QUndoStack::cleanChanged, this,
            &CPresetTesselerDlg::updateCaption);
    // A drop is recorded together with the arrangement that came before it, so that it can be
    // undone. Bank 1 and program 5 give the text "Drop on 001:005".
    drag_->setDropListener([this](const Presets& before, std::int32_t bank, std::int32_t program) {
        keeper_->recordChange(tr("Drop on %1").arg(QString::asprintf("%03d:%03d", bank, program)),
                              before);
        showChanges();
    });
    fillTree(ui_->factoryTree, store_->factory());
    fillTree(ui_->modifiedTree, store_->modified());
    fillDeviceList();
    // Entry 0 is "<None>", so entry 1 is the first keyboard found.
    ui_->deviceCombo->setCurrentIndex(downloader_.devices().empty() ? 0 : 1);
    watchBusyKeyboards();
    startDetector();
    startWatching();
    // Kept without the asterisk, so that updateCaption can build the title anew each time instead
    // of adding to the one shown.
    baseTitle_ = windowTitle() + QLatin1Char(' ') + FileVersionInfo::versionText();
    updateCaption();
}

void CPresetTesselerDlg::updateCaption() {
    setWindowTitle(hasUnsavedChanges() ? QLatin1Char('*') + baseTitle_ : baseTitle_);
}

bool CPresetTesselerDlg::hasUnsavedChanges() const {
    return keeper_->hasUnsavedChanges();
}

// Filling the tree makes new nodes, so the folded banks are remembered by number and the scroll
// position by value.
void CPresetTesselerDlg::showArrangement() {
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
    // With a filter active the banks are not folded again, which would hide what it found.
    if (ui_->filterEdit->text().trimmed().isEmpty()) {
        for (const std::int32_t bank : collapsed) {
            if (QTreeWidgetItem* node = findBankNode(tree, bank)) {
                node->setExpanded(false);
            }
        }
    }
    // Set last, because filling and folding change the height of the content and with it the range
    // of the bar.
    bar->setValue(scrolled);
}

// Marks and count are both worked out from the store, so this has to follow each change of the
// arrangement. The actions come last, as Restore depends on the mark of the current node.
void CPresetTesselerDlg::showChanges() {
    marks_->markTree(*ui_->modifiedTree, store_->factory(), store_->modified(), *trees_);
    ui_->changedCountLabel->setText(ChangedSlotMarks::countText(
        ChangedSlotMarks::changedSlotCount(store_->factory(), store_->modified())));
    updateSlotActions();
}

void CPresetTesselerDlg::applyFilter() {
    const QString text = ui_->filterEdit->text();
    filter_->apply(*ui_->factoryTree, text);
    filter_->apply(*ui_->modifiedTree, text);
    // The filter can hide the current node, and a hidden node must not be copied from or pasted
    // on.
    updateSlotActions();
}

QTreeWidget* CPresetTesselerDlg::activeTree() const {
    // The window's own focus widget is asked first; anywhere else, such as the find field, the
    // remembered tree counts.
    QWidget* focus = focusWidget();
    if (focus == ui_->factoryTree || focus == ui_->modifiedTree) {
        return static_cast<QTreeWidget*>(focus);
    }
    return activeTree_;
}

void CPresetTesselerDlg::updateSlotActions() {
    if (copyAction_ == nullptr) {
        return; // not made yet
    }
    QTreeWidget* tree = activeTree();
    QTreeWidgetItem* node = tree->currentItem();
    // A node can stay current while the filter hides it, hence the second test. There may be no
    // current node at all, so slotOf has to be asked before isHidden.
    const bool onProgram = ProgramTrees::slotOf(node).has_value() && !node->isHidden();
    const bool onSlot = onProgram && tree == ui_->modifiedTree;
    copyAction_->setEnabled(onProgram);
    pasteAction_->setEnabled(onSlot && copied_.has_value());
    // Only a slot marked as changed has something to restore, so the marks must be up to date when
    // this runs.
    restoreAction_->setEnabled(onSlot && ChangedSlotMarks::isChanged(node));
}

void CPresetTesselerDlg::startDetector() {
    // The notifier goes first, since it watches a file descriptor that belongs to the detector.
    detectorNotifier_.reset();
    detector_.reset();
    try {
        auto detector = std::make_unique<USBDeviceDetector>(this);
        for (const auto productId : KeyboardSettings::usbProductIds) {
            detector->addProduct(productId);
        }
        // The notifier wakes the event loop when the detector has something to read. No event is
        // handled before this method returns, so detector_ is set by the time the lambda uses it.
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
    // Not each wake-up means a change; takeChange decides. The rescan is scheduled with a delay
    // instead of run at once, so that several changes in a row can settle first.
    connect(watchNotifier_.get(), &QSocketNotifier::activated, this, [this] {
        if (watch_->takeChange()) {
            rescanner_->schedule(DeviceRescanner::midiSettle);
        }
    });
    // Started once the notifier is connected, so that the first message already has a listener.
    watch_->start();
}

// The timer runs only while the list shows a busy keyboard. One that is already active is left
// alone, because starting it again with each new list would keep pushing back the next look.
void CPresetTesselerDlg::watchBusyKeyboards() {
    const auto& devices = downloader_.devices();
    if (std::none_of(devices.begin(), devices.end(),
                     [](const DownloadDevice& device) { return device.busy; })) {
        busyCheck_->stop();
    } else if (!busyCheck_->isActive()) {
        busyCheck_->start(MidiDeviceWatch::recheck);
    }
}

// Compares the list with the locks as they are now. A single keyboard marked busy whose lock is no
// longer held is enough, since the rescan looks at all of them anyway.
void CPresetTesselerDlg::lookAtBusyKeyboards() {
    for (const DownloadDevice& device : downloader_.devices()) {
        if (device.busy && !KeyboardLock::isHeld(lockFolder_, device.name)) {
            rescanner_->schedule(DeviceRescanner::midiSettle);
            return;
        }
    }
}

// Which product arrived or left does not matter here; the scheduled rescan finds out what is
// connected.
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
    // The drag controller may remember nodes of this tree, so it lets go of them before they are
    // replaced.
    drag_->forgetNodesOf(tree);
    trees_->fillTree(tree, presets);
    if (tree == ui_->modifiedTree) {
        showChanges();
    }
    // New nodes come without the filter, so it is applied again when there is a text.
    if (!ui_->filterEdit->text().trimmed().isEmpty()) {
        filter_->apply(*tree, ui_->filterEdit->text());
    }
}

// The entries follow downloader_.devices() in order, one place further on because of "<None>":
// entry k + 1 is device k. chosenDevice and showDevices rely on this, and no code reads the name
// back from the list, so the busy suffix does no harm.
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
        // The entry just added is the last one, hence count minus one.
        ui_->deviceCombo->setItemData(ui_->deviceCombo->count() - 1,
                                      tr("Another download to this keyboard is running."),
                                      Qt::ToolTipRole);
    }
}

void CPresetTesselerDlg::showDevices(std::vector<DownloadDevice> devices) {
    const int entry = ui_->deviceCombo->currentIndex();
    const auto& before = downloader_.devices();
    // The name is copied out, as setDevices replaces the list that before refers to.
    const std::optional<std::string> chosen =
        entry > 0 && static_cast<std::size_t>(entry) <= before.size()
            ? std::optional{before[static_cast<std::size_t>(entry - 1)].name}
            : std::nullopt;
    // "<None>" in an empty list was nobody's choice.
    const bool noneListed = before.empty();
    downloader_.setDevices(std::move(devices));
    fillDeviceList();
    const auto& now = downloader_.devices();
    // If no keyboard was listed until now, the first one found is chosen. Otherwise the choice
    // follows the name: with A and B listed and B chosen, a new list holding only B gives entry 1,
    // and one holding only A gives "<None>".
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
    // Only the request to wait is removed; any other status text, such as the outcome of a
    // download, stays.
    if (ui_->statusText->text() == waitForListText()) {
        ui_->statusText->clear();
    }
}

void CPresetTesselerDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can be shown more than once, so the flag keeps this message to the first time.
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
    prompts_->message(this, UserPrompts::Icon::information, tr("User package file replaced"),
                      AppTranslator::translate(replacement->text()));
}

void CPresetTesselerDlg::showAbout() {
    CAboutDlg about(this);
    about.exec();
}

// The file's name holds only while the undo stack stands where it stood at the load or save.
// Loaded at index 3, a paste moves it to 4 and the user package's name is given; undoing the paste
// brings the file's name back.
QString CPresetTesselerDlg::chartSource() const {
    if (arrangementFile_ && arrangementFile_->undoIndex == keeper_->undoStack().index()) {
        return arrangementFile_->name;
    }
    return QString::fromStdString(store_->userPackagePath().filename().string());
}

// After a load this has to follow recordChange, so that the index stored already includes the load
// itself.
void CPresetTesselerDlg::rememberArrangementFile(const QString& path) {
    arrangementFile_ = ArrangementFile{QFileInfo(path).fileName(), keeper_->undoStack().index()};
}

// Both shown and compared: showDevices recognises its own message by this exact text.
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
    // Holds rescans back through the rescanner's second hook. The scope guard clears it on each
    // way out, including the early returns below.
    preparingDownload_ = true;
    const auto preparing = qScopeGuard([this] { preparingDownload_ = false; });
    // Taken as a copy, so it stays the same whatever becomes of the device list.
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
    // The folder lock from settleWithDisk is still held here, so the package that was just
    // compared is the one prepared. It is released right afterwards, before any message waits for
    // the user.
    auto prepared = DownloadPreparation::prepare(*store_, downloader_, *device, lockFolder_);
    folderLock.reset();
    // Preparation can bring the file level with memory even if it then refuses the download, so
    // this is checked before the refusal.
    if (store_->lastSeenOnDisk() == store_->modified()) {
        keeper_->markWritten();
    }
    if (prepared.refusal) {
        refuseDownload(*prepared.refusal);
        return;
    }
    startDownload(std::move(*prepared.lock), device->name);
}

// The index is 0 for "<None>" and -1 for an empty box; both give nothing. Entry 2 gives the second
// device, at index 1.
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
                      AppTranslator::translate(refusal.message));
    if (refusal.kind == Kind::PackageBad) {
        // A bad package can have changed the arrangement in memory, so the tree is filled from the
        // store again.
        fillTree(ui_->modifiedTree, store_->modified()); // what was carried over
    } else if (refusal.kind == Kind::DeviceGone || refusal.kind == Kind::Busy) {
        // Both refusals mean that the list shown no longer matches the keyboards.
        rescanner_->rescanNow(); // starts once the refused download's preparation has ended
    }
}

void CPresetTesselerDlg::startDownload(KeyboardLock lock, const std::string& keyboard) {
    // Disabled here already, so that no second Download slips in before the worker runs.
    enableControls(false);
    // The keyboard's lock passes to the thread. If that cannot start, the controls are enabled
    // again, as no download will end and do so.
    if (!DownloadThread::start(*this, std::move(lock), keyboard)) {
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
        // Once the user has chosen to keep their own arrangement the comparison is skipped; it
        // would find the same difference and ask again.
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
            // Unless the file had to be replaced, the loop goes round once more, because the file
            // may have changed again while no lock was held.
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
    // Released before the question below, so that other programs do not wait for the user's
    // answer.
    folderLock.reset();
    if (outcome.written()) {
        keeper_->markWritten();
    }
    // A failed write does not close the window by itself; the user decides, and no returns to the
    // window with the changes intact.
    if (!outcome.written() &&
        !prompts_->question(this, tr("Arrangement not written"),
                            tr("%1\n\nQuit anyway? The changes since the last write will be "
                               "lost.")
                                .arg(AppTranslator::translate(outcome.text())))) {
        return;
    }
    // accept and not reject, which would ask about unsaved changes a second time.
    accept();
}

void CPresetTesselerDlg::OnReset() {
    // A copy taken before the reset; recordChange needs it as the state to go back to.
    const Presets before = store_->modified();
    try {
        store_->resetUserPackage();
    } catch (const FileError& e) {
        prompts_->message(this, UserPrompts::Icon::error, baseTitle_,
                          AppTranslator::translate(e.text()));
    }
    keeper_->recordChange(tr("Reset"), before);
    // Counts as written only if the file was last seen holding exactly this arrangement.
    if (store_->lastSeenOnDisk() == store_->modified()) {
        keeper_->markWritten();
    }
    showArrangement();
}

void CPresetTesselerDlg::OnLoad() {
    const QString path = prompts_->openFileName(this, arrangementFilter(), QStringLiteral("tessel"),
                                                memory_->lastFolder());
    if (!path.isEmpty()) {
        loadArrangementFile(path);
    }
}

void CPresetTesselerDlg::openArrangement(const QString& path) {
    // The recent files menu and the command line lead here, and neither waits for a download to
    // end.
    if (!downloadRunning()) {
        loadArrangementFile(path);
    }
}

void CPresetTesselerDlg::loadArrangementFile(const QString& path) {
    // Copied before the load overwrites it, so that the load can be undone.
    const Presets before = store_->modified();
    ArrangementLoadReport report;
    if (!arrangementFileStep(
            [&] { report = store_->loadArrangement(std::filesystem::path(path.toStdString())); })) {
        // A file that has vanished leaves the recent list; one that exists but cannot be loaded
        // stays. arrangementFileStep has already told the user why.
        if (!QFileInfo::exists(path)) {
            memory_->forgetFile(path);
            fillRecentMenu();
        }
        return;
    }
    memory_->fileUsed(path);
    fillRecentMenu();
    keeper_->recordChange(tr("Load %1").arg(QFileInfo(path).fileName()), before);
    rememberArrangementFile(path);
    showArrangement();
    // The warning comes last, so that the loaded arrangement is on screen behind it.
    if (report.skipped() > 0) {
        prompts_->message(this, UserPrompts::Icon::warning, tr("Some lines were skipped"),
                          AppTranslator::translate(report.skippedText()));
    }
}

void CPresetTesselerDlg::OnSave() {
    const QString path = prompts_->saveFileName(this, arrangementFilter(), QStringLiteral("tessel"),
                                                memory_->lastFolder());
    // The file is remembered only if the save succeeded. Saving does not mark the user package as
    // written, so unsaved changes still show in the title.
    if (!path.isEmpty() && arrangementFileStep([&] {
            store_->saveArrangement(std::filesystem::path(path.toStdString()));
        })) {
        memory_->fileUsed(path);
        rememberArrangementFile(path);
        fillRecentMenu();
    }
}

QStringList CPresetTesselerDlg::recentFiles() const {
    return memory_->recentFiles();
}

void CPresetTesselerDlg::fillRecentMenu() {
    recentMenu_->clear();
    const QStringList files = memory_->recentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        QString name = QFileInfo(file).fileName();
        // A single ampersand in a menu text marks a shortcut letter, so those in the name are
        // doubled: A&B.tessel as the first file becomes "&1 A&&B.tessel".
        name.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* action = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
        action->setToolTip(file);
        // The path is captured by value, as files is gone when the entry is clicked.
        connect(action, &QAction::triggered, this, [this, file] { openArrangement(file); });
    }
    recentMenu_->menuAction()->setEnabled(!files.isEmpty());
}

// ---- Without the mouse ----

void CPresetTesselerDlg::OnCopy() {
    QTreeWidget* tree = activeTree();
    const std::optional<ProgramTrees::Slot> slot = ProgramTrees::slotOf(tree->currentItem());
    if (!slot || tree->currentItem()->isHidden()) {
        return;
    }
    const Presets& from = tree == ui_->factoryTree ? store_->factory() : store_->modified();
    // The entry itself is kept and not its slot, so changing that slot later does not alter what
    // Paste gives.
    copied_ = PresetStore::findBySlot(from, slot->bank, slot->program);
    // The label, for whatever else the user pastes into.
    QApplication::clipboard()->setText(tree->currentItem()->text(0));
    updateSlotActions();
}

void CPresetTesselerDlg::OnPaste() {
    // Tested here too, because updateSlotActions does not take a running download into account.
    if (downloadRunning() || !copied_ || activeTree() != ui_->modifiedTree) {
        return;
    }
    assignToNode(ui_->modifiedTree->currentItem(), *copied_, tr("Paste on %1"));
}

void CPresetTesselerDlg::OnRestoreFactory() {
    QTreeWidgetItem* node = ui_->modifiedTree->currentItem();
    const std::optional<ProgramTrees::Slot> slot = ProgramTrees::slotOf(node);
    if (downloadRunning() || !slot || !ChangedSlotMarks::isChanged(node)) {
        return;
    }
    // The same slot is looked up in the factory arrangement, and its program goes the way of a
    // paste, so it can be undone as well.
    assignToNode(node, PresetStore::findBySlot(store_->factory(), slot->bank, slot->program),
                 tr("Restore factory program of %1"));
}

// Shared by Paste and Restore. The change text carries a %1 for the slot: bank 0 and program 12
// turn "Paste on %1" into "Paste on 000:012".
void CPresetTesselerDlg::assignToNode(QTreeWidgetItem* node, const PresetEntry& entry,
                                      const QString& change) {
    const std::optional<ProgramTrees::Slot> slot = ProgramTrees::slotOf(node);
    if (!slot || node->isHidden()) {
        return;
    }
    const Presets before = store_->modified();
    PresetStore::assignSlot(store_->modified(), slot->bank, slot->program, entry.offset,
                            entry.size);
    // Giving a slot the program it already has leaves no undo step and no unsaved mark.
    if (store_->modified() == before) {
        return;
    }
    keeper_->recordChange(change.arg(QString::asprintf("%03d:%03d", slot->bank, slot->program)),
                          before);
    const QString label = trees_->programLabel(
        PresetStore::findBySlot(store_->modified(), slot->bank, slot->program));
    if (label.isEmpty()) {
        showArrangement(); // a program without a name has no node
        return;
    }
    // Only this node's text changes, so the tree need not be filled again and keeps its folding
    // and current node.
    node->setText(0, label);
    showChanges();
}

void CPresetTesselerDlg::OnFind() {
    ui_->filterEdit->setFocus(Qt::ShortcutFocusReason);
    ui_->filterEdit->selectAll();
}

// Runs one load or save and turns an ArrangementFileError into a message and false. Other
// exceptions pass through to the caller.
bool CPresetTesselerDlg::arrangementFileStep(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const ArrangementFileError& e) {
        prompts_->message(this, UserPrompts::Icon::error, baseTitle_,
                          AppTranslator::translate(e.text()));
        return false;
    }
}

void CPresetTesselerDlg::OnInfo() {
    DeviceInfoDialog dialog(midi_, this);
    dialog.exec();
}

// Escape and the window's close button end up here. A drag is taken back before the question, so
// that it is not left half done behind it.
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
    // Escape in the find field empties it, as find fields do.
    if (event->key() == Qt::Key_Escape && focusWidget() == ui_->filterEdit &&
        !ui_->filterEdit->text().isEmpty()) {
        ui_->filterEdit->clear();
        event->accept();
        return;
    }
    // An Escape not used up above reaches QDialog, which calls reject.
    QDialog::keyPressEvent(event);
}

void CPresetTesselerDlg::changeEvent(QEvent* event) {
    // A palette change can arrive while the constructor is still at work, before marks and trees
    // exist.
    if (event->type() == QEvent::PaletteChange && marks_ && trees_) {
        marks_->setPalette(palette()); // a light or dark theme switched
        showChanges();
    }
    QDialog::changeEvent(event);
}

// accept and reject both pass through here, so the window's place is stored whichever way it
// closes.
void CPresetTesselerDlg::done(int result) {
    memory_->setGeometry(saveGeometry());
    QDialog::done(result);
}

void CPresetTesselerDlg::closeEvent(QCloseEvent* event) {
    // Refused before QDialog sees the event, so the window stays while the download uses it.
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

// Commands, keeper, chart actions and rescanner all ask this, so feedback_ has to exist before any
// of them can run.
bool CPresetTesselerDlg::downloadRunning() const {
    return feedback_->downloadRunning();
}

// ---- Drag and drop ----

bool CPresetTesselerDlg::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on the trees' viewports, where an item view receives its mouse events. True
    // keeps an event that the drag has used from the tree.
    if (drag_->viewportEvent(watched, event)) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CPresetTesselerDlg::mouseMoveEvent(QMouseEvent* event) {
    // Global coordinates, because a drag crosses from one tree to the other and each has its own
    // local ones.
    drag_->pointerMoved(event->globalPosition().toPoint());
    QDialog::mouseMoveEvent(event);
}

void CPresetTesselerDlg::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button in the middle of a drag does not drop the program.
    if (event->button() == Qt::LeftButton) {
        drag_->leftButtonReleased(event->globalPosition().toPoint());
    }
    QDialog::mouseReleaseEvent(event);
}

// Gives plain numbers to callers: 1 for the Factory tree, 2 for the Modified tree, 0 when nothing
// is dragged.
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
