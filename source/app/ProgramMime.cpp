// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ProgramMime.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace tesseler {

// Packs a program's slot, offset and size into 16 bytes for a drag or the clipboard, and unpacks
// them again. encode() and decode() must keep the same order and width of the four numbers, or the
// fields get mixed up.
std::unique_ptr<QMimeData> ProgramMime::encode(const PresetEntry& entry, const QString& label) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32{entry.bank} << qint32{entry.program} << qint32{entry.offset}
        << qint32{entry.size};
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(type), bytes);
    data->setText(label);
    return data;
}

std::optional<PresetEntry> ProgramMime::decode(const QMimeData* data) {
    if (data == nullptr) {
        return std::nullopt;
    }
    const QByteArray bytes = data->data(QString::fromLatin1(type));
    QDataStream in(bytes);
    qint32 bank = 0;
    qint32 program = 0;
    qint32 offset = 0;
    qint32 size = 0;
    in >> bank >> program >> offset >> size;
    // Data without this type comes back empty, so the reads run past the end; extra bytes leave
    // the stream short of its end.
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        return std::nullopt;
    }
    return PresetEntry{offset, size, bank, program};
}

} // namespace tesseler
