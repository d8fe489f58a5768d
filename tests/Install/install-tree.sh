#!/bin/bash
# `cmake --install` into a temporary HOME lays out the tree and places a valid entry, metainfo and
# icons; the uninstall target then removes exactly what was installed and keeps the user's files.
set -euo pipefail
build=$1 app_id=$2 version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The user's files, without the caches the desktop's tools keep beside them.
files() { find "$HOME" -type f ! -name mimeinfo.cache ! -name icon-theme.cache | sort; }

export HOME="$tmp/home"
unset XDG_DATA_HOME DESTDIR SORVEL_DESKTOP_DATA_HOME
prefix="$HOME/.local/opt/sorvel"
data="$HOME/.local/share"
# The user's own files beside ours.
mkdir -p "$data/applications" "$data/icons/hicolor/48x48/apps" "$data/SorvelProto" "$HOME/.config/SorvelProto"
echo other > "$data/applications/other.desktop"
echo other > "$data/icons/hicolor/48x48/apps/other.png"
echo record > "$data/SorvelProto/journal.log"
echo settings > "$HOME/.config/SorvelProto/settings.json"
files > "$tmp/before"

cmake --install "$build" --prefix "$prefix" > "$tmp/install.log" || { cat "$tmp/install.log"; fail "install"; }

# The tree.
for path in bin/SorvelProto libexec/sorvel/SorvelTranscriptionWorker share/sorvel/Info.json \
    share/sorvel/desktop/"$app_id".desktop share/sorvel/desktop/"$app_id".metainfo.xml; do
  [ -f "$prefix/$path" ] || fail "$path is not in the tree"
done
for folder in Sounds Icons Fonts desktop/icons; do
  [ -n "$(ls -A "$prefix/share/sorvel/$folder")" ] || fail "share/sorvel/$folder is empty"
done
[ -x "$prefix/bin/SorvelProto" ] || fail "the executable is not executable"
grep -q "\"CFBundleShortVersionString\": \"$version\"" "$prefix/share/sorvel/Info.json" || fail "Info.json version"

# The entry points into this tree.
entry="$data/applications/$app_id.desktop"
[ -f "$entry" ] || fail "no entry"
for line in "Exec=\"$prefix/bin/SorvelProto\" %F" "TryExec=$prefix/bin/SorvelProto" "Icon=$app_id" \
    "StartupWMClass=SorvelProto" "Categories=AudioVideo;Audio;Recorder;" "Type=Application"; do
  grep -qxF "$line" "$entry" || fail "the entry lacks: $line"
done
grep -q '^Comment\[ru\]=..' "$entry" || fail "no Russian comment"
! grep -q '@' "$entry" || fail "an unfilled value in the entry"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate"
else
  echo "desktop-file-validate is not installed: the entry's check is skipped"
fi

# The metainfo.
metainfo="$data/metainfo/$app_id.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo"
grep -qF "<id>$app_id</id>" "$metainfo" || fail "metainfo id"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "metainfo launchable"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "metainfo release"
grep -qF '<content_rating type="oars-1.1"' "$metainfo" || fail "metainfo rating"
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
else
  echo "appstreamcli is not installed: the metainfo's check is skipped"
fi

# The icons, each PNG as large as its folder says.
for side in 16 24 32 48 64 128 256 512; do
  png="$data/icons/hicolor/${side}x${side}/apps/$app_id.png"
  [ -f "$png" ] || fail "no ${side}px icon"
  size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' "$png")
  [ "$size" = "${side}x${side}" ] || fail "the ${side}px icon is $size"
done
grep -q '<svg' "$data/icons/hicolor/scalable/apps/$app_id.svg" || fail "no scalable icon"

# The record names every file the install put down and nothing else.
files > "$tmp/after"
comm -13 "$tmp/before" "$tmp/after" > "$tmp/new"
sort "$build/install_manifest.txt" > "$tmp/recorded"
diff "$tmp/new" "$tmp/recorded" || fail "the install record differs from the files placed"

cmake --build "$build" --target uninstall > "$tmp/uninstall.log" || { cat "$tmp/uninstall.log"; fail "uninstall"; }
files > "$tmp/left"
diff "$tmp/before" "$tmp/left" || fail "uninstall did not leave exactly the user's files"
[ ! -e "$prefix" ] || fail "the tree's folders are left: $(find "$prefix")"
[ ! -e "$data/icons/hicolor/512x512" ] || fail "the icons' folders are left"
[ -d "$data/applications" ] && [ -d "$data/icons/hicolor" ] || fail "uninstall removed the desktop's own folders"
[ -d "$HOME/.local/opt" ] || fail "uninstall removed the tree's parent"
echo "installed and removed $(wc -l < "$tmp/recorded") files"
