#include "DialogPrompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tesseler {

namespace {

QString runFileDialog(QWidget* owner, const QString& filter, const QString& defaultSuffix,
                      QFileDialog::AcceptMode mode) {
    QFileDialog dialog(owner, QString(), QString(), filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

} // namespace

void DialogPrompts::message(QWidget* owner, Icon icon, const QString& caption,
                            const QString& text) {
    const QMessageBox::Icon boxIcon = icon == Icon::information ? QMessageBox::Information
                                      : icon == Icon::error     ? QMessageBox::Critical
                                                                : QMessageBox::NoIcon;
    QMessageBox box(boxIcon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

bool DialogPrompts::question(QWidget* owner, const QString& caption, const QString& text) {
    return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QString DialogPrompts::openFileName(QWidget* owner, const QString& filter,
                                    const QString& defaultSuffix) {
    return runFileDialog(owner, filter, defaultSuffix, QFileDialog::AcceptOpen);
}

QString DialogPrompts::saveFileName(QWidget* owner, const QString& filter,
                                    const QString& defaultSuffix) {
    return runFileDialog(owner, filter, defaultSuffix, QFileDialog::AcceptSave);
}

} // namespace tesseler
