#!/usr/bin/env bash
# Takes the pictures of the technician's guide (docs/imagens/) from the real import window on a
# virtual X display: the empty window, the gauge halfway through the products, the success box
# with its details open, and the error box of a folder that does not exist. The window imports
# the demo store into a demo database through the embedded engine (as scripts/demo.sh does), so
# no server and no person are needed; run it again whenever the window changes.
#
#   scripts/guide-pictures.sh [build-folder]     # default: build
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${1:-build}
scripts/apt-install.sh xvfb xauth fonts-dejavu-core
cmake --build "$build" -j"$(nproc)" --target guide_pictures gera_loja

work=$top/$build/guide-pictures
rm -rf "$work"
mkdir -p "$work"/firebird/{intl,lock,tmp} "$work/dados-do-usuario"
CONF=/etc/firebird/3.0
LIB=$(dirname "$(readlink -f /usr/lib/*/firebird/3.0/firebird.msg)")
cp "$CONF/firebird.conf" "$CONF/plugins.conf" "$CONF/fbintl.conf" "$LIB/firebird.msg" "$work/firebird/"
cp "$CONF/fbintl.conf" "$LIB/intl/libfbintl.so" "$work/firebird/intl/"
export FIREBIRD="$work/firebird" FIREBIRD_LOCK="$work/firebird/lock" FIREBIRD_MSG="$work/firebird" \
       FIREBIRD_TMP="$work/firebird/tmp" VALDRIM_SERVIDOR="" ISC_USER=SYSDBA ISC_PASSWORD=demo
# A Brazilian system's decimal comma ("0,1 s"), from a locale made for this run.
mkdir -p "$work/locale"
localedef -i pt_BR -f UTF-8 "$work/locale/pt_BR.UTF-8" 2> /dev/null || true
export LOCPATH="$work/locale" LC_NUMERIC=pt_BR.UTF-8

program=$top/$build/docs/guide_pictures
database=$(dirname "$program")/VALDRIM.FDB
rm -f "$database"
{
  printf "CREATE DATABASE '%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET ISO8859_1;\n" "$database"
  cat tests/schema.sql
} > "$work/create.sql"
isql-fb -q -b -i "$work/create.sql"
# The pictures show a store's folders, not this build's: the store in /srv/tarvo/DADOS and the
# technician's home in /home/tecnico, bound there in a mount namespace of this run alone (root
# can make one); elsewhere they show the folders of this run.
mkdir -p "$work/srv/tarvo" "$work/home/tecnico/.local/share"
"$build/bench/gera_loja" --demo "$work/srv/tarvo/DADOS" > /dev/null

display=:97
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
mkdir -p docs/imagens
if unshare --mount true 2> /dev/null; then
  DISPLAY=$display QT_QPA_PLATFORM=xcb unshare --mount sh -c '
    mount --make-rprivate / && mount --bind "$1/srv" /srv && mount --bind "$1/home" /home &&
    XDG_DATA_HOME=/home/tecnico/.local/share timeout 120 "$2" "$3" /srv/tarvo/DADOS' sh "$work" "$program" "$top/docs/imagens"
else
  XDG_DATA_HOME="$work/home/tecnico/.local/share" DISPLAY=$display QT_QPA_PLATFORM=xcb timeout 120 \
    "$program" "$top/docs/imagens" "$work/srv/tarvo/DADOS"
fi
ls -l docs/imagens
