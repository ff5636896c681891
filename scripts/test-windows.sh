#!/usr/bin/env bash
# Cross-builds the core, the console program and the Win32 window for 64-bit Windows with
# MinGW-w64 and runs their tests under Wine, the database tests (client layer, run, console)
# against a real Firebird 3 server on loopback: each test program runs under fbserver-host,
# which starts the server, with the test bridge fbclient.dll (tests/support/wine-bridge) that
# hands its calls to the host's client. The window's tests need an X display: without one, the
# whole run gets a virtual one (Xvfb), so that every program of Wine's session sees the same
# display. The tests that need Qt stay in the native suite.
# Installs its own packages; build folder build-windows, Wine's prefix in build-windows/wine.
set -euo pipefail
cd "$(dirname "$0")/.."
PACKAGES=(cmake g++ g++-mingw-w64-x86-64-posix wine64 wine64-tools tmux xvfb xauth imagemagick locales googletest libgtest-dev firebird-dev
  libfbclient2 firebird3.0-server firebird3.0-utils libcli11-dev nlohmann-json3-dev)
scripts/apt-install.sh "${PACKAGES[@]}"

# Other work shares the machine: eight jobs at most.
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

build=build-windows
cmake --preset windows
cmake --build --preset windows -j"$jobs"
# The programs as a store gets them build in Release too, warnings as errors.
cmake --preset windows-release
cmake --build --preset windows-release -j"$jobs"

# Debian keeps Wine's programs out of PATH. Its first start makes the prefix, which takes half
# a minute or more: done once here, before the tests' clocks run. No display is needed.
wine=/usr/lib/wine/wine64
export WINEPREFIX=$PWD/$build/wine WINEDEBUG=-all
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 600 "$wine" wineboot --init
  /usr/lib/wine/wineserver -w
fi

if [ -n "${DISPLAY:-}" ]; then
  ctest --preset windows -j"$jobs"
else
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" ctest --preset windows -j"$jobs"
fi
