#!/bin/sh
# Runs the full-disk tests of a test program on a small tmpfs, mounted in a private mount
# namespace that disappears with the run. Exits 77 (skipped) where such a mount is not allowed.
# Usage: fulldisk.sh PROGRAM GTEST_FILTER
prog=$1
filter=$2
dir=$(mktemp -d) || exit 1
trap 'rmdir "$dir"' EXIT
if ! unshare -rm sh -c 'mount -t tmpfs -o size=1m orvatia-full "$1"' sh "$dir" 2>/dev/null; then
  echo "fulldisk.sh: mounting a tmpfs is not allowed here; skipped"
  exit 77
fi
unshare -rm sh -c 'mount -t tmpfs -o size=1m orvatia-full "$1" && ORV_FULL_DISK_DIR="$1" "$2" --gtest_filter="$3"' \
  sh "$dir" "$prog" "$filter"
