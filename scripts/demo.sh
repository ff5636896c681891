#!/usr/bin/env bash
# The demo, from a fresh clone to the end of an import, without a person and without a server:
# installs what is needed, builds, writes a demo store (the five .DBF tables of a small
# drugstore, in build/demo-loja) and a demo VALDRIM.FDB beside the program, imports the store
# with the console program through direct local access (the client library's embedded engine
# opens the file itself: no server process), and prints the row count of each target table as
# the database then holds it.
#
#   scripts/demo.sh            # the console import, to its end
#   scripts/demo.sh --janela   # the window instead, its box filled with the demo folder (needs a display)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

janela=false
case "${1:-}" in
  "") ;;
  --janela) janela=true ;;
  *) echo "usage: $0 [--janela]" >&2; exit 2 ;;
esac
if $janela && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "$0 --janela needs a display (DISPLAY or WAYLAND_DISPLAY); $0 alone runs the import on the console." >&2
  exit 2
fi

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if $janela; then
  program=build/app/ImportacaoTarvo
  cmake --build build -j"$(nproc)" --target ImportacaoTarvo gera_loja
else
  program=build/console/importacao-tarvo
  cmake --build build -j"$(nproc)" --target importacao-tarvo gera_loja
fi

# A private root for the embedded engine: its configuration, the character sets (the database
# is ISO8859_1), the messages, and a lock folder of its own, so that nothing of the system's
# Firebird installation (its server, its lock folder) is used or needed.
root=$top/build/demo-firebird
CONF=/etc/firebird/3.0
LIB=$(dirname "$(readlink -f /usr/lib/*/firebird/3.0/firebird.msg)")
rm -rf "$root"
mkdir -p "$root"/{intl,lock,tmp}
cp "$CONF/firebird.conf" "$CONF/plugins.conf" "$CONF/fbintl.conf" "$LIB/firebird.msg" "$root/"
cp "$CONF/fbintl.conf" "$LIB/intl/libfbintl.so" "$root/intl/"
export FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_MSG="$root" FIREBIRD_TMP="$root/tmp"
# Direct local access: an empty server setting. The embedded engine checks no password; the
# program still wants one, so that it does not ask for it.
export VALDRIM_SERVIDOR="" ISC_USER=SYSDBA ISC_PASSWORD=demo

database=$top/$(dirname "$program")/VALDRIM.FDB
rm -f "$database"
{
  printf "CREATE DATABASE '%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET ISO8859_1;\n" "$database"
  cat tests/schema.sql
} > "$root/tmp/create.sql"
isql-fb -q -b -i "$root/tmp/create.sql"
gfix -write async "$database"  # a demo: no synchronous writes

store=$top/build/demo-loja
rm -rf "$store"
build/bench/gera_loja --demo "$store"

if $janela; then
  echo
  echo "  Demo database: $database (direct local access)"
  echo "  The window's box holds the demo folder: press \"Importar Dados\"."
  echo
  exec "$program" "$store"
fi

echo
echo "importacao-tarvo $store"
echo
status=0
"$program" "$store" || status=$?
echo
echo "Exit status: $status"
echo
echo "Rows in $database:"
isql-fb -q "$database" <<'SQL'
SET HEADING OFF;
SELECT CAST('CLIENTES' AS VARCHAR(25)), COUNT(*) FROM CLIENTES
UNION ALL SELECT 'PRODUTOS', COUNT(*) FROM PRODUTOS
UNION ALL SELECT 'SECAO', COUNT(*) FROM SECAO
UNION ALL SELECT 'SUBSECAO', COUNT(*) FROM SUBSECAO
UNION ALL SELECT 'FORNECEDORES', COUNT(*) FROM FORNECEDORES
UNION ALL SELECT 'CONVENIOS', COUNT(*) FROM CONVENIOS
UNION ALL SELECT 'descontoconveniosubsecao', COUNT(*) FROM descontoconveniosubsecao;
SQL
exit "$status"
