#!/bin/sh
# `make install` with the desktop's three cache tools replaced by recorders: installed in place,
# the caches of the prefix are brought up to date; staged into DESTDIR, the files land under the
# staged folder and no cache is touched (the package's scripts do that on the target system).
# Usage: stagedinstall.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin"
for tool in update-mime-database update-desktop-database gtk-update-icon-cache; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls.txt"\n' "$tool" "$scratch" >"$scratch/bin/$tool"
  chmod +x "$scratch/bin/$tool"
done
# -o build: the build folder is used as it is, not built again.
install() {
  : >"$scratch/calls.txt"
  PATH="$scratch/bin:$PATH" make -s -C "$source" -o build install BUILD="$(cd "$build" && pwd)" "$@" >"$scratch/out.txt" 2>&1 ||
    { echo "make install $* failed:"; cat "$scratch/out.txt"; exit 1; }
}

prefix=$scratch/prefix
install PREFIX="$prefix"
[ -x "$prefix/bin/orvatia" ] || { echo "not installed in place: $prefix/bin/orvatia"; exit 1; }
for call in "update-mime-database $prefix/share/mime" "update-desktop-database $prefix/share/applications" \
            "gtk-update-icon-cache -q -t $prefix/share/icons/hicolor"; do
  grep -q -x -F "$call" "$scratch/calls.txt" || { echo "not run in place: $call"; cat "$scratch/calls.txt"; exit 1; }
done

stage=$scratch/stage
install PREFIX=/usr DESTDIR="$stage"
for f in bin/orvatia share/orvatia/lang/Polski.lng share/applications/orvatia.desktop \
         share/mime/packages/orvatia.xml share/icons/hicolor/scalable/apps/orvatia.svg; do
  [ -e "$stage/usr/$f" ] || { echo "not staged: $stage/usr/$f"; exit 1; }
done
[ ! -s "$scratch/calls.txt" ] || { echo "a staged install ran the cache tools:"; cat "$scratch/calls.txt"; exit 1; }
exit 0
