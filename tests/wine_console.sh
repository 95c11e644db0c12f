#!/usr/bin/env bash
# The dialogue of the Windows program in Wine's console, in a tmux pane of
# 80x25, beside the Linux program's in another:
#   tests/wine_console.sh LINUX_BINARY WINDOWS_EXE SOURCE
# Both get the same two answers as typed keys (the Windows program reads
# them as console key events); both must end with status 0 and make the
# same part files. The screens are compared row by row and every row that
# differs is shown. Wine's console (wine 8) hands the program's ECMA-48
# sequences on to the terminal but counts their characters as cells of its
# own buffer, so on some rows it later redraws stale pieces of them (";20H"
# and the like): those rows cannot be equal, and the check is limited to
# the rows that carry the dialogue's texts and answers: the title and the
# first question before any answer, and the final row of the finished run.
set -uo pipefail

linux_binary=$(realpath "$1")
windows_exe=$(realpath "$2")
source=$(realpath "$3")
name=$(basename "$source")
work=$(mktemp -d /tmp/tncsplit-console-XXXXXX)
socket="tncsplit-console-$$"
failures=0
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "wine console: FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$work/linux" "$work/wine"
cp "$source" "$work/linux/" && cp "$source" "$work/wine/"
pane_command() {  # DIR PROGRAM...
  local dir=$1
  shift
  printf 'cd %q && %s; echo "STATUS=$?"; sleep 600' "$dir" "$*"
}
tmux -L "$socket" new-session -d -s linux -x 80 -y 25 \
  "$(pane_command "$work/linux" "LANG=C.UTF-8 LC_ALL=C.UTF-8 $(printf %q "$linux_binary")")"
tmux -L "$socket" new-session -d -s wine -x 80 -y 25 \
  "$(pane_command "$work/wine" "LANG=C.UTF-8 LC_ALL=C.UTF-8 WINEPREFIX=$(printf %q "$WINEPREFIX") WINEDEBUG=-all wine $(printf %q "$windows_exe")")"

capture() { tmux -L "$socket" capture-pane -p -t "$1"; }
row() { sed -n "${2}p" <<<"$1"; }

# Waits until the pane shows the text (Wine's console takes a moment).
wait_for() {
  local session=$1 text=$2
  for _ in $(seq 1 300); do
    capture "$session" | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  return 1
}

question=$(printf '\xd0\x92\xd0\xb2\xd0\xb5\xd0\xb4\xd0\xb8')  # the questions begin with this word
for session in linux wine; do
  wait_for "$session" "$question" || fail "$session: no question on the screen: $(capture "$session")"
done
sleep 0.5
first_linux=$(capture linux)
first_wine=$(capture wine)
for session in linux wine; do tmux -L "$socket" send-keys -t "$session" "$name" Enter; done
sleep 1
for session in linux wine; do tmux -L "$socket" send-keys -t "$session" 30 Enter; done
for session in linux wine; do
  wait_for "$session" "STATUS=" || fail "$session: the run did not end: $(capture "$session")"
done
last_linux=$(capture linux)
last_wine=$(capture wine)

compare_rows() {  # LABEL LINUX_SCREEN WINE_SCREEN ROWS_THAT_MUST_BE_EQUAL...
  local label=$1 linux=$2 wine=$3
  shift 3
  local r
  for r in $(seq 1 25); do
    if [ "$(row "$linux" "$r")" != "$(row "$wine" "$r")" ]; then
      echo "wine console: $label row $r differs: linux '$(row "$linux" "$r")' wine '$(row "$wine" "$r")'"
    fi
  done
  for r in "$@"; do
    [ -n "$(row "$linux" "$r")" ] || fail "$label: the Linux row $r is empty"
    [ "$(row "$linux" "$r")" = "$(row "$wine" "$r")" ] || fail "$label: row $r is not the Linux one"
  done
}

# The Linux rows that hold text at the first question: the title block and
# the question itself.
text_rows=$(awk 'NF { print NR }' <<<"$first_linux" | head -n 2)
question_row=$(grep -nF -- "$question" <<<"$first_linux" | head -n 1 | cut -d: -f1)
compare_rows "first question:" "$first_linux" "$first_wine" $text_rows $question_row
final_row=$(awk 'NF && !/STATUS=/ { last = NR } END { print last }' <<<"$last_linux")
compare_rows "finished run:" "$last_linux" "$last_wine" $final_row
grep -q '^STATUS=0$' <<<"$last_linux" || fail "the Linux dialogue did not end with 0"
grep -q '^STATUS=0$' <<<"$last_wine" || fail "the Windows dialogue did not end with 0"

parts() { (cd "$1" && for f in TNC_____.*; do [ -e "$f" ] && echo "$f $(sha256sum <"$f" | cut -c1-64)"; done); }
[ -n "$(parts "$work/linux")" ] || fail "the Linux dialogue made no part file"
[ "$(parts "$work/linux")" = "$(parts "$work/wine")" ] || fail "the part files differ"

echo "wine console: $(parts "$work/wine" | wc -l) part files the same; $failures failures"
[ "$failures" = 0 ]
