#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Builds the two .debs from a build folder (default: build/default) with CPack: the user's
# (preset-tesseler) and the tools' (preset-tesseler-tools, the simulated keyboard). Checks what
# each holds (the programs where they belong, the licence files, the changelog of this version),
# that every program carries the distribution's hardening, and uses them unpacked into a
# temporary folder: `tesseler --version`, `tesseler list` on the embedded factory data, the
# manual pages through man's own search; then lintian, whose errors, warnings and hardening
# tags fail. The packages are left in BUILD_DIR/package.
#   scripts/deb-roundtrip.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/default}")
[ -f "$build/CPackConfig.cmake" ] || {
    echo "deb-roundtrip: no CPack configuration in $build; configure and build it first" >&2
    exit 1
}
cmake --build "$build" -j2 # a no-op after the tests' build

rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >"$build/cpack.log" ||
    { cat "$build/cpack.log"; exit 1; }
fail() { echo "deb-roundtrip: $*" >&2; exit 1; }
deb=$(find "$build/package" -maxdepth 1 -name 'preset-tesseler_*.deb')
tools=$(find "$build/package" -maxdepth 1 -name 'preset-tesseler-tools_*.deb')
[ -n "$deb" ] && [ -n "$tools" ] || fail "cpack did not make both packages"
for package in "$deb" "$tools"; do
    echo "package: $package"
    dpkg-deb --field "$package" Package Version Depends Recommends Suggests
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"
# Nothing of the user's: a home, data and settings of the run's own.
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
mkdir -p "$HOME"

# The split: the user's package holds the window and the command, not the simulated keyboard.
contents() { dpkg-deb --contents "$1" | awk '{ print $6 }' | sed 's|^\./|/|'; }
contents "$deb" >"$scratch/program.list"
contents "$tools" >"$scratch/tools.list"
for path in /usr/bin/tesseler /usr/bin/preset-tesseler; do
    grep -qx "$path" "$scratch/program.list" || fail "preset-tesseler lacks $path"
done
! grep -q 'keyboard-sim' "$scratch/program.list" || fail "preset-tesseler holds the simulated keyboard"
grep -qx /usr/bin/tesseler-keyboard-sim "$scratch/tools.list" ||
    fail "preset-tesseler-tools lacks /usr/bin/tesseler-keyboard-sim"
[ "$(grep -c '^/usr/bin/.' "$scratch/tools.list")" -eq 1 ] ||
    fail "preset-tesseler-tools holds more programs than the simulated keyboard"
dpkg-deb --field "$deb" Suggests | grep -qw jackd2 || fail "jackd2 is not suggested"
! dpkg-deb --field "$deb" Recommends | grep -qw jackd2 || fail "jackd2 is recommended (ALSA is the default)"
echo "packages: the window and the command; the simulated keyboard apart"
dpkg-deb -x "$tools" "$root"

# The licence: GPL-3.0-or-later, and CLI11's notice, which binary packages must carry.
version=$(dpkg-deb --field "$deb" Version)
for package in preset-tesseler preset-tesseler-tools; do
    doc=$root/usr/share/doc/$package
    grep -qx 'License: GPL-3.0-or-later' "$doc/copyright" || fail "$package: copyright lacks the GPL"
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        "$doc/copyright" || fail "$package: copyright is not machine-readable"
    grep -q 'Henry Schreiner' "$doc/copyright" && grep -qx 'License: BSD-3-Clause' "$doc/copyright" ||
        fail "$package: copyright lacks CLI11's notice"
    zcat "$doc/changelog.gz" | head -1 | grep -qF "preset-tesseler ($version) " ||
        fail "$package: the changelog has no entry for $version"
done
echo "licence: GPL-3.0-or-later and CLI11's notice in both packages; changelog of $version"

# The distribution's hardening in every program: position-independent, relocations read-only
# and bound at start, the stack protector, and the fortified C library calls.
for program in tesseler preset-tesseler tesseler-keyboard-sim; do
    elf=$root/usr/bin/$program
    readelf -h "$elf" | grep -q 'Type:.*DYN' || fail "$program is not position-independent"
    readelf -d "$elf" | grep -q 'FLAGS_1.*PIE' || fail "$program is not a PIE"
    readelf -lW "$elf" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
    readelf -d "$elf" | grep -qE 'BIND_NOW|FLAGS_1.* NOW' || fail "$program binds lazily"
    readelf --dyn-syms -W "$elf" >"$scratch/symbols.txt"
    grep -q '__stack_chk_fail' "$scratch/symbols.txt" || fail "$program has no stack protector"
    grep -qE '__[a-z_]+_chk(@|$| )' "$scratch/symbols.txt" || fail "$program calls no fortified function"
done
echo "hardening: PIE, RELRO, BIND_NOW, stack protector, fortify in every program"

"$root/usr/bin/tesseler" --version >"$scratch/version.txt" || fail "tesseler --version failed"
grep -qF "$version" "$scratch/version.txt" ||
    fail "tesseler --version does not say $version: $(cat "$scratch/version.txt")"

"$root/usr/bin/tesseler" list >"$scratch/list.txt" || fail "tesseler list failed"
grep -qx '007:000 Grand Piano' "$scratch/list.txt" || fail "tesseler list lacks 007:000 Grand Piano"
echo "tesseler list: $(wc -l <"$scratch/list.txt") slots"

for program in tesseler preset-tesseler tesseler-keyboard-sim; do
    ! ldd "$root/usr/bin/$program" | grep -q 'not found' || fail "$program lacks a library"
    # man's own search, as after an install; its sandbox is refused in some containers.
    MANPATH=$root/usr/share/man MAN_DISABLE_SECCOMP=1 MANWIDTH=80 man -P cat "$program" \
        >"$scratch/man.txt" 2>"$scratch/man.err" || fail "man $program: $(cat "$scratch/man.err")"
    grep -q '^NAME' "$scratch/man.txt" || fail "man $program shows no NAME section"
done
echo "manual pages: render"

# Errors, warnings and any hardening tag fail; none is overridden. What lintian may still report
# is information only:
#   binary-has-unneeded-section .comment: CPack strips the symbols, not the compiler's notes;
#   spelling-error-in-binary: letters inside the embedded factory data, which is random bytes.
for package in "$deb" "$tools"; do
    status=0
    report=$(lintian --fail-on error,warning --display-info --tag-display-limit 0 "$package" 2>&1) ||
        status=$?
    grep -v '^running with root privileges is not recommended!$' <<<"$report" || true
    [ "$status" -eq 0 ] || fail "lintian found errors or warnings in $(basename "$package")"
    ! grep -q 'hardening-' <<<"$report" || fail "lintian finds hardening missing in $(basename "$package")"
done
echo "lintian: no error, warning or hardening tag"
