#!/bin/sh
# Runs a Windows program that opens windows under Wine, on an X display:
#
#   OnDisplay.sh wine-run.sh WINE PREFIX program.exe [arguments...]
#
# (the cross build's emulator and the program). With the session's display (DISPLAY set, as
# scripts/test-windows.sh sets it for the whole suite) it runs as every test does. Without one,
# it gets a virtual display of its own (Xvfb, through xvfb-run); then Wine's session is stopped
# before and after: the first program of a session decides the display of Wine's desktop, and a
# session begun by a test without a display would never show the windows. The test runs alone
# (RUN_SERIAL), so no other test's program is in that session.
set -eu
if [ -n "${DISPLAY:-}" ]; then
  # The first window of Wine's session starts its desktop process (explorer.exe), which stays
  # for the session and keeps the output the program had: here a file, not the pipe the test
  # runner waits on to end.
  log=$(mktemp)
  status=0
  "$@" >"$log" 2>&1 </dev/null || status=$?
  cat "$log"
  rm -f "$log"
  exit $status
fi
if ! command -v xvfb-run >/dev/null; then
  echo "no display and no xvfb-run (package xvfb)" >&2
  exit 1
fi
wineserver=$(dirname "$2")/wineserver
export WINEPREFIX="${WINEPREFIX:-$3}"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
status=0
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$@" || status=$?
"$wineserver" -k 2>/dev/null || true
exit $status
