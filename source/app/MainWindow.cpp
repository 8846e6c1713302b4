// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "app/MainWindow.h"

#include "AboutDialog.h"
#include "ArrangementDocument.h"
#include "ArrangementView.h"
#include "ChartActions.h"
#include "ComparisonActions.h"
#include "DeviceInfoDialog.h"
#include "DialogPrompts.h"
#include "DownloadFeedback.h"
#include "DownloadStart.h"
#include "DownloadThread.h"
#include "KeyboardList.h"
#include "MainMenus.h"
#include "ProgramDragController.h"
#include "ProjectVersion.h"
#include "WindowMemory.h"
#include "app/AppTranslator.h"
#include "app/DownloadPlatform.h"
#include "midi/MidiDeviceWatch.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QUndoStack>

namespace tesseler {

// Builds the main window and routes its buttons, keys, mouse and close requests to the helpers
// that do the work. initialise creates the preset store, then the view and the document that work
// on it; only then can DownloadStart and the menus, which take these objects, be made. The hooks
// handed to the helpers read the window's members when they run, so they may name members created
// later. Several commands first ask downloadRunning and do nothing while a download runs. Closing
// goes through closeEvent, where closeSettled_ says that unsaved changes are already dealt with.
MainWindow::MainWindow(Options options, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()),
      prompts_(options.prompts ? options.prompts : std::make_shared<DialogPrompts>()),
      userFolder_(std::move(options.userFolder)),
      ownMidi_(options.midi ? nullptr : std::make_unique<MidiSystem>()),
      midi_(options.midi ? *options.midi : *ownMidi_), lockFolder_(downloadLockFolder(midi_)),
      midiPlatform_(!options.platform),
      watch_(options.watchDevices ? KeyboardList::watch(midi_) : nullptr),
      downloader_(options.platform ? std::move(options.platform)
                                   : createDownloadPlatform(midi_, lockFolder_)),
      worker_(std::make_unique<DownloadThread>(downloader_)) {
    // Creates the widgets that everything below reaches through ui_, so it comes before the first
    // connection.
    ui_->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icons/preset-tesseler.svg")));
    memory_ = std::make_unique<WindowMemory>(options.settingsFile);
    // An empty array means there is no geometry to restore, and the window keeps the size setupUi
    // gave it.
    if (const QByteArray geometry = memory_->geometry(); !geometry.isEmpty()) {
        restoreGeometry(geometry);
    }

    connect(ui_->downloadButton, &QPushButton::clicked, this, &MainWindow::download);
    connect(ui_->quitButton, &QPushButton::clicked, this, &MainWindow::quit);
    connect(ui_->resetButton, &QPushButton::clicked, this, &MainWindow::reset);
    connect(ui_->loadButton, &QPushButton::clicked, this, &MainWindow::load);
    connect(ui_->saveButton, &QPushButton::clicked, this, &MainWindow::save);
    connect(ui_->infoButton, &QPushButton::clicked, this, &MainWindow::showInfo);

    // The first hook asks start_ and, through downloadRunning, feedback_. Both are created further
    // down, so both must exist by the time that hook is first called.
    keyboards_ = std::make_unique<KeyboardList>(
        *ui_->deviceCombo, downloader_, watch_.get(), lockFolder_,
        KeyboardList::Hooks{
            [this] { return !start_->preparing() && !downloadRunning(); },
            [this](const QString& text) { statusBar()->showMessage(text); },
            [this] {
                // Clears the line only while it still shows the text about waiting for the list; a
                // message that has replaced it since stays.
                if (ui_->statusText->text() == DownloadStart::waitForListText()) {
                    ui_->statusText->clear();
                }
            },
            [this] { return midiPlatform_ ? KeyboardList::unreachable(midi_) : QString(); },
            [this](const QString& text) { reportHistoryTrouble(text); }});

    // downloadRunning asks this object, so it has to exist before a command, hook or close event
    // can run.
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
    feedback_->follow(*worker_);
    // What each keyboard last received, anew once a download has ended, and whether the history
    // could record it.
    connect(worker_.get(), &DownloadThread::ended, this, [this] {
        // Both steps wait for the end of the download. The optional is empty when there is nothing
        // to report, and then no message appears.
        keyboards_->showLastDownloads();
        if (const std::optional<QString> trouble = start_->takeRecordingTrouble()) {
            reportHistoryTrouble(*trouble);
        }
    });
    initialise();
    // Takes plain pointers to the objects as they are at this moment. Made before initialise, it
    // would hold null for the store, the view and the document; replacing one of these later would
    // leave it with a dangling pointer.
    start_ = std::make_unique<DownloadStart>(DownloadStart::Parts{
        this, store_.get(), &downloader_, keyboards_.get(), document_.get(), view_.get(),
        feedback_.get(), worker_.get(), prompts_.get(), ui_->statusText, lockFolder_});
    makeMenus();
    // The drag controller exists from initialise on.
    ui_->factoryTree->viewport()->installEventFilter(this);
    // The filter sits on the viewports, not on the trees, because a scroll area's mouse events are
    // delivered to its viewport. viewportEvent also recognises a tree by comparing against these
    // same objects.
    ui_->modifiedTree->viewport()->installEventFilter(this);
}

// The order matters: the chart's actions are handed to MainMenus, the view then gets three of the
// menu's actions, and the comparison menu needs the finished menu bar to find its place.
void MainWindow::makeMenus() {
    auto* chart =
        new ChartActions(*this, *prompts_,
                         ChartActions::Hooks{[this]() -> const PresetStore& { return *store_; },
                                             [this] { return document_->chartSource(); },
                                             [this] { return downloadRunning(); }});
    menus_ = new MainMenus(*this, document_->keeper().undoStack(), *memory_, chart->actions(),
                           [this] { return downloadRunning(); });
    view_->setActions({menus_->copyAction(), menus_->pasteAction(), menus_->restoreAction()});

    // "Compare With" goes to the Keyboard menu, below Rescan.
    auto* comparison = new ComparisonActions(
        *this, *store_, *prompts_, *memory_,
        ComparisonActions::Hooks{
            [this] { return keyboards_->chosen(); },
            [this](const std::optional<ComparisonActions::Against>& against) {
                view_->compareWith(against
                                       ? std::optional(std::pair(against->slots, against->label))
                                       : std::nullopt);
            },
            [this] { return view_->differingCount(); },
            [this](const QString& text) { statusBar()->showMessage(text); }});
    // Finds the menu by the object name of an action in it, not by its title, so a translated
    // title makes no difference. Menu bar entries without a menu return null and are passed over.
    // If no menu held the action, the comparison menu would simply not be added.
    for (QAction* entry : menuBar()->actions()) {
        if (entry->menu() != nullptr &&
            entry->menu()->actions().contains(action(QStringLiteral("rescanAction")))) {
            entry->menu()->addMenu(comparison->menu());
        }
    }
}

// Searches all descendants of the window, not only its direct children, and returns null when no
// action has that name.
QAction* MainWindow::action(const QString& name) const {
    return findChild<QAction*>(name);
}

QList<QAction*> MainWindow::contextActions() const {
    return menus_->contextActions();
}

// Defined here rather than in the header because deleting through a unique_ptr needs the complete
// type, which the includes above provide.
MainWindow::~MainWindow() = default;

QTreeView* MainWindow::factoryTree() const {
    return ui_->factoryTree;
}

QTreeView* MainWindow::modifiedTree() const {
    return ui_->modifiedTree;
}

// Runs once, from the constructor. The store comes first because the view and the document both
// keep working on it. The view's hook already names document_, which is created a few lines later,
// so the view must not record a change before then.
void MainWindow::initialise() {
    auto store =
        userFolder_ ? std::make_unique<PresetStore>(*userFolder_) : std::make_unique<PresetStore>();
    store_ = std::move(store);
    view_ = std::make_unique<ArrangementView>(
        ArrangementView::Widgets{this, ui_->factoryTree, ui_->modifiedTree, ui_->filterEdit,
                                 ui_->changedCountLabel, statusBar()},
        *store_,
        ArrangementView::Hooks{[this](const QString& change, const Presets& before) {
                                   document_->keeper().recordChange(change, before);
                               },
                               [this] { return downloadRunning(); }});
    // Taken from the title before updateCaption first changes it. Reading windowTitle again later
    // could pick up the star as well as a second version.
    baseTitle_ =
        windowTitle() + QLatin1Char(' ') + QStringLiteral("v") + QLatin1StringView(projectVersion);
    document_ = std::make_unique<ArrangementDocument>(
        *this, *store_, *prompts_, *memory_, baseTitle_,
        ArrangementDocument::Hooks{[this] { showArrangement(); },
                                   [this] { reportReplacedUserPackage(); },
                                   [this] { return downloadRunning(); }});
    // menus_ is set only in makeMenus, after this connection; the lambda reads it when the signal
    // arrives.
    connect(document_.get(), &ArrangementDocument::recentFilesChanged, this,
            [this] { menus_->fillRecentFiles(); });
    // The undo stack emits this when it enters or leaves its clean state, not on each edit, which
    // is just when the star has to appear or go.
    connect(&document_->keeper().undoStack(), &QUndoStack::cleanChanged, this,
            &MainWindow::updateCaption);
    // The history folder is the store's user folder, so the store must exist, and it is set before
    // the list starts.
    keyboards_->setHistoryFolder(store_->userFolderPath());
    keyboards_->start();
    updateCaption();
}

// Builds the caption from baseTitle_ each time instead of editing the current one, so stars cannot
// pile up: "Name v1.0" becomes "*Name v1.0" and goes back to "Name v1.0".
void MainWindow::updateCaption() {
    setWindowTitle(hasUnsavedChanges() ? QLatin1Char('*') + baseTitle_ : baseTitle_);
}

bool MainWindow::hasUnsavedChanges() const {
    return document_->keeper().hasUnsavedChanges();
}

void MainWindow::showArrangement() {
    view_->showArrangement();
}

QString MainWindow::programLabel(const PresetEntry& entry) const {
    return view_->programLabel(entry);
}

// A window can be shown more than once, for instance after being hidden, so a flag limits each of
// the two steps to a single time. The flags are set before the timers are queued, so another show
// event in between queues nothing twice.
void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!replacementReported_ && store_->replacedUserPackage()) {
        replacementReported_ = true;
        // Queued, so that the window is on screen before the message.
        QTimer::singleShot(0, this, &MainWindow::reportReplacedUserPackage);
    }
    if (!keptOffered_) {
        keptOffered_ = true;
        QTimer::singleShot(0, this, [this] { document_->offerKeptChanges(); });
    }
}

// Checks for a replacement itself, as the document's hook calls it too and not only showEvent.
void MainWindow::reportReplacedUserPackage() {
    const auto& replacement = store_->replacedUserPackage();
    if (!replacement) {
        return;
    }
    prompts_->message(this, UserPrompts::Icon::information, tr("User package file replaced"),
                      AppTranslator::translate(replacement->text()));
}

// Shows the message from the event loop, after the caller has returned, so a handler such as the
// one for a download's end is not held up by an open dialog. The text is captured by value because
// the caller's string may be gone by then, and with this as context the timer does nothing once
// the window is destroyed.
void MainWindow::reportHistoryTrouble(const QString& text) {
    QTimer::singleShot(0, this, [this, text] {
        prompts_->message(this, UserPrompts::Icon::warning, tr("Download history"), text);
    });
}

void MainWindow::showAbout() {
    AboutDialog about(this);
    about.exec();
}

void MainWindow::download() {
    start_->run();
}

// Closes without asking. While a download runs it calls itself again every 250 ms: if the download
// ends 600 ms after the first call, the checks at about 250 and 500 ms still wait and the one at
// about 750 ms closes.
void MainWindow::endSession() {
    if (downloadRunning()) {
        // The keyboard is never left with half a firmware; the window closes once it is done.
        QTimer::singleShot(250, this, &MainWindow::endSession);
        return;
    }
    view_->drag().cancelDrag();
    document_->keepForNextStart();
    // close delivers closeEvent before it returns, so the flag is needed only around this call.
    // Resetting it makes a later close ask about unsaved changes again, should this one be
    // refused.
    closeSettled_ = true;
    close();
    closeSettled_ = false;
}

// The download is checked first, so nothing is written while one runs. If writing fails the window
// stays open and the changes are still in it.
void MainWindow::quit() {
    if (downloadRunning() || !document_->writeForNextStart()) {
        return;
    }
    closeSettled_ = true;
    close();
    closeSettled_ = false;
}

// Like load, openArrangement and save, this checks for a download itself, so the rule holds
// whichever button, action or other caller gets here.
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

void MainWindow::copy() {
    view_->copy();
}

void MainWindow::paste() {
    view_->paste();
}

void MainWindow::restoreFactory() {
    view_->restoreFactory();
}

void MainWindow::findProgram() {
    view_->find();
}

void MainWindow::showInfo() {
    if (downloadRunning()) {
        return;
    }
    DeviceInfoDialog dialog(midi_, this);
    // Set before exec, which does not return until the dialog is closed.
    dialog.choosePorts(keyboards_->chosen());
    dialog.exec();
}

// Escape takes back one thing at a time, innermost first: a drag, then the find text, then the
// window. With text in the focused find field, the first Escape empties it and the second closes
// the window. The order of the checks gives this precedence.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Escape in the middle of a drag takes back the drag, not the window.
    if (event->key() == Qt::Key_Escape &&
        view_->drag().dragSource() != ProgramDragController::DragSource::none) {
        view_->drag().cancelDrag();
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
    // Only closing demands Escape without modifiers. close still passes through closeEvent, which
    // may ask or refuse.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    // A palette change can arrive while the constructor is still running, before initialise has
    // made the view.
    if (event->type() == QEvent::PaletteChange && view_) {
        view_->setPalette(palette()); // a light or dark theme switched
    }
    QMainWindow::changeEvent(event);
}

// Refuses while a download runs, otherwise settles unsaved changes before letting the window go.
// quit and endSession have settled them already and set closeSettled_, so the question is for
// other ways of closing, such as Escape or the title bar.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (downloadRunning()) {
        event->ignore();
        return;
    }
    // Ends the drag's hold on the mouse before a question can appear.
    view_->drag().cancelDrag();
    if (!closeSettled_ && hasUnsavedChanges()) {
        switch (document_->keeper().askToKeep()) {
        case ArrangementKeeper::Leaving::keep:
            // If the changes cannot be written, the close is refused so that they are not lost.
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
    // Reached only once nothing has refused the close, so a cancelled close stores no geometry.
    memory_->setGeometry(saveGeometry());
    QMainWindow::closeEvent(event);
}

bool MainWindow::downloadRunning() const {
    return feedback_->downloadRunning();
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

// Returning true keeps the event from the tree, which happens for the move that begins a drag.
// Other events go on to the tree, so clicking and selecting work as usual.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (view_->drag().viewportEvent(watched, event)) {
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// During a drag the window has grabbed the mouse, so the moves come here instead of to the trees.
// They are passed on in screen coordinates because the two trees have different local ones;
// without a drag the controller ignores them.
void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    view_->drag().pointerMoved(event->globalPosition().toPoint());
    QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        view_->drag().leftButtonReleased(event->globalPosition().toPoint());
    }
    QMainWindow::mouseReleaseEvent(event);
}

// Gives the drag's source as a number: 0 for no drag, 1 for the Factory tree, 2 for the Modified
// tree.
int MainWindow::dragSource() const {
    using Source = ProgramDragController::DragSource;
    const Source source = view_->drag().dragSource();
    return source == Source::factory ? 1 : source == Source::modified ? 2 : 0;
}

QModelIndex MainWindow::dropHighlight() const {
    return view_->drag().dropHighlight();
}

} // namespace tesseler
