#!/usr/bin/env bash
# Runs the README's commands as a newcomer would: every line of its ```sh blocks, as written
# and in order, in one shell that stops at the first that fails, in a fresh clone of HEAD.
# (Blocks marked ```text hold templates with placeholders and illustrations, and are not run.)
#
# The clone, and all that its commands install, register or start, live in a throw-away copy
# of this machine (scripts/throwaway-root.sh), so that the machine is left as it was. --here
# runs them in this checkout on this machine itself: for a fresh clone on a machine of its
# own, as CI's.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  --here)
    commands=$(awk '/^```sh$/ { block = 1; next } /^```$/ { block = 0 } block' README.md)
    [ -n "$commands" ] || { echo "test-readme: README.md has no sh blocks" >&2; exit 1; }
    bash -euxo pipefail -c "$commands"
    echo "test-readme: every command of README.md ran"
    ;;
  --clone)
    # In the throw-away root: a clone of the commit given, its own README.
    git clone -q --no-checkout "$PWD" /tmp/quelvo
    cd /tmp/quelvo
    git checkout -q --detach "$2"
    exec scripts/test-readme.sh --here
    ;;
  "")
    [ -z "$(git status --porcelain --untracked-files=no)" ] ||
      echo "test-readme: uncommitted changes are not in the clone; HEAD is tested" >&2
    exec scripts/throwaway-root.sh scripts/test-readme.sh --clone "$(git rev-parse HEAD)"
    ;;
  *)
    echo "usage: scripts/test-readme.sh [--here]" >&2
    exit 2
    ;;
esac
