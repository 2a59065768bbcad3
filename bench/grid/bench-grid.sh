#!/usr/bin/env bash
# bench-grid: the interface-log screen opening 100,000 log rows from the application server, from
# the host's start to its first painted grid, against sqlitebrowser opening the same table (a copy
# of the same file) to its first screen. Both run on one Xvfb display and are timed by the same
# watcher (grid-first-paint: process start to the last frame that changed the grid's cells, once
# they keep still; sqlitebrowser's docks and the question it may raise while it still reads rows
# lie outside its cells). Windows open at the display's corner, so the cells sit at fixed places.
# Five rounds each, medians. Last line: "ratios: grid=X".
# BENCH_GRID_DISPLAY chooses the display (default :99); BENCH_GRID_SHOTS=DIR keeps the timed frame
# of each program's last round there. Skips when sqlitebrowser is missing.
set -euo pipefail
BIN=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
ROWS=100000
ROUNDS=5
if ! command -v sqlitebrowser >/dev/null; then
  echo "bench-grid: sqlitebrowser no está instalado (apt-get install sqlitebrowser); se omite"
  exit 0
fi
for tool in Xvfb sqlite3; do
  command -v "$tool" >/dev/null || { echo "bench-grid: falta $tool" >&2; exit 1; }
done
DISPLAY_NAME=${BENCH_GRID_DISPLAY:-:99}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/bench-grid.XXXXXX")
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_port() {
  for _ in $(seq 1 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $1), 0.2)" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "bench-grid: el servicio del puerto $1 no respondió" >&2
  return 1
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

APP_PORT=$(free_port)
DOC_PORT=$(free_port)
DOC_URL="http://127.0.0.1:$DOC_PORT/SHTTPRIOServiceManager.svc"
DATA="$WORK/data"
"$BIN/brivel-appserver" init-demo "$DATA" --listen "127.0.0.1:$APP_PORT" --docsim "$DOC_URL" >/dev/null
DB="$DATA/brivel.db"
# The demo's log rows, repeated under new sequence numbers of company 1 up to ROWS.
COLUMNS=$(sqlite3 "$DB" "SELECT group_concat(name, ',') FROM pragma_table_info('GN_LGPAV')")
SELECTED=$(echo "$COLUMNS" | tr ',' '\n' | sed -e 's/^COD_EMPR$/1/' -e 's/^RMT_LOGE$/N + K.I * (SELECT COUNT(*) FROM T)/' | paste -sd,)
sqlite3 "$DB" <<SQL
CREATE TEMP TABLE T AS SELECT ROW_NUMBER() OVER (ORDER BY COD_EMPR, RMT_LOGE) AS N, * FROM GN_LGPAV;
DELETE FROM GN_LGPAV;
INSERT INTO GN_LGPAV ($COLUMNS)
  WITH RECURSIVE K(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM K WHERE (I + 1) * (SELECT COUNT(*) FROM T) < $ROWS)
  SELECT $SELECTED FROM K JOIN T ORDER BY K.I, T.N LIMIT $ROWS;
SQL
sqlite3 "$DB" "VACUUM INTO '$WORK/reference.db'"
echo "bench-grid: $(sqlite3 "$DB" 'SELECT COUNT(*) FROM GN_LGPAV') filas en GN_LGPAV"

Xvfb "$DISPLAY_NAME" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
export DISPLAY=$DISPLAY_NAME
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
sleep 1

# The screen opens empty until it has criteria: the start-up criteria ask for every row.
sed -i 's/^Criterio=.*/Criterio=AND RMT_LOGE > 0/' "$DATA/demo-profile.ini"
"$BIN/brivel-appserver" admin --db "sqlite:$DB" service set 1 --url "$DOC_URL" >/dev/null
export XDG_CONFIG_HOME="$WORK/config" BRIVEL_ROOT="$DATA/root" HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/Brivel" "$BRIVEL_ROOT/Version" "$BRIVEL_ROOT/kdblocal" "$BRIVEL_ROOT/Ayuda" "$HOME"
cat > "$XDG_CONFIG_HOME/Brivel/registry.ini" <<INI
[HKEY_CLASSES_ROOT\\CLSID\\{907B211F-16A9-4557-B3AA-A2F27DB79C17}]
ProgID="KGnLgpavBD.KGnLgpav"
Port=dword:$APP_PORT
[HKEY_CLASSES_ROOT\\CLSID\\{7FEE1370-313A-4963-B17C-7FC81F64B205}]
ProgID="KGnLgpav.KGnLgPavDmr"
Port=dword:$APP_PORT
INI
"$BIN/brivel-appserver" --listen "127.0.0.1:$APP_PORT" --db "sqlite:$DB" >"$WORK/appserver.log" 2>&1 &
PIDS+=($!)
"$BIN/brivel-docsim" --root "$DATA/documents" --port "$DOC_PORT" >"$WORK/docsim.log" 2>&1 &
PIDS+=($!)
wait_port "$APP_PORT"
wait_port "$DOC_PORT"

SCREEN=("$BIN/brivel" --module "$BIN/../lib/libKGnLgpav.so" --profile "$DATA/demo-profile.ini" --server "127.0.0.1:$APP_PORT")
REFERENCE=(sqlitebrowser -t GN_LGPAV "$WORK/reference.db")
ours=()
theirs=()
for round in $(seq 1 $ROUNDS); do
  shotOurs=() shotTheirs=()
  if [ -n "${BENCH_GRID_SHOTS:-}" ] && [ "$round" -eq "$ROUNDS" ]; then
    mkdir -p "$BENCH_GRID_SHOTS"
    shotOurs=(--shot "$BENCH_GRID_SHOTS/pantalla.png") shotTheirs=(--shot "$BENCH_GRID_SHOTS/sqlitebrowser.png")
  fi
  ours+=("$("$BIN/grid-first-paint" --region 60,120,280,360 "${shotOurs[@]}" -- "${SCREEN[@]}")")
  theirs+=("$("$BIN/grid-first-paint" --region 75,190,385,150 "${shotTheirs[@]}" -- "${REFERENCE[@]}")")
done
OURS=$(printf '%s\n' "${ours[@]}" | median)
THEIRS=$(printf '%s\n' "${theirs[@]}" | median)
echo "grid: pantalla ${ours[*]} ms (mediana $OURS); sqlitebrowser ${theirs[*]} ms (mediana $THEIRS)"
awk -v a="$OURS" -v b="$THEIRS" 'BEGIN {printf "ratios: grid=%.2f\n", a / b}'
