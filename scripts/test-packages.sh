#!/usr/bin/env bash
# The packages, made and tried as a technician would use them: the .deb of the native build is
# installed on this machine and its programs run from /usr/bin (--version, the manual page, the
# console import of the demo store through direct local access); the .zip of the Windows build
# is unpacked and its programs run under Wine (--help as on Linux, --version, and the message
# of a machine without the Firebird client); the Windows installer is run silently under Wine
# into a store's folder, its programs run from there, and its uninstaller leaves the folder as
# it was (the Windows suite drives the same installer page by page: tests/kit). Needs the builds
# of scripts/test.sh (build, build-windows) done first.
#
#   scripts/test-packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
scripts/apt-install.sh dpkg-dev help2man man-db unzip pandoc lintian nsis

fail() { echo "test-packages: $*" >&2; exit 1; }

# --- The Debian package -------------------------------------------------------------------
rm -f build/importacao-tarvo_*.deb
(cd build && cpack -G DEB)
deb=$(ls build/importacao-tarvo_*.deb)
listing=$(dpkg-deb -c "$deb")
grep -q '/usr/share/man/man1/importacao-tarvo.1.gz$' <<< "$listing" || fail "no manual page in $deb"
grep -q '/usr/share/man/man1/ImportacaoTarvo.1.gz$' <<< "$listing" || fail "no manual page of the window in $deb"
for f in GUIA.md GUIA.html copyright changelog.gz; do
  grep -q "/usr/share/doc/importacao-tarvo/$f\$" <<< "$listing" || fail "no $f in $deb"
done
# No menu entry: the window needs the store's database named (--banco, VALDRIM_BANCO), which a
# menu cannot give it.
! grep -q '\.desktop$' <<< "$listing" || fail "a menu entry in $deb"
# The guide's HTML holds its pictures, every one the Markdown shows.
html=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/importacao-tarvo/GUIA.html)
pictures=$(grep -c '](imagens/' docs/GUIA.md)
[ "$(grep -o 'src="data:image/png;base64,' <<< "$html" | wc -l)" -eq "$pictures" ] ||
  fail "GUIA.html does not hold the guide's $pictures pictures"
# The page keeps its accents (help2man in a C locale would have turned them into "??"), has its
# synopsis, a Portuguese date, and examples that name the database.
page=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/importacao-tarvo.1.gz | gzip -dc)
grep -q 'Página de código' <<< "$page" || fail "the manual page lost its accents"
grep -q '^\.SH SINOPSE' <<< "$page" || fail "the manual page has no SINOPSE"
grep -Eq '^\.TH .*"(janeiro|fevereiro|março|abril|maio|junho|julho|agosto|setembro|outubro|novembro|dezembro) de [0-9]{4}"' <<< "$page" ||
  fail "the manual page's date is not in Portuguese"
window_page=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/ImportacaoTarvo.1.gz | gzip -dc)
grep -q 'ImportacaoTarvo \\-\\-banco' <<< "$window_page" || fail "the window's page has no example with --banco"
# What the package brings: the embedded engine and gbak recommended.
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in firebird3.0-server-core firebird3.0-utils; do
  grep -q "$p" <<< "$recommends" || fail "$deb does not recommend $p"
done
# lintian: nothing above its informational notes (those left are the hardening flags, the
# binaries' .comment section and Portuguese words it takes for misspelt English).
tags=$(lintian --fail-on none --suppress-tags-from-file /dev/null "$deb" 2>/dev/null | grep -E '^[EW]:' || true)
[ -z "$tags" ] || fail "lintian: $tags"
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

# --- The Windows .zip and installer ---------------------------------------------------------
rm -f build-windows/importacao-tarvo-*.zip build-windows/importacao-tarvo-*.exe
(cd build-windows && cpack -G "ZIP;NSIS")
zip=$(ls build-windows/importacao-tarvo-*-windows-x64.zip)
installer=$(ls build-windows/importacao-tarvo-*-windows-x64.exe)
unpacked=$top/build-windows/package-zip
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked"
folder=$(ls -d "$unpacked"/importacao-tarvo-*)
# The kit's files: both programs, the read-me, the guide with the Windows window's pictures.
kit=(ImportacaoTarvo.exe importacao-tarvo.exe LEIA-ME.txt GUIA.md GUIA.html
  imagens/windows-janela-vazia.png imagens/windows-janela-importando.png imagens/windows-caixa-sucesso.png
  imagens/windows-caixa-erro.png)
for f in "${kit[@]}"; do
  [ -f "$folder/$f" ] || fail "$f is not in $zip"
done
# The read-me as Notepad reads it: a byte-order mark, and CR LF ending every line.
[ "$(head -c 3 "$folder/LEIA-ME.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "LEIA-ME.txt has no byte-order mark"
[ "$(grep -c $'\r$' "$folder/LEIA-ME.txt")" -eq "$(wc -l < "$folder/LEIA-ME.txt")" ] || fail "LEIA-ME.txt lines do not end in CR LF"
export WINEPREFIX=$top/build-windows/wine WINEDEBUG=-all
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
wine=/usr/lib/wine/wine64
"$wine" "$folder/importacao-tarvo.exe" --help > "$unpacked/help.txt" 2>&1 || fail "importacao-tarvo.exe --help"
grep -q 'copia-de-seguranca' "$unpacked/help.txt" || fail "--help of the .exe"
# On Windows the help speaks of its console, not of POSIX signals.
grep -q 'Ctrl-Break' "$unpacked/help.txt" || fail "--help of the .exe does not name Ctrl-Break"
! grep -Eq 'SIGTERM|SIGHUP|nohup|/dev/stdout' "$unpacked/help.txt" || fail "--help of the .exe speaks of POSIX signals"
# The same help as on Linux (where the manual page comes from), but for the lines about the
# system's own signals and devices.
tr -d '\r' < "$unpacked/help.txt" > "$unpacked/help-windows.txt"
build/console/importacao-tarvo --help > "$unpacked/help-linux.txt"
differing=$(diff "$unpacked/help-linux.txt" "$unpacked/help-windows.txt" | grep '^[<>]' |
  grep -Ev 'SIGTERM|Ctrl-Break|nohup|/dev/stdout|\(CON\)|^> +confirmado\)\.$' || true)
[ -z "$differing" ] || fail "the console's help differs from the Linux one in: $differing"
"$wine" "$folder/ImportacaoTarvo.exe" --help | tr -d '\r' > "$unpacked/window-help.txt" || fail "ImportacaoTarvo.exe --help"
if [ -x build/app/ImportacaoTarvo ]; then
  diff <(QT_QPA_PLATFORM=offscreen build/app/ImportacaoTarvo --help) "$unpacked/window-help.txt" ||
    fail "the window's help differs from the Linux one"
fi
grep -q "^ImportacaoTarvo [0-9]" <<< "$("$wine" "$folder/ImportacaoTarvo.exe" --version)" || fail "ImportacaoTarvo.exe --version"
status=0
ISC_PASSWORD=segredo "$wine" "$folder/importacao-tarvo.exe" 'C:\Tarvo\DADOS' > "$unpacked/noclient.txt" 2>&1 || status=$?
cat "$unpacked/noclient.txt"
[ "$status" -eq 2 ] || fail "without a Firebird client the .exe ended with status $status, not 2"
grep -q 'Firebird/Interbase Client DLL is not installed' "$unpacked/noclient.txt" || fail "no client-missing message"

# The installer, silent, into a store's folder (with accents) that already holds its
# VALDRIM.FDB and a file of its own; then its uninstaller, silent: the folder is left as it was.
store="$WINEPREFIX/drive_c/Loja São José/Valdrim"
store_on_c='C:\Loja São José\Valdrim'
rm -rf "$(dirname "$store")"
mkdir -p "$store"
echo "o banco da loja" > "$store/VALDRIM.FDB"
echo "da loja" > "$store/notas.txt"
before=$(cd "$store" && find . | sort)
# /D= takes the rest of the command line, blanks and all, unquoted: given as cmd gives it.
installer_on_z="Z:$(realpath "$installer" | tr / '\\')"
"$wine" cmd /c "$installer_on_z /S /D=$store_on_c" || fail "the installer ended with status $?"
/usr/lib/wine/wineserver -w
for f in "${kit[@]}" Desinstalar.exe; do
  [ -f "$store/$f" ] || fail "the installer did not put $f in $store"
done
[ "$(cat "$store/VALDRIM.FDB")" = "o banco da loja" ] || fail "the installer changed VALDRIM.FDB"
shortcut=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/ImportacaoTarvo.lnk' | head -1)
[ -n "$shortcut" ] || fail "no Start-menu shortcut ImportacaoTarvo"
tr -d '\0' < "$shortcut" | grep -aq 'ImportacaoTarvo.exe' || fail "the shortcut does not open ImportacaoTarvo.exe"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ImportacaoTarvo'
"$wine" reg query "$uninstall_key" /v UninstallString /reg:64 2>/dev/null | grep -q 'Desinstalar.exe' ||
  fail "no uninstaller registered"
grep -q "^importacao-tarvo [0-9]" <<< "$("$wine" "$store_on_c\\importacao-tarvo.exe" --version)" ||
  fail "the installed importacao-tarvo.exe --version"
# The uninstaller copies itself elsewhere and runs from there: Wine's end of all its programs
# is its end.
"$wine" "$store_on_c\\Desinstalar.exe" /S || fail "the uninstaller ended with status $?"
/usr/lib/wine/wineserver -w
after=$(cd "$store" && find . | sort)
[ "$after" = "$before" ] || fail "after the uninstaller $store holds: $after"
[ "$(cat "$store/VALDRIM.FDB")" = "o banco da loja" ] || fail "the uninstaller changed VALDRIM.FDB"
[ ! -e "$shortcut" ] || fail "the uninstaller left the shortcut"
! "$wine" reg query "$uninstall_key" /reg:64 > /dev/null 2>&1 || fail "the uninstaller left its registry key"
rm -rf "$(dirname "$store")"
echo "test-packages: $deb installed and ran; $zip unpacked and ran under Wine; $installer installed," \
  "ran and uninstalled under Wine"
for f in "$zip" "$installer"; do echo "test-packages: $f: $(stat -c %s "$f") bytes"; done
