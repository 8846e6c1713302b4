#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Checks the desktop files as the desktop and the software centres read them; any error or
# warning fails.
#   validate.sh desktop|metainfo|mime DATA_DIR APP_ID
#   validate.sh consistent DATA_DIR APP_ID UI_FILE
#   validate.sh release DATA_DIR APP_ID VERSION CHANGELOG
#   validate.sh icons DATA_DIR APP_ID ICON_DIR SIZE...
set -euo pipefail
what=$1 data=$2 id=$3
desktop=$data/$id.desktop metainfo=$data/$id.metainfo.xml mime=$data/$id.mime.xml
mime_type=application/x-preset-tesseler-arrangement

quiet() { # runs a validator that reports warnings without failing: its output is the verdict
    local out
    out=$("$@" 2>&1) || { echo "$out"; return 1; }
    [ -z "$out" ] || { echo "$out"; return 1; }
}

case $what in
desktop)
    quiet desktop-file-validate "$desktop"
    ;;
metainfo)
    # --strict: any issue but a pedantic hint fails.
    appstreamcli validate --no-net --strict "$metainfo"
    ;;
mime)
    xmllint --noout "$mime"
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    # A data folder of its own, in the search path, so that the tool has nothing to remark.
    mkdir -p "$tmp/mime/packages"
    cp "$mime" "$tmp/mime/packages/$id.xml"
    XDG_DATA_HOME=$tmp quiet update-mime-database "$tmp/mime"
    test -f "$tmp/mime/$mime_type.xml" || { echo "no $mime_type in the database"; exit 1; }
    grep -qx "50:$mime_type:\*\.tessel" "$tmp/mime/globs2" || { echo "no *.tessel glob"; exit 1; }
    ;;
consistent)
    # One name and one type throughout: the launcher, the window, the metainfo and the MIME file.
    ui=$4
    caption=$(sed -n 's/.*name="windowTitle"><string[^>]*>\([^<]*\)<.*/\1/p' "$ui")
    grep -qx "Name=$caption" "$desktop" || { echo "launcher not named \"$caption\""; exit 1; }
    grep -q "<name>$caption</name>" "$metainfo" || { echo "metainfo not named \"$caption\""; exit 1; }
    grep -qx "MimeType=$mime_type;" "$desktop" || { echo "launcher lacks $mime_type"; exit 1; }
    grep -qx 'Exec=preset-tesseler %f' "$desktop" || { echo "launcher does not pass the file"; exit 1; }
    grep -q "<mediatype>$mime_type</mediatype>" "$metainfo" || { echo "metainfo lacks $mime_type"; exit 1; }
    grep -q "type=\"$mime_type\"" "$mime" || { echo "MIME file lacks $mime_type"; exit 1; }
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        { echo "metainfo does not launch $id.desktop"; exit 1; }
    grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" ||
        { echo "metainfo does not name the licence GPL-3.0-or-later"; exit 1; }
    # The launcher's German name and comment, as the window speaks German.
    for key in Name Comment; do
        grep -q "^$key\[de\]=." "$desktop" || { echo "launcher has no German $key"; exit 1; }
    done
    ;;
release)
    # The metainfo's newest release is this version, dated as the changelog's entry for it.
    version=$4 changelog=$5
    release=$(grep -m1 -o '<release [^>]*>' "$metainfo") || { echo "metainfo has no release"; exit 1; }
    grep -q "version=\"$version\"" <<<"$release" || { echo "newest release is not $version: $release"; exit 1; }
    date=$(sed -n 's/.*date="\([0-9-]*\)".*/\1/p' <<<"$release")
    head -1 "$changelog" | grep -q "^preset-tesseler ($version) " ||
        { echo "changelog's first entry is not $version"; exit 1; }
    stamp=$(grep -m1 '^ -- ' "$changelog" | sed 's/.*>  //')
    [ "$(date -u -d "$stamp" +%F)" = "$date" ] ||
        { echo "changelog dated $stamp, metainfo's release $date"; exit 1; }
    grep -q '<content_rating type="oars-1.1"' "$metainfo" || { echo "metainfo has no content rating"; exit 1; }
    ;;
icons)
    # The PNG icons drawn from the SVG at build time: square, of the size their folder names.
    icons=$4
    shift 4
    for size in "$@"; do
        png=$icons/${size}x$size/$id.png
        file -b "$png" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" ||
            { echo "$png: $(file -b "$png" 2>&1)"; exit 1; }
    done
    ;;
*)
    echo "validate.sh: unknown check '$what'" >&2
    exit 2
    ;;
esac
