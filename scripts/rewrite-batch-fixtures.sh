#!/usr/bin/env bash
# Writes the golden import batches (tests/batches, see its README) anew from their order
# documents, after a change of the batch, and shows what changed: review it as a diff
# (git diff tests/batches), then commit it with the change.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR=$BUILD_DIR scripts/build.sh quelvo_unit_tests
QUELVO_REWRITE_BATCH_FIXTURES=1 "$BUILD_DIR"/tests/quelvo_unit_tests \
  --gtest_filter='ImportBatch.EveryGoldenBatchIsWhatItsDocumentGives' >/dev/null
git --no-pager diff --stat -- tests/batches
