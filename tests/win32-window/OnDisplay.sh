#!/bin/sh
# Runs a Windows program that opens windows under Wine, on an X display:
#
#   OnDisplay.sh [host program...] wine-run.sh WINE PREFIX program.exe [arguments...]
#
# (the cross build's emulator and the program; a host program before them, such as
# fbserver-host, runs them in its turn and gets the same display and its authority, so that
# what it does on the test's behalf, a picture of the screen, reaches that display). With the
# session's display (DISPLAY set, as scripts/test-windows.sh sets it for the whole suite) it
# runs as every test does. Without one, it gets a virtual display of its own (Xvfb, through
# xvfb-run, which makes its authority file); then Wine's session is stopped before and after:
# the first program of a session decides the display of Wine's desktop, and a session begun by
# a test without a display would never show the windows. The test runs alone (RUN_SERIAL), so
# no other test's program is in that session.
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
# Wine and its prefix: the two words after the runner.
wine=""
prefix=""
next=""
for word in "$@"; do
  case $next in
    wine) wine=$word; next=prefix; continue ;;
    prefix) prefix=$word; break ;;
  esac
  case $word in
    */wine-run.sh) next=wine ;;
  esac
done
if [ -z "$prefix" ]; then
  echo "OnDisplay.sh: no wine-run.sh WINE PREFIX in: $*" >&2
  exit 2
fi
wineserver=$(dirname "$wine")/wineserver
export WINEPREFIX="${WINEPREFIX:-$prefix}"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
status=0
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$@" || status=$?
"$wineserver" -k 2>/dev/null || true
exit $status
