#!/usr/bin/env bash
# Runs the installed programs of PREFIX as an operator would, with the build folder BUILD out of
# reach (an empty file system mounted over it; run in a mount namespace of its own): a demo
# database made by the installed server, the server started on it, a login with the installed
# client, and the screen shown offscreen by the installed host, pictured into WORK/screen.png.
set -euo pipefail
PREFIX=$1
BUILD=$2
WORK=$3
BOUND=${4:-60}

mount -t tmpfs -o size=1m,mode=0755 brivel-out-of-reach "$BUILD"
if [ -n "$(ls -A "$BUILD")" ]; then
  echo "la carpeta de compilación sigue a la vista" >&2
  exit 1
fi
unset BRIVEL_BIN_DIR BRIVEL_LIB_DIR BRIVEL_SOURCE_DIR LD_LIBRARY_PATH
export XDG_CONFIG_HOME="$WORK/config" BRIVEL_ROOT="$WORK/root" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME" "$BRIVEL_ROOT/Ayuda"
cp "$PREFIX/share/brivel/help/"*.html "$BRIVEL_ROOT/Ayuda/"
BIN="$PREFIX/bin"

"$BIN/brivel-appserver" init-demo "$WORK/demo"
"$BIN/brivel-docsim" --help >/dev/null
"$BIN/brivel-appserver" --listen 127.0.0.1:0 --db "sqlite:$WORK/demo/brivel.db" >"$WORK/appserver.log" 2>&1 &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null; wait "$SERVER" 2>/dev/null || true' EXIT
ADDRESS=""
for _ in $(seq 1 $((BOUND * 10))); do
  ADDRESS=$(sed -n 's/^escuchando en //p' "$WORK/appserver.log")
  [ -n "$ADDRESS" ] && break
  kill -0 "$SERVER" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$ADDRESS" ]; then
  echo "el servidor instalado no empezó a escuchar:" >&2
  cat "$WORK/appserver.log" >&2
  exit 1
fi
"$BIN/brivel-client" --profile "$WORK/demo/demo-profile.ini" --server "$ADDRESS" login
"$BIN/brivel" --module KGnLgpav --profile "$WORK/demo/demo-profile.ini" --server "$ADDRESS" \
  --screenshot "$WORK/screen.png"
