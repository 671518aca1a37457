#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test suite: native tests (also under
# AddressSanitizer with UndefinedBehaviorSanitizer and under ThreadSanitizer), the integration
# tests of the real program, and the page tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

scripts/build.sh default
ctest --preset default

for preset in asan tsan; do
  scripts/build.sh "$preset"
  ctest --preset "$preset"
done

for page in app/pages setup/pages; do
  (cd "$page" && npm test --silent)
done
