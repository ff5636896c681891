#!/usr/bin/env bash
# The console program on a console: tmux gives the emulator a terminal, which Wine makes the
# program's console. Its help shows the accented letters as such (UTF-8 on the console), and
# the password typed at the prompt is not shown, while the run goes on to the connection,
# which fails without a client library: status 2.
#
#   OnAConsole.sh TMUX PROGRAM EMULATOR...
set -euo pipefail
tmux=$1
program=$2
shift 2
emulator=("$@")
# A tmux server of its own for each start: the server of a session just killed may still be
# going away, and a new session asked of it then fails ("server exited unexpectedly").
round=0
socket=tarvo-console-$$-0
session=console
trap '"$tmux" -L "$socket" kill-server 2>/dev/null || true' EXIT
unset ISC_PASSWORD VALDRIM_SERVIDOR

screen() { "$tmux" -L "$socket" capture-pane -p -t "$session" -S -100; }
# Waits up to a minute for the screen to show a pattern.
wait_for() {
  for _ in $(seq 1 300); do
    if screen | grep -q -- "$1"; then return 0; fi
    sleep 0.2
  done
  echo "the console never showed '$1'; it shows:" >&2
  screen >&2
  return 1
}
# Runs the program in a new window of 150 x 50 on a terminal, then prints its status.
start() {
  round=$((round + 1))
  socket=tarvo-console-$$-$round
  "$tmux" -L "$socket" -f /dev/null new-session -d -s "$session" -x 150 -y 50 \
    "$(printf '%q ' "${emulator[@]}" "$program" "$@"); echo STATUS=\$?; sleep 600"
}
stop() { "$tmux" -L "$socket" kill-session -t "$session"; }

failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1" >&2; failed=1; fi
}

start --help
wait_for "STATUS="
check "the help shows its accents" eval 'screen | grep -q "Uso: importacao-tarvo \[OPÇÕES\] PASTA"'
check "the help shows no letters of a wrong code page" eval '! screen | grep -q "Ã"'
check "the help ends with status 0" eval 'screen | grep -q "STATUS=0"'
check "the help speaks of the console's events, not of signals" \
  eval 'screen | grep -q "Ctrl-Break" && ! screen | grep -Eq "SIGTERM|SIGHUP|nohup|/dev/stdout"'
stop

# Alone on its console, as Explorer starts it on a double click: it says how to use it, in
# Portuguese, and waits for a key before the console closes with it.
start
wait_for "Pressione uma tecla para fechar esta janela."
check "alone on its console it says what it is" eval 'screen | grep -q "É um programa de linha de comando"'
check "it waits for a key" eval '! screen | grep -q "STATUS="'
"$tmux" -L "$socket" send-keys -t "$session" x
wait_for "STATUS="
check "after the key it ends with status 2" eval 'screen | grep -q "STATUS=2"'
stop

start 'C:\Orbisoft\Importações\DADOS'
wait_for "Senha do banco de dados"
"$tmux" -L "$socket" send-keys -t "$session" "segredo-typed" Enter
wait_for "STATUS="
check "the typed password is not shown" eval '! screen | grep -q "segredo-typed"'
check "the run reaches the connection, which fails for want of the client" \
  eval 'screen | grep -q "Firebird/Interbase Client DLL is not installed"'
check "the run ends with status 2" eval 'screen | grep -q "STATUS=2"'
stop
exit "$failed"
