#!/usr/bin/env bash
# The bash completion in a real interactive bash: a tmux pane runs bash
# with the completion sourced, keys are typed with send-keys, and the
# command line readline leaves (capture-pane) is compared with what the
# completion must have made of it.
#   tests/bash_completion_test.sh COMPLETION_FILE
# Exits 77 (skipped) without tmux.
set -euo pipefail
completion=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

work=$(mktemp -d /tmp/tncsplit-completion-XXXXXX)
socket="tncsplit-completion-$$"
trap 'tmux -L "$socket" kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
mkdir "$work/parts" "$work/my dir" "$work/pictures"
touch "$work/PROG.H" "$work/plan.svg" "$work/plain.H"

# bash without start files, readline without the machine's settings.
cat >"$work/.bashrc" <<EOF
PS1='\$ '
unset HISTFILE
bind 'set bell-style none'
source '$completion'
EOF
tmux -L "$socket" -f /dev/null new-session -d -s completion -x 200 -y 50 -c "$work" \
  "env -i PATH='$PATH' HOME='$work' TERM=screen INPUTRC=/dev/null bash --noprofile --rcfile '$work/.bashrc' -i"

pane() { tmux -L "$socket" capture-pane -p -t completion; }
# The last line of the pane that holds a prompt, up to the cursor: the
# pane's text has no trailing blanks, the cursor tells whether a blank
# follows.
command_line() {
  local line column
  line=$(pane | grep -E '^\$( |$)' | tail -n 1 || true)
  column=$(tmux -L "$socket" display-message -p -t completion '#{cursor_x}')
  while ((${#line} < column)); do line+=' '; done
  printf '%s' "$line"
}
# Waits until the prompt's line is WANT (or a second has gone), prints it.
wait_line() {
  local want=$1 line i
  for i in $(seq 50); do
    line=$(command_line)
    [ "$line" = "$want" ] && break
    sleep 0.02
  done
  printf '%s' "$line"
}
wait_line '$ ' >/dev/null
[ "$(command_line)" = '$ ' ] || { echo "bash showed no prompt:"; pane; exit 1; }

failures=0
# TYPED then Tab must leave the command line WANT (the prompt's $ left off).
complete_case() {
  local typed=$1 want=$2 line
  tmux -L "$socket" send-keys -t completion -l "$typed"
  tmux -L "$socket" send-keys -t completion Tab
  line=$(wait_line "\$ $want")
  if [ "$line" != "\$ $want" ]; then
    echo "FAIL: '$typed' + Tab gave '${line#\$ }', not '$want'"
    failures=$((failures + 1))
  fi
  tmux -L "$socket" send-keys -t completion C-u
  wait_line '$ ' >/dev/null
}
while IFS='|' read -r typed want; do
  complete_case "$typed" "$want"
done <<'EOF'
tncsplit --lin|tncsplit --lines=
tncsplit --dir|tncsplit --directory=
tncsplit --directory=pa|tncsplit --directory=parts/
tncsplit -C pa|tncsplit -C parts/
tncsplit -C my|tncsplit -C my\ dir/
tncsplit --directory=my|tncsplit --directory=my\ dir/
tncsplit -v|tncsplit -v 
tncsplit -n|tncsplit -n 
tncsplit --dry|tncsplit --dry-run 
tncsplit --verb|tncsplit --verbose 
tncsplit --saf|tncsplit --safe-cuts 
tncsplit --che|tncsplit --check 
tncsplit --he|tncsplit --help 
tncsplit --restart|tncsplit --restart-at=
tncsplit --restart-at |tncsplit --restart-at 
tncsplit --restart-at=|tncsplit --restart-at=
tncsplit -l |tncsplit -l 
tncsplit -l P|tncsplit -l P
tncsplit --restart-at PR|tncsplit --restart-at PR
tncsplit -C PR|tncsplit -C PR
tncsplit --lines=|tncsplit --lines=
tncsplit --pl|tncsplit --plot=
tncsplit --plot pl|tncsplit --plot plan.svg 
tncsplit --plot=pl|tncsplit --plot=plan.svg 
tncsplit --plot pic|tncsplit --plot pictures/
tncsplit --check -l 100 PR|tncsplit --check -l 100 PROG.H 
tncsplit -l 100 --plot plan.svg P|tncsplit -l 100 --plot plan.svg PROG.H 
tncsplit --ser|tncsplit --serve=
tncsplit --baud 96|tncsplit --baud 9600 
tncsplit --baud=115|tncsplit --baud=115200 
tncsplit --baud=11|tncsplit --baud=11
tncsplit --format 8O|tncsplit --format 8O
tncsplit --format 8O2|tncsplit --format 8O2 
tncsplit --format=7N|tncsplit --format=7N
tncsplit --format=7E1|tncsplit --format=7E1 
tncsplit --rts|tncsplit --rts-cts 
tncsplit --cr|tncsplit --crlf 
tncsplit --no|tncsplit --no-space 
EOF

# A serial port after --serve: the names under /dev that begin with tty.
if [ -e /dev/tty ]; then
  tmux -L "$socket" send-keys -t completion -l 'tncsplit --serve '
  tmux -L "$socket" send-keys -t completion Tab
  sleep 0.3
  line=$(command_line)
  [[ $line == '$ tncsplit --serve /dev/tty'* ]] ||
    { echo "FAIL: --serve + Tab gave '${line#\$ }'"; failures=$((failures + 1)); }
  tmux -L "$socket" send-keys -t completion C-u
  wait_line '$ ' >/dev/null
fi

# Two Tabs list what is left: both --ver options, nothing but directories
# after -C.
list_case() {
  local typed=$1 want=$2 listed
  tmux -L "$socket" send-keys -t completion clear Enter
  wait_line '$ ' >/dev/null
  tmux -L "$socket" send-keys -t completion -l "$typed"
  tmux -L "$socket" send-keys -t completion Tab Tab
  sleep 0.3
  listed=$(pane | grep -Ev '^\$( |$)' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
  if [ "$listed" != "$want" ]; then
    echo "FAIL: '$typed' + Tab Tab listed '$listed', not '$want'"
    failures=$((failures + 1))
  fi
  tmux -L "$socket" send-keys -t completion C-u
  wait_line '$ ' >/dev/null
}
list_case 'tncsplit --ver' '--verbose --version'
list_case 'tncsplit -C ' 'my dir/ parts/ pictures/'

if ((failures)); then
  echo "$failures completion cases failed"
  exit 1
fi
echo "every completion case as expected"
