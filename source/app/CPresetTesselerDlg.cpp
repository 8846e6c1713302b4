#include "CPresetTesselerDlg.h"

#include "CAboutDlg.h"
#include "DialogPrompts.h"
#include "DownloadPlatform.h"
#include "FileVersionInfo.h"
#include "KeyboardSettings.h"
#include "ui_CPresetTesselerDlg.h"

#include <QAction>
#include <QIcon>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

namespace tesseler {

namespace {

constexpr int itemDataRole = Qt::UserRole;

std::unique_ptr<FirmwareDownloader::Platform>
platformOrDefault(std::unique_ptr<FirmwareDownloader::Platform> platform) {
    return platform ? std::move(platform) : createDownloadPlatform();
}

} // namespace

CPresetTesselerDlg::CPresetTesselerDlg(Options options, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CPresetTesselerDlg>()),
      prompts_(options.prompts ? options.prompts : std::make_shared<DialogPrompts>()),
      userFolder_(std::move(options.userFolder)),
      downloader_(platformOrDefault(std::move(options.platform))) {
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
        const std::string name = downloadDeviceName(device);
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

} // namespace tesseler
