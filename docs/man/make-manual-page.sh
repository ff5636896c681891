#!/usr/bin/env bash
# Makes a program's manual page, in Portuguese, from its own --help and --version, so the
# page never says other than the program: help2man, then the headings help2man writes in
# English (this machine may have no Portuguese locale for it) put in Portuguese.
#
#   docs/man/make-manual-page.sh PROGRAM "one-line description" INCLUDE.h2m OUTPUT.1
set -euo pipefail
program=$1 name=$2 include=$3 output=$4
help2man --no-info --section=1 --manual="Comandos do usuário" --name="$name" --include="$include" \
  --output="$output.tmp" "$program"
sed -e 's/^\.SH NAME$/.SH NOME/' -e 's/^\.SH SYNOPSIS$/.SH SINOPSE/' -e 's/^\.SH DESCRIPTION$/.SH DESCRIÇÃO/' \
    -e 's/^\.SH "SEE ALSO"$/.SH "VEJA TAMBÉM"/' "$output.tmp" > "$output"
rm -f "$output.tmp"
