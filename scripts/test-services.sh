# Test servers, sourced by run-tests. Each start_* exports what the tests read.
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
PG_USER=brivelpg

# Runs a PostgreSQL program as the unprivileged cluster owner: brivelpg when started as root,
# else the calling user.
as_pg_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u "$PG_USER" -- "$@"; else "$@"; fi
}

# A PostgreSQL cluster in a temporary folder, on 127.0.0.1 and a free port; exports BRIVEL_PG_URL.
start_postgres() {
  [ -x "$PG_BIN/initdb" ] || { echo "test-services: PostgreSQL no está instalado" >&2; return 1; }
  local dir="$BRIVEL_TEST_WORK/pg"
  mkdir -p "$dir"
  if [ "$(id -u)" = 0 ]; then
    id "$PG_USER" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$PG_USER"
    chown "$PG_USER" "$dir"
  fi
  as_pg_owner "$PG_BIN/initdb" -D "$dir/data" -U brivel --auth=trust -E UTF8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
  local port attempt
  for attempt in 1 2 3 4 5; do
    port=$(( 25432 + RANDOM % 20000 ))
    if start_postgres_on "$dir" "$port"; then
      PG_DIR=$dir
      pg_roles "$port" || return 1
      # The server's login role (neither superuser nor owner), the tables' owner, and the
      # cluster's superuser, which only creates databases.
      export BRIVEL_PG_URL="postgresql://brivel_servidor@127.0.0.1:$port/postgres"
      export BRIVEL_PG_OWNER_URL="postgresql://brivel_dueno@127.0.0.1:$port/postgres"
      export BRIVEL_PG_ADMIN_URL="postgresql://brivel@127.0.0.1:$port/postgres"
      export BRIVEL_PG_PORT=$port
      return 0
    fi
  done
  cat "$dir/server.log" >&2
  return 1
}

# The roles of the README, and the statistics closed in every database made from template1.
pg_roles() {
  local psql=("$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$1" -U brivel)
  "${psql[@]}" -d postgres -f "$ROOT/scripts/postgresql/roles.sql" >"$PG_DIR/roles.log" 2>&1 &&
    "${psql[@]}" -d template1 -f "$ROOT/scripts/postgresql/statistics.sql" >>"$PG_DIR/roles.log" 2>&1 &&
    "${psql[@]}" -d postgres -f "$ROOT/scripts/postgresql/statistics.sql" >>"$PG_DIR/roles.log" 2>&1 ||
    { cat "$PG_DIR/roles.log" >&2; return 1; }
}

# Starts the cluster that start_postgres made in DIR on PORT (again, after a stop).
start_postgres_on() {
  as_pg_owner "$PG_BIN/pg_ctl" -D "$1/data" -l "$1/server.log" -w \
    -o "-p $2 -k $1 -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=300" start >/dev/null
}

stop_postgres() {
  [ -n "${PG_DIR:-}" ] && as_pg_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast stop >/dev/null 2>&1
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
