#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests: initdb in a temporary folder
# as the postgres user, reachable only through a Unix socket in that folder,
# fsync off. Source it: it exports XM_TEST_PG_HOST (the socket folder) and
# XM_TEST_PG_USER, and stops the cluster and removes the folder at exit.
# Without the server binaries (or without root) it says so and exports
# nothing: the tests of the server back end then skip.
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$pg_bin" ] || [ ! -x "$pg_bin/initdb" ] || ! id postgres >/dev/null 2>&1 || [ "$(id -u)" != 0 ]; then
  echo "No PostgreSQL cluster for the tests (needs root and Debian's postgresql package): server tests skip." >&2
  return 0 2>/dev/null || exit 0
fi
XM_PG_DIR=$(mktemp -d)
chown postgres "$XM_PG_DIR"
# Members of the role xm_password_users log in with their password (the tests
# of a password refused); every other role is trusted.
if runuser -u postgres -- "$pg_bin/initdb" -D "$XM_PG_DIR/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$XM_PG_DIR/initdb.log" 2>&1 &&
   runuser -u postgres -- sed -i '1i local all +xm_password_users scram-sha-256' "$XM_PG_DIR/data/pg_hba.conf" &&
   runuser -u postgres -- "$pg_bin/pg_ctl" -D "$XM_PG_DIR/data" \
     -o "-k $XM_PG_DIR -c listen_addresses='' -c fsync=off -c max_connections=200" -l "$XM_PG_DIR/log" -w start >/dev/null; then
  runuser -u postgres -- "$pg_bin/psql" -q -h "$XM_PG_DIR" -U postgres -d postgres -c 'create role xm_password_users nologin' >/dev/null 2>&1 || true
  export XM_TEST_PG_HOST="$XM_PG_DIR" XM_TEST_PG_USER=postgres
  xm_stop_pg() {
    runuser -u postgres -- "$pg_bin/pg_ctl" -D "$XM_PG_DIR/data" -m fast stop >/dev/null 2>&1 || true
    rm -rf "$XM_PG_DIR"
  }
  trap xm_stop_pg EXIT
else
  echo "The PostgreSQL test cluster did not start (see $XM_PG_DIR): server tests skip." >&2
fi
