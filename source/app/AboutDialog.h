// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class AboutDialog;
}

namespace tesseler {

// The About box: OK, Enter, Escape or the close box close it. GUI thread only.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    // The program's icon could be loaded and is shown.
    bool hasIcon() const;

private:
    std::unique_ptr<Ui::AboutDialog> ui_;
};

} // namespace tesseler
