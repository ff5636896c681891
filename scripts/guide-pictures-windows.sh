#!/usr/bin/env bash
# Copies the guide's pictures of the Windows window (docs/imagens/windows-*.png) from the ones
# the Windows suite takes of the real ImportacaoTarvo.exe under Wine, against the test server
# (tests/win32-window/ImportAgainstServerTest.cpp, into build-windows/guia-windows): the empty window,
# the gauge halfway through the products, the success box with its details open, and the error
# box of a folder that does not exist. Without them (or with --again) it runs those tests first,
# on a virtual display when there is none; build-windows must be built (scripts/test-windows.sh).
#
#   scripts/guide-pictures-windows.sh [--again]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-windows
pictures=$build/guia-windows
names=(windows-janela-vazia windows-janela-importando windows-caixa-sucesso windows-caixa-erro)

missing=0
for name in "${names[@]}"; do
  [ -f "$pictures/$name.png" ] || missing=1
done
if [ "$missing" -eq 1 ] || [ "${1:-}" = --again ]; then
  rm -rf "$pictures"
  export WINEPREFIX=$PWD/$build/wine WINEDEBUG=-all
  tests=(-R '^win\.unmanagedWindows$|^win\.server\.ImportAgainstServerTest\.(TheWindowImports|AFolderThat|TheGuidesSuccessPicture)')
  if [ -n "${DISPLAY:-}" ]; then
    ctest --preset windows "${tests[@]}"
  else
    xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" ctest --preset windows "${tests[@]}"
  fi
fi
mkdir -p docs/imagens
for name in "${names[@]}"; do
  [ -f "$pictures/$name.png" ] || { echo "guide-pictures-windows: no $pictures/$name.png" >&2; exit 1; }
  cp "$pictures/$name.png" "docs/imagens/$name.png"
done
ls -l docs/imagens/windows-*.png
