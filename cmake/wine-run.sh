#!/bin/sh
# Runs a Windows program under Wine for CTest (the cross build's CMAKE_CROSSCOMPILING_EMULATOR):
#
#   wine-run.sh WINE PREFIX program.exe [arguments...]
#
# PREFIX is used unless WINEPREFIX is set; WINEDEBUG defaults to no debugging output, which
# would otherwise mix with the tests' own.
set -eu
wine=$1
prefix=$2
shift 2
wineserver=$(dirname "$wine")/wineserver
export WINEPREFIX="${WINEPREFIX:-$prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
mkdir -p "$(dirname "$WINEPREFIX")"
# Under a lock, so that tests started side by side do not each begin the same work:
# - a prefix that does not exist yet is made (that takes half a minute or more);
# - Wine's server and the services it starts are started apart from the test, on /dev/null.
#   A server or service started by the test's own process would keep the test's output open
#   until it ends, and CTest waits for that. The server stays a minute after its last program,
#   so the tests that follow find it up.
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
    "$wineserver" -w 9>&-
  fi
  if "$wineserver" -p60 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
exec "$wine" "$@"
