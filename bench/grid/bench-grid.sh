#!/usr/bin/env bash
# bench-grid: the interface-log screen opening 100,000 and 1,000,000 log rows from the application
# server, from the host's start to its first painted grid, against sqlitebrowser opening the same
# million-row table (a copy of the same file) to its first screen. Both run on one Xvfb display and
# are timed by the same watcher (grid-first-paint: process start to the last frame that changed the
# grid's cells, once they keep still; sqlitebrowser's docks and the question it may raise while it
# still reads rows lie outside its cells). Windows open at the display's corner, so the cells sit at
# fixed places. The screen's rows arrive while its window answers: the moment every row is in is
# the last change of its status bar's record count, which counts up as they arrive (how many times
# it changed is printed: more than once means the window painted while rows came). Five rounds
# each, medians. Last line: "ratios: grid1m=X gridscale=Y" (first screen at 1M against
# sqlitebrowser, and ours at 1M against ours at 100k).
# BENCH_GRID_DISPLAY chooses the display (default :99); BENCH_GRID_SHOTS=DIR keeps the timed frame
# of each program's last round there (and the whole display once); BENCH_GRID_ROUNDS the rounds.
# Skips when sqlitebrowser is missing.
set -euo pipefail
BIN=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
ROWS=1000000
SMALL=100000
ROUNDS=${BENCH_GRID_ROUNDS:-5}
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

# The million-row profile asks for every row; the small one for the first SMALL of them.
cp "$DATA/demo-profile.ini" "$DATA/small-profile.ini"
sed -i "s/^Criterio=.*/Criterio=AND RMT_LOGE <= $SMALL/" "$DATA/small-profile.ini"
screen_of() {
  echo "$BIN/brivel" --module "$BIN/../lib/libKGnLgpav.so" --profile "$1" --server "127.0.0.1:$APP_PORT"
}
read -r -a SCREEN <<<"$(screen_of "$DATA/demo-profile.ini")"
read -r -a SMALL_SCREEN <<<"$(screen_of "$DATA/small-profile.ini")"
REFERENCE=(sqlitebrowser -t GN_LGPAV "$WORK/reference.db")
GRID_CELLS=60,120,280,360
# The status bar's record count (BENCH_GRID_STATUS overrides it for another window layout).
STATUS_PANEL=${BENCH_GRID_STATUS:-5,547,110,16}
first=() small=() loaded=() changes=() theirs=()
for round in $(seq 1 $ROUNDS); do
  shotOurs=() shotTheirs=()
  if [ -n "${BENCH_GRID_SHOTS:-}" ] && [ "$round" -eq "$ROUNDS" ]; then
    mkdir -p "$BENCH_GRID_SHOTS"
    shotOurs=(--shot "$BENCH_GRID_SHOTS/pantalla.png") shotTheirs=(--shot "$BENCH_GRID_SHOTS/sqlitebrowser.png")
    # The whole display once, to place the watched regions.
    "$BIN/grid-first-paint" --shot "$BENCH_GRID_SHOTS/pantalla-completa.png" -- "${SCREEN[@]}" >/dev/null
  fi
  first+=("$("$BIN/grid-first-paint" --region "$GRID_CELLS" "${shotOurs[@]}" -- "${SCREEN[@]}")")
  small+=("$("$BIN/grid-first-paint" --region "$GRID_CELLS" -- "${SMALL_SCREEN[@]}")")
  read -r at count < <("$BIN/grid-first-paint" --region "$STATUS_PANEL" --count 1 -- "${SCREEN[@]}")
  loaded+=("$at") changes+=("$count")
  theirs+=("$("$BIN/grid-first-paint" --region 75,190,385,150 "${shotTheirs[@]}" -- "${REFERENCE[@]}")")
done
FIRST=$(printf '%s\n' "${first[@]}" | median)
SMALLFIRST=$(printf '%s\n' "${small[@]}" | median)
LOADED=$(printf '%s\n' "${loaded[@]}" | median)
THEIRS=$(printf '%s\n' "${theirs[@]}" | median)
echo "grid: primera pantalla a $ROWS filas ${first[*]} ms (mediana $FIRST), a $SMALL filas ${small[*]} ms (mediana $SMALLFIRST)"
echo "grid: todas las filas a $ROWS ${loaded[*]} ms (mediana $LOADED), la barra de estado cambió ${changes[*]} veces"
echo "grid: sqlitebrowser a $ROWS filas ${theirs[*]} ms (mediana $THEIRS)"
awk -v a="$FIRST" -v b="$THEIRS" -v s="$SMALLFIRST" 'BEGIN {printf "ratios: grid1m=%.2f gridscale=%.2f\n", a / b, a / s}'
