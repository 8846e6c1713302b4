// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DialogPrompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace tesseler {

namespace {

// Shows the program's prompts as modal Qt dialogs and turns each outcome into a plain value. A
// call returns only once its dialog has closed, but exec() runs an event loop of its own, so other
// GUI events are still handled while the caller waits. Opening and saving share one helper and
// differ only in the accept mode. Closing a dialog without an answer gives the harmless value: no,
// an empty name, or the answer passed as safest.
QString runFileDialog(QWidget* owner, const QString& filter, const QString& defaultSuffix,
                      const QString& folder, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(owner, QString(), folder, filter);
    dialog.setAcceptMode(mode);
    // ExistingFile makes the dialog insist on a file that is there; saving must also take a name
    // not yet on disk.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

QMessageBox::Icon boxIcon(UserPrompts::Icon icon) {
    switch (icon) {
    case UserPrompts::Icon::information:
        return QMessageBox::Information;
    case UserPrompts::Icon::warning:
        return QMessageBox::Warning;
    case UserPrompts::Icon::error:
        return QMessageBox::Critical;
    case UserPrompts::Icon::none:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void DialogPrompts::message(QWidget* owner, Icon icon, const QString& caption,
                            const QString& text) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, owner);
    box.exec();
}

// No is the default button, so a hasty Enter declines.
bool DialogPrompts::question(QWidget* owner, const QString& caption, const QString& text) {
    return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

int DialogPrompts::choose(QWidget* owner, Icon icon, const QString& caption, const QString& text,
                          const QStringList& answers, int safest) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::NoButton, owner);
    std::vector<QPushButton*> buttons;
    for (const QString& answer : answers) {
        // One role for all keeps the buttons in the order given.
        buttons.push_back(box.addButton(answer, QMessageBox::ActionRole));
    }
    // at() throws std::out_of_range when safest is no index into answers, as with an empty list.
    box.setDefaultButton(buttons.at(static_cast<std::size_t>(safest)));
    // Qt finds no escape button among several of the same ActionRole, and would then ignore Escape
    // and the window's close button.
    box.setEscapeButton(buttons.at(static_cast<std::size_t>(safest)));
    box.exec();
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    // The position in buttons is the position in answers: the third of three pressed gives 2.
    return chosen == buttons.end() ? safest : static_cast<int>(chosen - buttons.begin());
}

QString DialogPrompts::openFileName(QWidget* owner, const QString& filter,
                                    const QString& defaultSuffix, const QString& folder) {
    return runFileDialog(owner, filter, defaultSuffix, folder, QFileDialog::AcceptOpen);
}

QString DialogPrompts::saveFileName(QWidget* owner, const QString& filter,
                                    const QString& defaultSuffix, const QString& folder) {
    return runFileDialog(owner, filter, defaultSuffix, folder, QFileDialog::AcceptSave);
}

bool DialogPrompts::choosePrinter(QWidget* owner, QPrinter& printer) {
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace tesseler
