#!/usr/bin/env bash
# Makes a program's manual page, in Portuguese, from its own --help and --version, so the
# page never says other than the program: help2man, then the headings help2man writes in
# English (this machine may have no Portuguese locale for it) put in Portuguese. help2man's
# own locale is C.UTF-8: in its default C locale it turns every accented letter into "??".
#
#   docs/man/make-manual-page.sh PROGRAM "one-line description" INCLUDE.h2m OUTPUT.1
set -euo pipefail
program=$1 name=$2 include=$3 output=$4
# help2man reads its own arguments as Latin-1: the manual's name, accented, is put in after it.
help2man --locale=C.UTF-8 --no-info --section=1 --manual="@MANUAL@" --name="$name" --include="$include" \
  --output="$output.tmp" "$program"
# The first line tells man-db the page is UTF-8.
{ echo '.\" -*- coding: UTF-8 -*-'; cat "$output.tmp"; } |
sed -e 's/"@MANUAL@"/"Comandos do usuário"/' -e 's/^\.SH NAME$/.SH NOME/' -e 's/^\.SH SYNOPSIS$/.SH SINOPSE/' -e 's/^\.SH DESCRIPTION$/.SH DESCRIÇÃO/' \
    -e 's/^\.SH "SEE ALSO"$/.SH "VEJA TAMBÉM"/' > "$output"
rm -f "$output.tmp"
