#!/usr/bin/env bash
# Runs a command as root in a throw-away copy of this machine: an overlay over the root file
# system, in mount and network namespaces of its own, so that whatever it installs, registers
# or listens on is gone when it ends, and no other work on the machine sees it meanwhile (the
# machine's ODBC registration, which other builds' tests use, above all). The command starts
# in the current folder; its /tmp is empty. Exit status 125 when the machine does not allow
# it (not root, or no overlay mounts or namespaces), which `scripts/throwaway-root.sh true`
# tells beforehand.
set -euo pipefail
[ "$(id -u)" -eq 0 ] && unshare --mount --net true 2>/dev/null ||
  { echo "throwaway-root: needs root and mount and network namespaces" >&2; exit 125; }
layer=$(mktemp -d)
trap 'rmdir "$layer"' EXIT
unshare --mount --net --propagation private bash -c '
  set -e
  layer=$1 folder=$2
  shift 2
  mount -t tmpfs quelvo-throwaway "$layer" || exit 125
  mkdir "$layer/upper" "$layer/work" "$layer/root"
  mount -t overlay quelvo-throwaway -o "lowerdir=/,upperdir=$layer/upper,workdir=$layer/work" "$layer/root" ||
    exit 125
  for dir in proc sys dev; do mount --rbind "/$dir" "$layer/root/$dir"; done
  mount -t tmpfs quelvo-throwaway-tmp "$layer/root/tmp"
  ip link set lo up
  exec chroot "$layer/root" bash -c "cd \"\$0\" && exec \"\$@\"" "$folder" "$@"
' throwaway "$layer" "$PWD" "$@"
