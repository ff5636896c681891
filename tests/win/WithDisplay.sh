#!/bin/sh
# Runs a program that opens windows: on the session's display when there is one, else on a
# virtual X display of its own (Xvfb, through xvfb-run).
#
#   WithDisplay.sh program [arguments...]
set -eu
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
if ! command -v xvfb-run >/dev/null; then
  echo "no display and no xvfb-run (package xvfb)" >&2
  exit 1
fi
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$@"
