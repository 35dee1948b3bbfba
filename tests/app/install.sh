#!/bin/sh
# Installs the build into a scratch prefix and checks what a Linux desktop needs of it: the entry
# validates, the project type and the icon are in place, and the installed program starts on a
# project given on its command line (it then holds the project, as an open does).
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
while [ $i -lt 180 ]; do
  if ls "$holds"/*.lock >/dev/null 2>&1; then
    kill -0 "$pid" || { echo "the program ended"; cat "$scratch/out.txt"; exit 1; }
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || { echo "the installed program ended before opening the project:"; cat "$scratch/out.txt"; exit 1; }
  sleep 0.5
  i=$((i + 1))
done
echo "the installed program did not open the project within 90 s"
cat "$scratch/out.txt"
exit 1
