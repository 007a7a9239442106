#!/usr/bin/env bash
# Sets everything up, builds, and starts Tabulo from its program folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh"
cd "$root/build/Tabulo"
export FIREBIRD_LOCK="${FIREBIRD_LOCK:-$root/build/fblock}"
exec ./Tabulo
