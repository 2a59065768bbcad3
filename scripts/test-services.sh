# Test servers, sourced by run-tests. Each start_* exports what the tests read.
PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
PG_USER=brivelpg

start_postgres() {
  [ -x "$PG_BIN/initdb" ] || { echo "test-services: PostgreSQL no está instalado" >&2; return 1; }
  id "$PG_USER" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$PG_USER"
  local dir="$BRIVEL_TEST_WORK/pg"
  mkdir -p "$dir" && chown "$PG_USER" "$dir"
  local port=$(( 25432 + RANDOM % 2000 ))
  runuser -u "$PG_USER" -- "$PG_BIN/initdb" -D "$dir/data" -U brivel --auth=trust -E UTF8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
  runuser -u "$PG_USER" -- "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null || { cat "$dir/server.log" >&2; return 1; }
  export BRIVEL_PG_URL="postgresql://brivel@127.0.0.1:$port/postgres"
  export BRIVEL_PG_PORT=$port
  PG_DIR=$dir
}

stop_postgres() {
  [ -n "${PG_DIR:-}" ] && runuser -u "$PG_USER" -- "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast stop >/dev/null 2>&1
  PG_DIR=
}

start_smtp() {
  local dir="$BRIVEL_TEST_WORK/smtp"
  mkdir -p "$dir"
  export BRIVEL_SMTP_SERVER_SCRIPT="$ROOT/tests/support/smtp_server.py"
}

stop_smtp() { :; }

start_services() { start_postgres && start_smtp; }
stop_services() { stop_smtp; stop_postgres; }
