#!/usr/bin/env bash
# Installs every build, run and test dependency that is missing on a Debian 12 machine.
# Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-ibase libgl-dev qt6-translations-l10n
  libfbclient2 firebird3.0-server-core firebird3.0-utils firebird-dev
  libssl-dev libzip-dev libcurl4-openssl-dev
  libxml2-dev libxslt1-dev libqrencode-dev qt6-charts-dev libqt6opengl6-dev libxlsxwriter-dev
  libxml2-utils xsltproc openssl zbar-tools poppler-utils python3 python3-openpyxl
  sqlite3 xvfb xauth fonts-dejavu-core
  clang-format git binutils
)
# Node.js may come from elsewhere with its own npm: ask for the commands, not the packages.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The stand-in PAC's npm modules (tools/fake-pac), exactly as locked; again
# only when the lock file changed.
fakepac="$(cd "$(dirname "$0")" && pwd)/fake-pac"
if [ ! -f "$fakepac/node_modules/.package-lock.json" ] \
  || [ "$fakepac/package-lock.json" -nt "$fakepac/node_modules/.package-lock.json" ]; then
  npm ci --prefix "$fakepac" --no-audit --no-fund --loglevel=error
fi
