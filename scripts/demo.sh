#!/usr/bin/env bash
# Installs what is needed, builds, and opens the import window against a demo store and a demo
# database: a private Firebird server on loopback, VALDRIM.FDB beside the program, and the five
# .DBF tables of a small drugstore in build/demo-loja.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target ImportacaoTarvo gera_loja

root=$top/build/demo-firebird
port=${DEMO_PORT:-3057}
scripts/firebird-server.sh stop "$root"
rm -rf "$root"
scripts/firebird-server.sh start "$root" "$port"
trap 'scripts/firebird-server.sh stop "$root"' EXIT
scripts/firebird-server.sh create "$root" "$port" "$top/build/app/VALDRIM.FDB" "$top/tests/schema.sql"
build/bench/gera_loja --demo "$top/build/demo-loja"

cat <<TEXT

  Demo database: $top/build/app/VALDRIM.FDB (server 127.0.0.1/$port)
  Type this folder into the window's box, then press "Importar Dados":

      $top/build/demo-loja

TEXT
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here: starting the window on a virtual one (xvfb-run)." >&2
  launcher=(xvfb-run -a)
else
  launcher=()
fi
VALDRIM_SERVIDOR="127.0.0.1/$port" ISC_PASSWORD="$(cat "$root/sysdba.password")" \
  "${launcher[@]}" build/app/ImportacaoTarvo
