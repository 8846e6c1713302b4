/*
 * Fills the about box from its form, locks its size and sets its icon.
 */
#include "CAboutDlg.h"

#include "ui_CAboutDlg.h"

#include <QIcon>

namespace tesseler {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::CAboutDlg>()) {
    ui_->setupUi(this);
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    ui_->iconLabel->setPixmap(QIcon(QStringLiteral(":/icons/preset-tesseler.svg")).pixmap(32, 32));
}

// Defined here because unique_ptr needs the complete Ui type to delete it.
CAboutDlg::~CAboutDlg() = default;

} // namespace tesseler
