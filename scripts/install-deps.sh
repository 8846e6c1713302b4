#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Installs every Debian package the project needs to build, test, benchmark and fuzz.
# Safe to run again: it only asks apt for what is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang clang-format clang-tidy libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools libgl-dev
    librtmidi-dev libasound2-dev jackd2 libjack-jackd2-dev libudev-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev
    libx11-dev xvfb xauth x11-apps imagemagick procps openbox xdotool
    poppler-utils fonts-dejavu-core
    groff-base  # the manual pages' test formats them
    libqt6svg6  # the image plugin that reads the window's SVG icon
    # Translations: lupdate and lrelease for Qt 6, and Qt's own German for its standard buttons.
    qt6-l10n-tools qt6-translations-l10n
    # The desktop files' validators (launcher, AppStream metainfo, MIME type).
    desktop-file-utils appstream shared-mime-info libxml2-utils
    # The MIDI tests' second server: PipeWire with its libjack, its session manager and a bus.
    pipewire pipewire-jack wireplumber dbus
    # The .deb: CPack's dependency scan (dpkg-shlibdeps), its checks, and its manual pages read.
    dpkg-dev lintian man-db file gzip
    # ALSA on a real kernel: Debian's kernel booted in qemu (tests/alsa-vm) with a busybox
    # initramfs, udev inside for USB events; umockdev fakes USB devices on the plain machine.
    qemu-system-x86 linux-image-amd64 busybox-static kmod cpio udev umockdev libumockdev-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    # jackd2 asks whether to enable realtime scheduling; answer for it.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
