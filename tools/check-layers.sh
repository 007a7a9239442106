#!/usr/bin/env bash
# Keeps the direction of the libraries honest (see the README's layout):
#  - a folder includes headers only from folders ranked at or below it, so no
#    two folders include each other;
#  - the widget-free folders (below the windows) include no Qt Widgets header
#    and none of the program's window headers;
#  - the front ends (windows, plug-ins, commands) store no entity and open no
#    transaction: they call the logic below them, which tests reach without
#    them;
#  - with a build folder: the tabulo-* commands and the widget-free shared
#    libraries need no widget library, neither ours nor Qt Widgets (the
#    resource package keeps Qt Widgets for its window class, which the
#    commands never create).
# Usage: tools/check-layers.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Folder and rank, lowest first. Ranks below 40 are widget-free.
carpetas=(
  "external/troncal/core 10" "external/troncal/xml 11" "external/resourceskmb 12" "external/ficheral 20"
  "updater 25"
  "shell 30" "setup 31" "importer/nomina11 32" "importer/mapeo 33" "importer 34" "stampclient 35" "emision 36" "reportes 37"
  "external/troncal/gui 40" "external/ficheral/gui 41" "shell/gui 42" "setup/gui 43" "importer/gui 44"
  "plugins/Clientes 45" "plugins/Facturacion 45" "plugins/Productos 45" "plugins/Respaldos 45" "plugins/Reportes 45" "stampclient/gui 45" "updater/gui 46"
  "shell/app 50" "importer/consola 50" "setup/consola 50" "emision/consola 50" "updater/app 50"
)
declare -A rango
for c in "${carpetas[@]}"; do rango[${c% *}]=${c#* }; done
sin_ventanas=40

# Which folder each of our headers lives in.
declare -A carpeta_de
for c in "${!rango[@]}"; do
  for h in "$c"/*.h; do
    [ -e "$h" ] && carpeta_de[$(basename "$h")]=$c
  done
done
carpeta_de[Esquema.gen.h]=external/ficheral

# QT_HEADERS: Qt's include folder (the build passes it).
qtwidgets=${QT_HEADERS:-/usr/include/$(gcc -dumpmachine 2>/dev/null)/qt6}/QtWidgets
[ -d "$qtwidgets" ] || { echo "Qt Widgets headers not found" >&2; exit 1; }
declare -A de_widgets
for h in "$qtwidgets"/*; do de_widgets[$(basename "$h")]=1; done
de_widgets[QtWidgets]=1

fallos=0
for c in "${!rango[@]}"; do
  r=${rango[$c]}
  for f in "$c"/*.h "$c"/*.cpp; do
    [ -e "$f" ] || continue
    while IFS= read -r linea; do
      if [[ $linea =~ ^#include\ \"([^\"]+)\" ]]; then
        h=${BASH_REMATCH[1]}
        dest=${carpeta_de[$h]:-}
        [ -n "$dest" ] || continue
        if (( ${rango[$dest]} > r )); then
          echo "$f includes $h from $dest, a folder above it" >&2
          fallos=$((fallos + 1))
        fi
      elif [[ $linea =~ ^#include\ \<([^\>/]+)\> ]] && (( r < sin_ventanas )); then
        if [ -n "${de_widgets[${BASH_REMATCH[1]}]:-}" ]; then
          echo "$f is widget-free but includes <${BASH_REMATCH[1]}>" >&2
          fallos=$((fallos + 1))
        fi
      fi
    done < "$f"
  done
done

for c in "${!rango[@]}"; do
  (( ${rango[$c]} >= sin_ventanas )) || continue
  for f in "$c"/*.h "$c"/*.cpp; do
    [ -e "$f" ] || continue
    if grep -nE '\bsaveOrUpdate\b|\bTTransaccion\b|\.transaction\(\)' "$f" >&2; then
      echo "$f writes to the database itself: move the write to the logic below it" >&2
      fallos=$((fallos + 1))
    fi
  done
done

if [ $# -ge 1 ]; then
  programa="$1/Tabulo"
  necesita() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
  for b in "$programa/tabulo-import" "$programa/tabulo-empresa" "$programa/tabulo-factura" "$programa/libTroncal.so" "$programa/libTroncalXml.so" "$programa/libFicheral.so" "$programa/Lib/ResourcesKmb.so"; do
    [ -e "$b" ] || { echo "$b is missing" >&2; fallos=$((fallos + 1)); continue; }
    for n in $(necesita "$b"); do
      case "$n" in
        libTroncalGui.so|libFicheralGui.so|libQt6Widgets.so*) echo "$(basename "$b") needs $n" >&2; fallos=$((fallos + 1)) ;;
      esac
    done
  done
fi

if (( fallos > 0 )); then
  echo "$fallos layering faults" >&2
  exit 1
fi
echo "layers hold"
