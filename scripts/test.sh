#!/usr/bin/env bash
# Installs what is needed, checks the sources' format, builds, and runs the whole test suite
# (each test program starts its own Firebird server on loopback): first in a normal build, then in a build of its own
# under AddressSanitizer and UndefinedBehaviorSanitizer; then the Windows build of the core and
# the console program, under Wine (scripts/test-windows.sh); last the packages of both builds,
# installed and run (scripts/test-packages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
jobs=$(nproc)

# The presets of CMakePresets.json: build/ with warnings as errors, then build-sanitize/.
cmake --preset ci
cmake --build --preset ci -j"$jobs"
ctest --preset ci -j"$jobs"

# The same suite under the sanitizers (the benchmarks are left out of this build), leaks
# checked (the test programs that connect have LeakSanitizer leave thread-local storage
# unscanned: tests/CMakeLists.txt says why).
cmake --preset sanitize
cmake --build --preset sanitize -j"$jobs"
ctest --preset sanitize -j"$jobs"

# The core and the console program again, cross-built for Windows and tested under Wine.
scripts/test-windows.sh

# The .deb installed on this machine and its programs run; the .zip unpacked and run under Wine.
scripts/test-packages.sh
