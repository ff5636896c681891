#!/usr/bin/env bash
# Opens the import window on a virtual X display and saves a picture of that screen, to check
# the window's look without a desktop. Nothing is imported: the button is never pressed.
#
#   scripts/screenshot-window.sh [program] [picture.png]
#
# program defaults to build/app/ImportacaoTarvo, the picture to build/window.png.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/app/ImportacaoTarvo}
picture=${2:-build/window.png}
display=:99

if [[ ! -x $program ]]; then
  echo "no program at $program: build it first (cmake --build build --target ImportacaoTarvo)" >&2
  exit 1
fi
if ! command -v Xvfb >/dev/null || ! command -v import >/dev/null; then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get install -y --no-install-recommends xvfb imagemagick
fi

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp &
xvfb_pid=$!
program_pid=""
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X${display#:} ]] && break
  sleep 0.1
done

DISPLAY=$display QT_QPA_PLATFORM=xcb "$program" &
program_pid=$!
sleep "${SCREENSHOT_DELAY:-2}"
if ! kill -0 "$program_pid" 2>/dev/null; then
  echo "the program ended before the picture was taken" >&2
  exit 1
fi
mkdir -p "$(dirname "$picture")"
DISPLAY=$display import -window root "$picture"
echo "saved $picture"
