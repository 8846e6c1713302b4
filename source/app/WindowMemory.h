// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>

class QSettings;

namespace tesseler {

// What the window remembers from one run to the next: its geometry, the folder of the last Load
// or Save, and the arrangement files used last (the newest first, each once).
//
// Threads: GUI thread only.
class WindowMemory {
public:
    static constexpr int maxRecentFiles = 5;

    // Kept in `file` (an INI file), or where the user's settings live when none is given.
    explicit WindowMemory(const std::optional<std::filesystem::path>& file);
    ~WindowMemory();
    WindowMemory(const WindowMemory&) = delete;
    WindowMemory& operator=(const WindowMemory&) = delete;

    QByteArray geometry() const;
    void setGeometry(const QByteArray& geometry);

    // Empty when no file was chosen yet.
    QString lastFolder() const;

    QStringList recentFiles() const;
    // A file loaded or saved: it leads the list, and its folder is the last folder.
    void fileUsed(const QString& path);
    void forgetFile(const QString& path);

private:
    void setRecentFiles(const QStringList& files);

    std::unique_ptr<QSettings> settings_;
};

} // namespace tesseler
