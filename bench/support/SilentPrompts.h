// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "app/UserPrompts.h"

namespace tesseler::bench {

// Nobody to answer: a message at start-up would otherwise wait for a click. For the benchmarks
// that start the window (they link the window's library).
class SilentPrompts final : public UserPrompts {
public:
    void message(QWidget*, Icon, const QString&, const QString&) override {}
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    int choose(QWidget*, Icon, const QString&, const QString&, const QStringList&,
               int safest) override {
        return safest;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    bool choosePrinter(QWidget*, QPrinter&) override { return false; }
};

} // namespace tesseler::bench
