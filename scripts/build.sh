#!/usr/bin/env bash
# Builds the page and the native tree of one preset (default: "default").
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
if [ "$preset" = default ]; then
  for page in app/pages setup/pages; do
    (cd "$page" && npm run build --silent)
  done
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
