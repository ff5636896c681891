#!/bin/sh
# Runs the dBase fuzzer in one process at the lowest priority, so it can share the machine.
#
#   tests/fuzz/run.sh [seconds]     default 1800
#
# New inputs go to <build>/corpus-work (the seed tables in tests/fuzz/corpus are only read);
# a crashing, hanging or leaking input is saved as <build>/artifacts/crash-*, timeout-*,
# leak-* or oom-*. Replay one with: <build>/dbf_fuzzer <file>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${1:-1800}

[ -x "$build/dbf_fuzzer" ] || "$here/build.sh"
mkdir -p "$build/corpus-work" "$build/artifacts"
exec nice -n 19 "$build/dbf_fuzzer" \
  -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" \
  "$build/corpus-work" "$here/corpus"
