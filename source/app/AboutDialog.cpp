// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "AboutDialog.h"

#include "ProjectVersion.h"
#include "ui_AboutDialog.h"

#include <QIcon>

namespace tesseler {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::AboutDialog>()) {
    ui_->setupUi(this);
    // The layout fixes the size to what the texts need, at any font, scale or language.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    ui_->versionLabel->setText(
        tr("Norvale Program Tesseler, Version %1").arg(QLatin1StringView(projectVersion)));
    const int side = 32;
    ui_->iconLabel->setFixedSize(side, side);
    ui_->iconLabel->setPixmap(QIcon(QStringLiteral(":/icons/preset-tesseler.svg"))
                                  .pixmap(QSize(side, side), devicePixelRatioF()));
}

AboutDialog::~AboutDialog() = default;

bool AboutDialog::hasIcon() const {
    return !ui_->iconLabel->pixmap().isNull();
}

} // namespace tesseler
