#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite (each test program starts
# its own Firebird server on loopback).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
