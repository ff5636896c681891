#!/usr/bin/env bash
# A private Firebird 3 server on a loopback port, from a throwaway root folder, for the demo and
# the benchmarks (the tests start their own from C++). It never touches the system's server.
#
#   scripts/firebird-server.sh start ROOT PORT    # prints nothing; the SYSDBA password is in ROOT/sysdba.password (mode 600)
#   scripts/firebird-server.sh stop ROOT
#   scripts/firebird-server.sh create ROOT PORT DATABASE SCHEMA.sql
set -euo pipefail
CONF=/etc/firebird/3.0
LIB=$(dirname "$(readlink -f /usr/lib/*/firebird/3.0/firebird.msg)")
SECURITY=/var/lib/firebird/3.0/system/security3.fdb
cmd=${1:?start, stop or create}
root=${2:?root folder}

env_for() {
  echo FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_MSG="$root" FIREBIRD_TMP="$root/tmp" HOME="$root"
}

case "$cmd" in
start)
  port=${3:?port}
  mkdir -p "$root"/{intl,lock,tmp}
  cp "$CONF/plugins.conf" "$root/"
  cp "$CONF/fbintl.conf" "$root/intl/"
  cp "$CONF/fbintl.conf" "$root/"
  cp "$LIB/intl/libfbintl.so" "$root/intl/"   # a copy: the server resolves its root through it
  cp "$LIB/firebird.msg" "$root/"
  cp "$SECURITY" "$root/security3.fdb"
  echo "security.db = $root/security3.fdb" > "$root/databases.conf"
  { cat "$CONF/firebird.conf"
    echo "SecurityDatabase = $root/security3.fdb"
    echo "RemoteServicePort = $port"
    echo "RemoteBindAddress = 127.0.0.1"
  } > "$root/firebird.conf"
  umask 077
  head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$root/sysdba.password"
  umask 022
  printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$(cat "$root/sysdba.password")" > "$root/tmp/sysdba.sql"
  env $(env_for) isql-fb -q -b -user SYSDBA -i "$root/tmp/sysdba.sql" "$root/security3.fdb"
  rm -f "$root/tmp/sysdba.sql"
  env $(env_for) nohup /usr/sbin/firebird > "$root/server.out" 2>&1 &
  echo $! > "$root/server.pid"
  for _ in $(seq 1 150); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && exit 0
    sleep 0.1
  done
  echo "the Firebird server did not start; see $root/server.out" >&2
  exit 1
  ;;
stop)
  if [ -f "$root/server.pid" ]; then
    kill "$(cat "$root/server.pid")" 2>/dev/null || true
    rm -f "$root/server.pid"
  fi
  ;;
create)
  port=${3:?port}; database=${4:?database}; schema=${5:?schema}
  rm -f "$database"
  {
    printf "CREATE DATABASE '127.0.0.1/%s:%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET ISO8859_1;\n" "$port" "$database"
    cat "$schema"
  } > "$root/tmp/create.sql"
  ISC_USER=SYSDBA ISC_PASSWORD="$(cat "$root/sysdba.password")" isql-fb -q -b -i "$root/tmp/create.sql"
  ISC_USER=SYSDBA ISC_PASSWORD="$(cat "$root/sysdba.password")" gfix -write async "127.0.0.1/$port:$database"
  rm -f "$root/tmp/create.sql"
  ;;
*) echo "usage: $0 start|stop|create ROOT ..." >&2; exit 2 ;;
esac
