#!/usr/bin/env bash
# Signs an update archive for publication, and makes the key pair that does it.
#
#   tools/firma-actualizacion.sh ARCHIVO LLAVE_PRIVADA
#       writes ARCHIVO.sig: the 64 raw bytes of the Ed25519 signature of the
#       whole archive, and checks it with the key's public half.
#   tools/firma-actualizacion.sh --genera LLAVE_PRIVADA
#       makes a new Ed25519 key pair: the private key goes to LLAVE_PRIVADA
#       (PEM, 0600, never into the repository); prints the public key as the
#       base64 of its 32 raw bytes, the form getUpdatePublicKey() in
#       external/resourceskmb/ResourcesKmb.cpp and actualizacion/llavePublica
#       in Tabulo.ini take.
#   tools/firma-actualizacion.sh --publica LLAVE_PRIVADA
#       prints that public key again.
#
# Publish ARCHIVO and ARCHIVO.sig side by side at actualizacion/direccion; the
# Updater refuses an archive without a good signature.
set -euo pipefail

uso() {
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

command -v openssl >/dev/null || { echo "openssl is missing" >&2; exit 1; }

# The raw public key in base64: the last 32 bytes of its DER form.
publica() {
  openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64
}

case "${1:-}" in
  --genera)
    [ $# -eq 2 ] || uso
    [ ! -e "$2" ] || { echo "$2 already exists; a new key is never written over one" >&2; exit 1; }
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
    publica "$2"
    ;;
  --publica)
    [ $# -eq 2 ] || uso
    publica "$2"
    ;;
  -*|"")
    uso
    ;;
  *)
    [ $# -eq 2 ] || uso
    archivo=$1
    llave=$2
    [ -f "$archivo" ] || { echo "$archivo is not a file" >&2; exit 1; }
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    # Written beside, checked, then put in place: never a half-written signature.
    openssl pkeyutl -sign -rawin -inkey "$llave" -in "$archivo" -out "$tmp/firma"
    openssl pkey -in "$llave" -pubout -out "$tmp/publica.pem"
    openssl pkeyutl -verify -rawin -pubin -inkey "$tmp/publica.pem" -in "$archivo" -sigfile "$tmp/firma" >/dev/null
    [ "$(stat -c %s "$tmp/firma")" -eq 64 ] || { echo "unexpected signature size" >&2; exit 1; }
    mv "$tmp/firma" "$archivo.sig"
    echo "$archivo.sig"
    ;;
esac
