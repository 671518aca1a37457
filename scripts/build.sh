#!/usr/bin/env bash
# Builds the page and the native tree of one preset (default: "default").
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
if [ -f app/pages/package.json ] && [ "$preset" = default ]; then
  (cd app/pages && npm run build --silent)
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
