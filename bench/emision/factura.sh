#!/usr/bin/env bash
# Issues N invoices through tabulo-factura against the stand-in PAC on
# loopback and prints invoices per second and the command's peak memory.
#
#   bench/emision/factura.sh BUILD_DIR N
#
# In a temporary folder: the stand-in (tools/fake-pac) with an account and
# the issuer EKU9003173C9 holding series A with N + 10 credits; a program
# folder whose files are those of BUILD_DIR/Tabulo (linked) and whose
# Tabulo.ini is a copy of that folder's, pointed at the stand-in; the company
# made with `tabulo-empresa alta` from the SAT's test CSD, its series fetched
# and the branch's series A created from folio 1; N invoice files (fixed
# seed: 1 to 10 lines, IVA 16 %, 0 % and exento, IEPS 8 %, withheld ISR 10 %
# and IVA 10.6667 % for legal persons, ObjetoImp 01 lines; five receivers).
# One invoice is issued first and timed alone (the command's fixed cost:
# start, login, engine), then the N, under /usr/bin/time -v. Everything is
# removed at the end, the stand-in stopped. Settings keep their defaults
# (the password digest's 600,000 iterations included).
set -euo pipefail

if [ $# -ne 2 ] || ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 BUILD_DIR N" >&2
  exit 2
fi
raiz=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
n=$2
bin="$build/Tabulo"
for programa in tabulo-empresa tabulo-factura; do
  if [ ! -x "$bin/$programa" ]; then
    echo "$bin/$programa is missing: build it first (cmake --build $build --target $programa)" >&2
    exit 1
  fi
done
for orden in node /usr/bin/time; do
  command -v "$orden" > /dev/null || { echo "$orden is missing (tools/setup.sh installs node; apt-get install time)" >&2; exit 1; }
done

tmp=$(mktemp -d)
pac_pid=
limpia() {
  if [ -n "$pac_pid" ]; then
    kill "$pac_pid" 2> /dev/null || true
    wait "$pac_pid" 2> /dev/null || true
  fi
  rm -rf "$tmp"
}
trap limpia EXIT
chmod 700 "$tmp"

email=bench@example.com
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
cuenta_usuario=BENCH$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')
cuenta_password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
rfc=EKU9003173C9
certificados="$raiz/tests/data/certs/csd"

# ── The stand-in PAC ──
cat > "$tmp/estado.json" << EOF
{
  "cuenta": { "usuario": "$cuenta_usuario", "password": "$cuenta_password" },
  "emisores": {
    "$rfc": { "cartaFirmada": true, "series": [ { "serie": "A", "creditos": $((n + 10)) } ] }
  }
}
EOF
node "$raiz/tools/fake-pac/server.js" --state "$tmp/estado.json" --port 0 > "$tmp/pac.out" 2> "$tmp/pac.err" &
pac_pid=$!
direccion=
for _ in $(seq 300); do
  direccion=$(grep -o 'http://[^ ]*' "$tmp/pac.out" || true)
  [ -n "$direccion" ] && break
  kill -0 "$pac_pid" 2> /dev/null || break
  sleep 0.1
done
if [ -z "$direccion" ]; then
  echo "the stand-in PAC did not start (tools/setup.sh installs its modules):" >&2
  cat "$tmp/pac.err" >&2
  exit 1
fi

# CPU seconds of a process and of the children it waited for (the stand-in's
# xmllint, xsltproc and openssl).
cpu() {
  awk -v tick="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13 + $14 + $15) / tick }' "/proc/$1/stat"
}

# ── The program folder ──
prog="$tmp/programa"
mkdir -m 700 "$prog"
for entrada in "$bin"/*; do
  case $(basename "$entrada") in
    Tabulo.ini | Tabulo.log | Tabulo.lock | db | Facturas | Respaldos | Update | .*) ;;
    *) ln -s "$entrada" "$prog/" ;;
  esac
done
if [ -f "$bin/Tabulo.ini" ]; then
  cp "$bin/Tabulo.ini" "$prog/Tabulo.ini"
else
  : > "$prog/Tabulo.ini"
fi
chmod 600 "$prog/Tabulo.ini"

# Sets KEY=VALUE in [SECTION] of Tabulo.ini (QSettings' INI form), adding
# either when missing.
ajusta() {
  local seccion=$1 clave=$2 valor=$3
  awk -v s="[$seccion]" -v k="$clave" -v v="$valor" '
    function pon() { print k "=" v; hecho = 1 }
    /^\[.*\]$/ { if (en && !hecho) pon(); en = ($0 == s) }
    en && index($0, k "=") == 1 { if (!hecho) pon(); next }
    { print }
    END { if (!hecho) { if (!en) print s; pon() } }
  ' "$prog/Tabulo.ini" > "$prog/Tabulo.ini.nuevo"
  mv "$prog/Tabulo.ini.nuevo" "$prog/Tabulo.ini"
}
ajusta timbrado direccion "$direccion"
ajusta timbrado permiteHttp true
ajusta timbrado usuario "$cuenta_usuario"
ajusta timbrado password "$cuenta_password"

export TABULO_PASSWORD=$password
empresa() {
  local salida
  if ! salida=$("$bin/tabulo-empresa" --programa "$prog" --email "$email" "$@" 2>&1); then
    echo "tabulo-empresa $* failed:" >&2
    echo "$salida" >&2
    exit 1
  fi
}
TABULO_LLAVE_PASSWORD=12345678a empresa alta --certificado "$certificados/$rfc.cer" --llave "$certificados/$rfc.key" \
  --razon-social "ESCUELA KEMPER URGATE" --regimen 601 --codigo-postal 86000
empresa series --empresa "$rfc"
empresa serie --empresa "$rfc" --serie A --folio-inicial 1

# ── The invoices ──
receptores=(
  'MCI7306249Y1|MUNICIPIO DE CUAUTITLAN IZCALLI|603|54700|G03|moral'
  'URE180429TM6|UNIVERSIDAD ROBOTICA ESPAÑOLA|601|64000|G01|moral'
  'KIJ0906199R1|KERNEL INDUSTIA JUGUETERA|601|44100|G03|moral'
  'XIQB891116QE4|BERENICE XIMO QUEZADA|612|88000|G03|fisica'
  'CACX7605101P8|XOCHILT CASAS CHAVEZ|612|36257|G01|fisica'
)
articulos=(
  '72101500|E48|SERVICIO DE MANTENIMIENTO'
  '84111500|E48|ASESORÍA FISCAL'
  '40151500|H87|REFACCIÓN PARA BOMBA'
  '44121600|H87|PAPELERÍA'
  '43211500|H87|EQUIPO DE CÓMPUTO'
  '30111601|KGM|CEMENTO GRIS'
)
formas=(01 03 04 28)
iva16='{ "impuesto": "002", "tipoFactor": "Tasa", "tasaOCuota": "0.160000" }'

# One invoice file: $1 its number, $2 the file.
factura() {
  local i=$1 archivo=$2 rfc_r nombre regimen cp uso persona lineas k sorteo conceptos='' traslados='' retenciones=''
  IFS='|' read -r rfc_r nombre regimen cp uso persona <<< "${receptores[RANDOM % ${#receptores[@]}]}"
  lineas=$((1 + RANDOM % 10))
  for ((k = 1; k <= lineas; k++)); do
    local clave unidad descripcion objeto=02 cantidad valor
    IFS='|' read -r clave unidad descripcion <<< "${articulos[RANDOM % ${#articulos[@]}]}"
    sorteo=$((RANDOM % 100))
    retenciones=
    if ((sorteo < 40)); then
      traslados="[ $iva16 ]"
    elif ((sorteo < 50)); then
      traslados='[ { "impuesto": "002", "tipoFactor": "Tasa", "tasaOCuota": "0.000000" } ]'
    elif ((sorteo < 60)); then
      traslados='[ { "impuesto": "002", "tipoFactor": "Exento" } ]'
    elif ((sorteo < 70)); then
      clave=50202306 unidad=H87 descripcion='REFRESCO 600 ML'
      traslados="[ { \"impuesto\": \"003\", \"tipoFactor\": \"Tasa\", \"tasaOCuota\": \"0.080000\" }, $iva16 ]"
    elif ((sorteo < 85)); then
      traslados="[ $iva16 ]"
      if [ "$persona" = moral ]; then
        clave=80111600 unidad=E48 descripcion=HONORARIOS
        retenciones='[ { "impuesto": "001", "tipoFactor": "Tasa", "tasaOCuota": "0.100000" },
          { "impuesto": "002", "tipoFactor": "Tasa", "tasaOCuota": "0.106667" } ]'
      fi
    else
      objeto=01 traslados=
    fi
    if ((RANDOM % 100 < 70)); then
      cantidad=$((1 + RANDOM % 20))
    else
      local c=$((100 + RANDOM % 1900))
      cantidad=$((c / 100)).$(printf %02d $((c % 100)))
    fi
    local v=$((100 + (RANDOM * 32768 + RANDOM) % 500000))
    valor=$((v / 100)).$(printf %02d $((v % 100)))
    conceptos+="${conceptos:+,
}    { \"claveProdServ\": \"$clave\", \"cantidad\": \"$cantidad\", \"claveUnidad\": \"$unidad\",
      \"descripcion\": \"$descripcion ORDEN $i-$k\", \"valorUnitario\": \"$valor\", \"objetoImp\": \"$objeto\""
    [ -n "$traslados" ] && conceptos+=", \"traslados\": $traslados"
    [ -n "$retenciones" ] && conceptos+=", \"retenciones\": $retenciones"
    conceptos+=" }"
  done
  cat > "$archivo" << EOF
{
  "serie": "A",
  "formaPago": "${formas[RANDOM % ${#formas[@]}]}",
  "metodoPago": "PUE",
  "moneda": "MXN",
  "receptor": { "rfc": "$rfc_r", "nombre": "$nombre", "regimenFiscalReceptor": "$regimen",
    "domicilioFiscalReceptor": "$cp", "usoCFDI": "$uso" },
  "conceptos": [
$conceptos
  ]
}
EOF
}

mkdir "$tmp/facturas"
RANDOM=20250310
factura 0 "$tmp/facturas/inicial.json"
archivos=()
for ((i = 1; i <= n; i++)); do
  archivo=$(printf 'f%06d.json' "$i")
  factura "$i" "$tmp/facturas/$archivo"
  archivos+=("$archivo")
done

# ── The runs ──
tipo=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2> /dev/null || true)
echo "conditions: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) cores shared" \
  "with other users; load average at start $(cut -d' ' -f1-3 /proc/loadavg); build ${tipo:-?};" \
  "stand-in PAC at $direccion"

# One run of the command on the files given; its /usr/bin/time -v report in $tmp/tiempo.txt.
factura_cmd() {
  (cd "$tmp/facturas" && /usr/bin/time -v -o "$tmp/tiempo.txt" \
    "$bin/tabulo-factura" --programa "$prog" --email "$email" --empresa "$rfc" "$@") \
    > "$tmp/salida.txt" 2>&1
}
dato() { sed -n "s/^[[:space:]]*$1: //p" "$tmp/tiempo.txt"; }
segundos() { awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.3f", s }' <<< "$(dato 'Elapsed (wall clock) time (h:mm:ss or m:ss)')"; }

if ! factura_cmd inicial.json; then
  echo "tabulo-factura failed on a single invoice:" >&2
  cat "$tmp/salida.txt" >&2
  exit 1
fi
t1=$(segundos)
echo "one invoice alone (start, login, engine and one stamp): $t1 s"

cpu_pac=$(cpu "$pac_pid")
estado=0
factura_cmd "${archivos[@]}" || estado=$?
cpu_pac=$(awk -v a="$cpu_pac" -v b="$(cpu "$pac_pid")" 'BEGIN { printf "%.2f", b - a }')
tn=$(segundos)
timbrados=$(node -e '
  const e = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).emisores[process.argv[2]];
  console.log((e.timbrados || []).length);' "$tmp/estado.json" "$rfc")
if [ "$estado" -ne 0 ]; then
  echo "tabulo-factura ended with code $estado; its last lines:"
  tail -5 "$tmp/salida.txt"
fi
echo "N = $n: $tn s, $(awk -v n="$n" -v t="$tn" 'BEGIN { printf "%.2f", n / t }') invoices/s;" \
  "$((timbrados - 1)) stamped by the stand-in (of $n)"
echo "  tabulo-factura's summary: $(grep '^Timbradas:' "$tmp/salida.txt" || echo none)"
echo "  per invoice beyond the first: $(awk -v n="$n" -v a="$t1" -v b="$tn" \
  'BEGIN { if (n > 1) printf "%.1f ms", (b - a) * 1000 / (n - 1); else print "-" }')"
echo "  tabulo-factura: peak memory (maximum resident set size) $(awk '{ printf "%.1f", $1 / 1024 }' <<< \
  "$(dato 'Maximum resident set size (kbytes)')") MiB; CPU $(dato 'User time (seconds)') s user," \
  "$(dato 'System time (seconds)') s system; exit code $(dato 'Exit status')"
echo "  the stand-in PAC (node and its xmllint, xsltproc, openssl): $cpu_pac s of CPU"
echo "load average at end $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$estado" -eq 0 ]
