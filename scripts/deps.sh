#!/usr/bin/env bash
# Installs what building and testing Hydrel needs on Debian 12, by package name.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxext-dev libbrotli-dev brotli
  nodejs npm
  xvfb xauth dbus dbus-x11 webkit2gtk-driver chromium weston
  python3 python3-gi python3-dbus python3-xlib gir1.2-gtk-3.0
  fonts-dejavu-core fonts-droid-fallback fonts-noto-cjk fonts-lohit-deva fonts-symbola
  tzdata
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# nodejs/npm may come from elsewhere than Debian; a working node is enough.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The page build (Vite) needs Node.js 20.19 or later; Debian 12's own nodejs is older.
if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "The page build needs Node.js 20.19 or later; this machine has $(node --version)." >&2
  exit 1
fi

# Both pages and what they share are one npm workspace with one lock file at the top.
if [ -f package-lock.json ]; then
  [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund
fi
