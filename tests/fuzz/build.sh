#!/bin/sh
# Builds the dBase fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in its own build folder, apart from the program's gcc build.
#
#   tests/fuzz/build.sh            builds <repo>/build-fuzz/dbf_fuzzer
#   tests/fuzz/build.sh --corpus   also rewrites the seed tables in tests/fuzz/corpus
#
# BUILD_DIR overrides the build folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}

CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j2

if [ "${1:-}" = "--corpus" ]; then
  # The fixture writer is built with the system compiler, as the test suite builds it.
  ${CORPUS_CXX:-g++} -std=c++20 -O1 -I "$root/tests" "$here/MakeCorpus.cpp" \
    "$root/tests/support/dbf/DbfWriter.cpp" -o "$build/make_corpus"
  rm -f "$here"/corpus/*.dbf
  "$build/make_corpus" "$here/corpus"
fi
