#!/bin/sh
# Runs a test program with its temporary folder on a tmpfs of 3 MB of its
# own, in a user and mount namespace of its own, so that a spill file can
# fill its disk. Exits 77 (skipped) where namespaces are not available.
binary=$1
shift
unshare -rm true 2>/dev/null || exit 77
exec unshare -rm sh -c '
  dir=$(mktemp -d) || exit 1
  mount -t tmpfs -o size=3m tmpfs "$dir" || exit 77
  TMPDIR="$dir" PELLORA_SPILL_TMPFS=1 exec "$@"' sh "$binary" "$@"
