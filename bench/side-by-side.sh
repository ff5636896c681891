#!/usr/bin/env bash
# Two builds of the program side by side in one run: each round runs the benchmark of the first
# build, then of the second (the order turned round every other round), over the same store,
# forced writes on, through the delay proxy at each round trip given; prints both reports.
#
#   bench/side-by-side.sh OLD_BUILD NEW_BUILD STORE [ROUNDS] [-- BENCH_OPTIONS...]
#
# e.g. the code of an earlier commit, built in a worktree of its own, against this one:
#   git worktree add --detach /tmp/old d8ea5eb && cmake -S /tmp/old -B /tmp/old/build && \
#     cmake --build /tmp/old/build --target bench_importacao
#   bench/side-by-side.sh /tmp/old/build build /tmp/bench/loja100k 1 -- --view console --delays 10,0
# Options after "--" go to both (each build keeps its own default block size unless --lote is given).
set -euo pipefail
old=${1:?old build folder}
new=${2:?new build folder}
store=${3:?store folder}
rounds=${4:-1}
shift 3
[ $# -gt 0 ] && [ "$1" != "--" ] && shift
[ $# -gt 0 ] && [ "$1" = "--" ] && shift
options=("$@")
run() {
  local build=$1
  echo "==== $build ===="
  "$build/bench/bench_importacao" --store "$store" --access tcp --forced-writes on --no-floor "${options[@]}" 2>&1 |
    grep -v QStandardPaths
}
for ((round = 1; round <= rounds; ++round)); do
  echo "######## round $round"
  if ((round % 2)); then
    run "$old"
    run "$new"
  else
    run "$new"
    run "$old"
  fi
done
