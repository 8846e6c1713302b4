#!/usr/bin/env bash
# Builds the .deb from a build folder (default: build/default) with CPack, unpacks it into a
# temporary folder and uses it from there: `tesseler --version`, `tesseler list` on the embedded
# factory data, the manual page through man's own search; then lintian, whose errors and
# warnings fail. The package is left in BUILD_DIR/package.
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
deb=$(find "$build/package" -maxdepth 1 -name 'preset-tesseler_*.deb')
[ -n "$deb" ] || { echo "deb-roundtrip: cpack made no package" >&2; exit 1; }
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"
# Nothing of the user's: a home, data and settings of the run's own.
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
mkdir -p "$HOME"

fail() { echo "deb-roundtrip: $*" >&2; exit 1; }

version=$(dpkg-deb --field "$deb" Version)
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

# Errors and warnings fail; none is overridden. What lintian still reports is information only:
#   hardening-no-bindnow, hardening-no-fortify-functions: the build takes the project's flags
#     (CMakePresets.json), not dpkg-buildflags' hardening set, as a package built from a Debian
#     source package would;
#   binary-has-unneeded-section .comment: CPack strips the symbols, not the compiler's notes;
#   spelling-error-in-binary: letters inside the embedded factory data, which is random bytes.
status=0
report=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1) || status=$?
grep -v '^running with root privileges is not recommended!$' <<<"$report" || true
[ "$status" -eq 0 ] || fail "lintian found errors or warnings"
echo "lintian: no error or warning"
