#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# run-all.sh PROGRAM...  runs every program, even after one failed; fails if any did.
status=0
for program; do
    "$program" || status=1
done
exit $status
