#!/usr/bin/env bash
# Installs what is missing, builds everything and starts Hydrel with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh default
if [ -x build/default/app/Hydrel ]; then
  exec build/default/app/Hydrel "$@"
fi
echo "Hydrel is built up to its core library; the program itself is not there yet." >&2
