#!/usr/bin/env bash
# Checks the desktop files as the desktop and the software centres read them; any error or
# warning fails.  validate.sh desktop|metainfo|mime|consistent DATA_DIR APP_ID [UI_FILE]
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
    ;;
*)
    echo "validate.sh: unknown check '$what'" >&2
    exit 2
    ;;
esac
