#!/usr/bin/env bash
# The console program's dry run (--simular) against its real import of the same store, over TCP
# on a private Firebird server (scripts/firebird-server.sh), on one database: two rounds of a
# dry run followed by the real import, so that the first dry run finds the database empty and
# every later run finds it filled by the import before. Prints each run's wall time, the
# seconds of its steps (from its --resumo report) and the time outside them (connecting,
# checks, emptying, generators, and the commit or, in a dry run, the rollback), then how long a
# first read of every table takes after it (the first reader after a rollback also clears away
# the versions the rollback left). FORCED_WRITES=on syncs every write, as a store's database.
#
#   bench/console-dry-run.sh STORE [BUILD] [DBDIR]
#
# BUILD defaults to build, DBDIR (where the database goes) to /dev/shm/tarvo-dry-run.
set -euo pipefail
cd "$(dirname "$0")/.."
store=$(readlink -f "${1:?store folder (bench/gera_loja)}")
build=${2:-build}
dbdir=${3:-/dev/shm/tarvo-dry-run}
program=$build/console/importacao-tarvo
root=$(mktemp -d /tmp/tarvo-dry-run-XXXXXX)
port=${DRY_RUN_PORT:-3061}

scripts/firebird-server.sh start "$root" "$port"
# The server may still be writing its files as it stops: a second try removes them.
trap 'scripts/firebird-server.sh stop "$root"; rm -rf "$root" "$dbdir" 2>/dev/null || { sleep 1; rm -rf "$root" "$dbdir"; }' EXIT
mkdir -p "$dbdir"
chmod 777 "$dbdir"
database=$dbdir/VALDRIM.FDB
scripts/firebird-server.sh create "$root" "$port" "$database" tests/schema.sql
if [ "${FORCED_WRITES:-off}" = on ]; then
  ISC_USER=SYSDBA ISC_PASSWORD="$(cat "$root/sysdba.password")" gfix -write sync "127.0.0.1/$port:$database"
fi
export VALDRIM_SERVIDOR="127.0.0.1/$port" ISC_PASSWORD
ISC_PASSWORD=$(cat "$root/sysdba.password")

run() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$program" --banco "$database" --resumo "$root/$name.json" "$@" "$store" > /dev/null
  end=$(date +%s.%N)
  python3 - "$name" "$start" "$end" "$root/$name.json" <<'PY'
import json, sys
name, start, end, path = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
report = json.load(open(path))
steps = " ".join(f"{s['name']} {s['seconds']:.2f}" for s in report["steps"])
outside = end - start - sum(s["seconds"] for s in report["steps"])
print(f"{name:<8} {end - start:7.2f} s wall, {outside:6.2f} s outside the steps, {report['result']}: {steps}")
PY
  start=$(date +%s.%N)
  printf 'SELECT COUNT(*) FROM %s;\n' CLIENTES PRODUTOS SECAO SUBSECAO FORNECEDORES CONVENIOS descontoconveniosubsecao |
    ISC_USER=SYSDBA isql-fb -q "127.0.0.1/$port:$database" > /dev/null
  end=$(date +%s.%N)
  python3 -c "import sys; print(f'         then a first read of every table: {float(sys.argv[2]) - float(sys.argv[1]):.2f} s')" "$start" "$end"
}

for round in 1 2; do
  run "dry-$round" --simular
  run "real-$round"
done
