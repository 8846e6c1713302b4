#include "CAboutDlg.h"

#include "ui_CAboutDlg.h"

#include <QIcon>

namespace tesseler {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::CAboutDlg>()) {
    ui_->setupUi(this);
    // The layout fixes the size to what the texts need, at any font, scale or language.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const int side = 32;
    ui_->iconLabel->setFixedSize(side, side);
    ui_->iconLabel->setPixmap(QIcon(QStringLiteral(":/icons/preset-tesseler.svg"))
                                  .pixmap(QSize(side, side), devicePixelRatioF()));
}

CAboutDlg::~CAboutDlg() = default;

bool CAboutDlg::hasIcon() const {
    return !ui_->iconLabel->pixmap().isNull();
}

} // namespace tesseler
