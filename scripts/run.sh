#!/usr/bin/env bash
# Installs what is missing, builds everything and starts Hydrel with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh default
exec build/default/app/Hydrel "$@"
