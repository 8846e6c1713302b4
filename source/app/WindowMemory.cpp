// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "WindowMemory.h"

#include <QFileInfo>
#include <QSettings>

namespace tesseler {

namespace {

// Keeps the window's geometry, last folder and recent files in a QSettings store under the keys
// below. fileUsed() and forgetFile() read the stored list, change it and hand it to
// setRecentFiles(), which cuts it to length and writes it out. Nothing is cached here, so each
// getter asks the settings again.
constexpr QLatin1String geometryKey("window/geometry");
constexpr QLatin1String lastFolderKey("files/lastFolder");
constexpr QLatin1String recentKey("files/recent");

} // namespace

WindowMemory::WindowMemory(const std::optional<std::filesystem::path>& file)
    : settings_(file ? std::make_unique<QSettings>(QString::fromStdString(file->string()),
                                                   QSettings::IniFormat)
                     : std::make_unique<QSettings>(QSettings::defaultFormat(), QSettings::UserScope,
                                                   QStringLiteral("Preset Tesseler"),
                                                   QStringLiteral("preset-tesseler"))) {}

// Defined here because the header only forward-declares QSettings, and the unique_ptr needs the
// full type to delete it.
WindowMemory::~WindowMemory() = default;

QByteArray WindowMemory::geometry() const {
    return settings_->value(geometryKey).toByteArray();
}

void WindowMemory::setGeometry(const QByteArray& geometry) {
    settings_->setValue(geometryKey, geometry);
    settings_->sync();
}

QString WindowMemory::lastFolder() const {
    return settings_->value(lastFolderKey).toString();
}

QStringList WindowMemory::recentFiles() const {
    return settings_->value(recentKey).toStringList();
}

void WindowMemory::fileUsed(const QString& path) {
    const QFileInfo info(path);
    // Entries are compared as text, so the path is made absolute first; otherwise one file could
    // be listed under a relative and an absolute path.
    const QString absolute = info.absoluteFilePath();
    QStringList files = recentFiles();
    // Removing before prepending moves a known file to the front: using B with A, B, C listed
    // gives B, A, C.
    files.removeAll(absolute);
    files.prepend(absolute);
    // Set before setRecentFiles(), whose sync then writes the folder along with the list.
    settings_->setValue(lastFolderKey, info.absolutePath());
    setRecentFiles(files);
}

void WindowMemory::forgetFile(const QString& path) {
    QStringList files = recentFiles();
    files.removeAll(QFileInfo(path).absoluteFilePath());
    setRecentFiles(files);
}

void WindowMemory::setRecentFiles(const QStringList& files) {
    // The list is newest first, so the cut drops the oldest: a sixth file pushes out the last one.
    settings_->setValue(recentKey, files.mid(0, maxRecentFiles));
    // Written at once: a second window, or a crash, must not lose what this one used.
    settings_->sync();
}

} // namespace tesseler
