#!/usr/bin/env bash
# Runs the documents' commands as a newcomer would: every line of their ```sh blocks, as
# written, document after document in the order below, in one shell that stops at the first
# that fails, in a fresh clone of HEAD. (Blocks marked ```text hold templates with
# placeholders and illustrations, and are not run.) A document with ```sh blocks that is not
# listed fails the run, so that no command is left unrun, and so does a link between the
# documents that leads to no file or section (scripts/check-doc-links.py).
#
# The clone, and all that its commands install, register or start, live in a throw-away copy
# of this machine (scripts/throwaway-root.sh), so that the machine is left as it was. --here
# runs them in this checkout on this machine itself: for a fresh clone on a machine of its
# own, as CI's.
set -euo pipefail
cd "$(dirname "$0")/.."

# In the order a newcomer reads them: the README's build first, which the others use.
documents=(README.md docs/operators-manual.md erpsim/README.md CONTRIBUTING.md ARCHITECTURE.md)

sh_blocks() {
  awk '/^```sh$/ { block = 1; next } /^```$/ { block = 0 } block' "$1"
}

case "${1:-}" in
  --here)
    for doc in $(git ls-files '*.md'); do
      [[ " ${documents[*]} " == *" $doc "* ]] || [ -z "$(sh_blocks "$doc")" ] ||
        { echo "test-docs: $doc has sh blocks; list it in scripts/test-docs.sh" >&2; exit 1; }
    done
    scripts/check-doc-links.py || { echo "test-docs: links above lead nowhere" >&2; exit 1; }
    commands=$(for doc in "${documents[@]}"; do sh_blocks "$doc"; done)
    [ -n "$commands" ] || { echo "test-docs: the documents have no sh blocks" >&2; exit 1; }
    bash -euxo pipefail -c "$commands"
    echo "test-docs: every command of ${documents[*]} ran"
    ;;
  --clone)
    # In the throw-away root: a clone of the commit given, its own documents.
    git clone -q --no-checkout "$PWD" /tmp/quelvo
    cd /tmp/quelvo
    git checkout -q --detach "$2"
    exec scripts/test-docs.sh --here
    ;;
  "")
    [ -z "$(git status --porcelain --untracked-files=no)" ] ||
      echo "test-docs: uncommitted changes are not in the clone; HEAD is tested" >&2
    exec scripts/throwaway-root.sh scripts/test-docs.sh --clone "$(git rev-parse HEAD)"
    ;;
  *)
    echo "usage: scripts/test-docs.sh [--here]" >&2
    exit 2
    ;;
esac
