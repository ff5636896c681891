#!/usr/bin/env bash
# The packages, made and tried as a technician would use them: the .deb of the native build is
# installed on this machine and its programs run from /usr/bin (--version, the manual page, the
# console import of the demo store through direct local access); the .zip of the Windows build
# is unpacked and its program run under Wine (--help, and the message of a machine without the
# Firebird client). Needs the builds of scripts/test.sh (build, build-windows) done first.
#
#   scripts/test-packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
scripts/apt-install.sh dpkg-dev help2man man-db unzip

fail() { echo "test-packages: $*" >&2; exit 1; }

# --- The Debian package -------------------------------------------------------------------
rm -f build/importacao-tarvo_*.deb
(cd build && cpack -G DEB)
deb=$(ls build/importacao-tarvo_*.deb)
listing=$(dpkg-deb -c "$deb")
grep -q '/usr/share/man/man1/importacao-tarvo.1$' <<< "$listing" || fail "no manual page in $deb"
grep -q '/usr/share/man/man1/ImportacaoTarvo.1$' <<< "$listing" || fail "no manual page of the window in $deb"
grep -q '/usr/share/doc/importacao-tarvo/GUIA.md$' <<< "$listing" || fail "no guide in $deb"
# The page keeps its accents (help2man in a C locale would have turned them into "??").
page=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/importacao-tarvo.1)
grep -q 'Página de código' <<< "$page" || fail "the manual page lost its accents"
export DEBIAN_FRONTEND=noninteractive
# --reinstall: a second run on the same machine installs this build, not the one before it.
$SUDO apt-get install -y -qq --reinstall --no-install-recommends "$top/$deb"

grep -q '^importacao-tarvo [0-9]' <<< "$(/usr/bin/importacao-tarvo --version)" || fail "importacao-tarvo --version"
grep -q '^ImportacaoTarvo [0-9]' <<< "$(/usr/bin/ImportacaoTarvo --version)" || fail "ImportacaoTarvo --version"
# A minimal Debian image may leave manual pages out of every package it installs (dpkg's
# path-exclude); then the page is checked in the package itself.
if [ -f /usr/share/man/man1/importacao-tarvo.1 ]; then
  grep -q 'copia-de-seguranca' <<< "$(LANG=C.UTF-8 man -P cat importacao-tarvo 2>/dev/null)" || fail "man importacao-tarvo"
  grep -q 'PASTA' <<< "$(LANG=C.UTF-8 man -P cat ImportacaoTarvo 2>/dev/null)" || fail "man ImportacaoTarvo"
else
  echo "test-packages: this system leaves manual pages out of installed packages; checked in the package"
fi

# The demo store, imported by the installed console program into a demo database through the
# embedded engine (as scripts/demo.sh does with the built one), with the backup first.
work=$top/build/package-demo
rm -rf "$work"
mkdir -p "$work"/firebird/{intl,lock,tmp}
CONF=/etc/firebird/3.0
LIB=$(dirname "$(readlink -f /usr/lib/*/firebird/3.0/firebird.msg)")
cp "$CONF/firebird.conf" "$CONF/plugins.conf" "$CONF/fbintl.conf" "$LIB/firebird.msg" "$work/firebird/"
cp "$CONF/fbintl.conf" "$LIB/intl/libfbintl.so" "$work/firebird/intl/"
database=$work/VALDRIM.FDB
{
  printf "CREATE DATABASE '%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET ISO8859_1;\n" "$database"
  cat tests/schema.sql
} > "$work/create.sql"
(
  export FIREBIRD="$work/firebird" FIREBIRD_LOCK="$work/firebird/lock" FIREBIRD_MSG="$work/firebird" \
         FIREBIRD_TMP="$work/firebird/tmp" VALDRIM_SERVIDOR="" ISC_USER=SYSDBA ISC_PASSWORD=demo
  isql-fb -q -b -i "$work/create.sql"
  build/bench/gera_loja --demo "$work/loja" > /dev/null
  status=0
  /usr/bin/importacao-tarvo --banco "$database" --copia-de-seguranca "$work/antes.fbk" --resumo "$work/resumo.json" \
    "$work/loja" > "$work/saida.txt" 2>&1 || status=$?
  cat "$work/saida.txt"
  [ "$status" -eq 0 ] || fail "the installed importacao-tarvo ended with status $status"
  grep -q 'Importação realizada com sucesso!!!' "$work/saida.txt" || fail "no success message"
  grep -q '"result": "success"' "$work/resumo.json" || fail "the report does not say success"
  [ -s "$work/antes.fbk" ] || fail "no backup"
  clientes=$(echo 'SET HEADING OFF; SELECT COUNT(*) FROM CLIENTES;' | isql-fb -q "$database" | tr -d ' \n')
  [ "$clientes" -gt 0 ] || fail "no clients in the demo database"
  echo "test-packages: the installed program imported the demo store ($clientes clients)"
)

# --- The Windows .zip ----------------------------------------------------------------------
rm -f build-windows/importacao-tarvo-*.zip
(cd build-windows && cpack -G ZIP)
zip=$(ls build-windows/importacao-tarvo-*-windows-x64.zip)
unpacked=$top/build-windows/package-zip
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked"
folder=$(ls -d "$unpacked"/importacao-tarvo-*)
for f in importacao-tarvo.exe LEIA-ME.txt GUIA.md; do
  [ -f "$folder/$f" ] || fail "$f is not in $zip"
done
export WINEPREFIX=$top/build-windows/wine WINEDEBUG=-all
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
wine=/usr/lib/wine/wine64
"$wine" "$folder/importacao-tarvo.exe" --help > "$unpacked/help.txt" 2>&1 || fail "importacao-tarvo.exe --help"
grep -q 'copia-de-seguranca' "$unpacked/help.txt" || fail "--help of the .exe"
status=0
ISC_PASSWORD=segredo "$wine" "$folder/importacao-tarvo.exe" 'C:\Tarvo\DADOS' > "$unpacked/noclient.txt" 2>&1 || status=$?
cat "$unpacked/noclient.txt"
[ "$status" -eq 2 ] || fail "without a Firebird client the .exe ended with status $status, not 2"
grep -q 'Firebird/Interbase Client DLL is not installed' "$unpacked/noclient.txt" || fail "no client-missing message"
echo "test-packages: $deb installed and ran; $zip unpacked and ran under Wine"
