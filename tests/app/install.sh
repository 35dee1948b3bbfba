#!/bin/sh
# Installs the build into a scratch prefix and checks what a Linux desktop needs of it: the entry
# validates and names one main category, the project type and the icons (SVG and PNG) are in
# place, and the installed program starts on a project given on its command line (it then holds
# the project, as an open does). Then the data folder is removed: the program says it is missing
# and opens nothing, rather than reading the tree it was built from.
# Usage: install.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
scratch=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/orvatia share/orvatia/lang/English.lng share/orvatia/lang/Polski.lng share/orvatia/paper.txt \
         share/orvatia/templates share/applications/orvatia.desktop share/mime/packages/orvatia.xml \
         share/icons/hicolor/scalable/apps/orvatia.svg; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
[ ! -e "$prefix/share/orvatia/desktop" ] || { echo "the desktop files went into the program's data"; exit 1; }

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate --no-hints "$prefix/share/applications/orvatia.desktop"
else
  echo "desktop-file-validate is not installed"; exit 1
fi
grep -q '^MimeType=application/x-orvatia-project;$' "$prefix/share/applications/orvatia.desktop"
grep -q '^Exec=orvatia %F$' "$prefix/share/applications/orvatia.desktop"
# One main category, so that menus list the program once.
mains=$(sed -n 's/^Categories=//p' "$prefix/share/applications/orvatia.desktop" | tr ';' '\n' |
        grep -c -x -E 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' || true)
[ "$mains" = 1 ] || { echo "the entry names $mains main categories"; exit 1; }
# PNG icons beside the SVG, each of its size.
for size in 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/orvatia.png
  [ -f "$png" ] || { echo "not installed: $png"; exit 1; }
  [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "$png is no PNG"; exit 1; }
  [ "$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
    { echo "$png is not ${size}x${size}"; exit 1; }
done

# The type database built from the package names the type.
if command -v update-mime-database >/dev/null; then
  update-mime-database "$prefix/share/mime"
  [ -f "$prefix/share/mime/application/x-orvatia-project.xml" ] || { echo "the project type is not in the database"; exit 1; }
  grep -q '\*\.ovp' "$prefix/share/mime/globs2"
fi

# The installed program, on a project of its own user.
home=$scratch/home
mkdir -p "$home/Documents"
project=$home/Documents/family.ovp
cp "$source/resources/newblank/Blank A4.ovp" "$project"
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM=offscreen "$prefix/bin/orvatia" "$project" \
  >"$scratch/out.txt" 2>&1 &
pid=$!
holds=$home/.local/share/Denvarik/Orvatia/open
i=0
until ls "$holds"/*.lock >/dev/null 2>&1; do
  kill -0 "$pid" 2>/dev/null || { echo "the installed program ended before opening the project:"; cat "$scratch/out.txt"; exit 1; }
  i=$((i + 1))
  [ $i -lt 180 ] || { echo "the installed program did not open the project within 90 s"; cat "$scratch/out.txt"; exit 1; }
  sleep 0.5
done
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=

# Its data folder gone, as after a partial install or a program moved without it: the program
# says which folder is missing and opens nothing.
rm -rf "$prefix/share/orvatia"
home=$scratch/home2
mkdir -p "$home/Documents"
cp "$project" "$home/Documents/family.ovp"
project=$home/Documents/family.ovp
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM=offscreen "$prefix/bin/orvatia" "$project" \
  >"$scratch/out.txt" 2>&1 &
pid=$!
missing="data folder $(cd "$prefix/share" && pwd)/orvatia is missing"
i=0
until grep -q -F "$missing" "$scratch/out.txt"; do
  i=$((i + 1))
  [ $i -lt 120 ] || { echo "the program without its data folder did not say so within 60 s:"; cat "$scratch/out.txt"; exit 1; }
  sleep 0.5
done
if ls "$home/.local/share/Denvarik/Orvatia/open"/*.lock >/dev/null 2>&1; then
  echo "the program without its data folder opened the project"; exit 1
fi
[ ! -e "$home/.local/share/Denvarik/Orvatia/data/paper.txt" ] || { echo "the program without its data folder read a paper table"; exit 1; }
exit 0
