#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite (each test program starts
# its own Firebird server on loopback): first in a normal build, then in a build of its own
# under AddressSanitizer and UndefinedBehaviorSanitizer; then the Windows build of the core and
# the console program, under Wine (scripts/test-windows.sh); last the packages of both builds,
# installed and run (scripts/test-packages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

# The same suite under the sanitizers; the benchmarks are left out of this build.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_SANITIZE=ON -DTARVO_BUILD_BENCH=OFF
cmake --build build-sanitize -j"$jobs"
# Leak detection stays off: LeakSanitizer's end-of-process check crashes its own tracer
# ("Tracer caught signal 11") while the Firebird client's threads are ending, after a test has
# passed (seen on both tries of one run test). Bad accesses and undefined behaviour still fail
# the run.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout 900

# The core and the console program again, cross-built for Windows and tested under Wine.
scripts/test-windows.sh

# The .deb installed on this machine and its programs run; the .zip unpacked and run under Wine.
scripts/test-packages.sh
