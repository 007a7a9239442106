#!/usr/bin/env bash
# Installs what is missing, configures and builds into build/. The program
# folder is build/Tabulo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULO_WERROR=ON >/dev/null
cmake --build "$root/build"
