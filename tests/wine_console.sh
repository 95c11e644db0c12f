#!/usr/bin/env bash
# The dialogue of the Windows program in Wine's console, in a tmux pane of
# 80x25, beside the Linux program's in another:
#   tests/wine_console.sh LINUX_BINARY WINDOWS_EXE SOURCE [WINDOWS_TESTS_EXE]
# Both get the same two answers as typed keys (the Windows program reads
# them as console key events); both must end with status 0 and make the
# same part files, and every row of their screens must be the same, at the
# first question and at the end. Wine's console (wine 8) takes the
# virtual-terminal mode but does not act on it in its own cells, so the
# program draws there with the classic console calls, which Wine shows
# faithfully. A message naming a file with Cyrillic letters must show them
# as the Linux program's does. With WINDOWS_TESTS_EXE, the tests that need
# a console (OnConsole.*) run in a pane too, and must all pass.
set -uo pipefail

linux_binary=$(realpath "$1")
windows_exe=$(realpath "$2")
source=$(realpath "$3")
windows_tests=${4:+$(realpath "$4")}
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
linux_run="LANG=C.UTF-8 LC_ALL=C.UTF-8 $(printf %q "$linux_binary")"
# The Wine loader of the program's own width, which starts it alone on its
# console, as Explorer starts a double-clicked exe: Debian's wine, with
# the i386 Wine beside it, starts a 64-bit program through start.exe,
# which shares the console as a shell would.
wine_loader=wine
pe_header=$(od -An -tu4 -j60 -N4 "$windows_exe" | tr -d ' ')
if [ "$(od -An -tx2 -j$((pe_header + 4)) -N2 "$windows_exe" | tr -d ' ')" = 8664 ] &&
  [ -x /usr/lib/wine/wine64 ]; then
  wine_loader="WINELOADER=/usr/lib/wine/wine64 /usr/lib/wine/wine64"
fi
wine_run="LANG=C.UTF-8 LC_ALL=C.UTF-8 WINEPREFIX=$(printf %q "$WINEPREFIX") WINEDEBUG=-all $wine_loader $(printf %q "$windows_exe")"
tmux -L "$socket" new-session -d -s linux -x 80 -y 25 "$(pane_command "$work/linux" "$linux_run")"
tmux -L "$socket" new-session -d -s wine -x 80 -y 25 "$(pane_command "$work/wine" "$wine_run")"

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
# The Windows program has a console of its own, which closes with it (as
# a double-clicked exe's would): its last screen stays until a key, the
# window's title saying so.
last_words=$(printf '\xd0\x93\xd1\x83\xd0\xbb\xd1\x8f\xd0\xb9')  # the last screen's word
wait_for linux "STATUS=" || fail "linux: the run did not end: $(capture linux)"
wait_for wine "$last_words" || fail "wine: no last screen: $(capture wine)"
sleep 0.5
capture wine | grep -q 'STATUS=' && fail "the Windows dialogue ended without waiting for a key"
title=$(tmux -L "$socket" display-message -p -t wine '#{pane_title}')
[ "$title" = "tncsplit: press a key to close this window" ] || fail "the window's title is '$title'"
tmux -L "$socket" send-keys -t wine x
wait_for wine "STATUS=" || fail "wine: a key did not end the wait: $(capture wine)"
last_linux=$(capture linux)
last_wine=$(capture wine)

compare_rows() {  # LABEL LINUX_SCREEN WINE_SCREEN
  local label=$1 linux=$2 wine=$3 r
  [ -n "$(tr -d ' \n' <<<"$linux")" ] || fail "$label: the Linux screen is empty"
  for r in $(seq 1 25); do
    if [ "$(row "$linux" "$r")" != "$(row "$wine" "$r")" ]; then
      fail "$label row $r differs: linux '$(row "$linux" "$r")' wine '$(row "$wine" "$r")'"
    fi
  done
}
compare_rows "first question:" "$first_linux" "$first_wine"
compare_rows "finished run:" "$last_linux" "$last_wine"
grep -q '^STATUS=0$' <<<"$last_linux" || fail "the Linux dialogue did not end with 0"
grep -q '^STATUS=0$' <<<"$last_wine" || fail "the Windows dialogue did not end with 0"

parts() { (cd "$1" && for f in TNC_____.*; do [ -e "$f" ] && echo "$f $(sha256sum <"$f" | cut -c1-64)"; done); }
[ -n "$(parts "$work/linux")" ] || fail "the Linux dialogue made no part file"
[ "$(parts "$work/linux")" = "$(parts "$work/wine")" ] || fail "the part files differ"

# A source whose name has Cyrillic letters, missing: the same words from
# both programs, letters and all.
missing=$(printf '\xd0\x9f\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.h')  # a Russian word for "example"
tmux -L "$socket" kill-session -t linux
tmux -L "$socket" kill-session -t wine
tmux -L "$socket" new-session -d -s linux -x 80 -y 25 "$(pane_command "$work/linux" "$linux_run -l 10 $missing")"
tmux -L "$socket" new-session -d -s wine -x 80 -y 25 "$(pane_command "$work/wine" "$wine_run -l 10 $missing")"
words="tncsplit: $missing: no such file (error 53)"
close_words="tncsplit: press a key to close this window"
wait_for wine "$close_words" || fail "wine: no '$close_words' after a command-line run: $(capture wine)"
tmux -L "$socket" send-keys -t wine Enter
for session in linux wine; do
  wait_for "$session" "STATUS=" || fail "$session: the run with a missing source did not end"
  capture "$session" | grep -qxF -- "$words" ||
    fail "$session: no line '$words' for a missing source: $(capture "$session")"
done
capture linux | grep -qF "$close_words" && fail "the Linux program asks for a key"

# A source alone, as a file dropped on the exe (its full path): the line
# limit asked for on the command line (an answer that is no limit is told
# and asked again), then the split beside the source, each part file
# told, then the wait for a key. The part files are those of -l 100.
tmux -L "$socket" kill-session -t wine
mkdir "$work/dropped" "$work/elsewhere"
cp "$source" "$work/dropped/"
dropped="Z:${work//\//\\}\\dropped\\$name"
tmux -L "$socket" new-session -d -s wine -x 80 -y 25 "$(pane_command "$work/elsewhere" "$wine_run $(printf %q "$dropped")")"
prompt="The most lines one part file may hold (10 or more):"
wait_for wine "$prompt" || fail "wine: no prompt for the line limit: $(capture wine)"
tmux -L "$socket" send-keys -t wine 5 Enter
wait_for wine "tncsplit: invalid number of lines: '5'" || fail "wine: a limit of 5 not told: $(capture wine)"
[ "$(capture wine | grep -c "^$prompt")" = 2 ] || fail "wine: not asked again: $(capture wine)"
tmux -L "$socket" send-keys -t wine 100 Enter
wait_for wine "$close_words" || fail "wine: no '$close_words' after the dropped file's run: $(capture wine)"
capture wine | grep -q 'TNC_____.4--: ' || fail "wine: the part files are not told: $(capture wine)"
[ -z "$(ls "$work/elsewhere")" ] || fail "the dropped file's part files are not beside it"
tmux -L "$socket" send-keys -t wine Enter
wait_for wine "STATUS=0" || fail "wine: the dropped file's run did not end with 0: $(capture wine)"
(cd "$work/linux" && rm -f TNC_____.* && "$linux_binary" -l 100 "$name")
[ "$(parts "$work/linux")" = "$(parts "$work/dropped")" ] || fail "the dropped file's part files differ from -l 100"
# Nothing typed: the missing limit is a usage error, as without the prompt.
tmux -L "$socket" kill-session -t wine
tmux -L "$socket" new-session -d -s wine -x 80 -y 25 "$(pane_command "$work/elsewhere" "$wine_run $(printf %q "$dropped")")"
wait_for wine "$prompt" || fail "wine: no prompt for the line limit: $(capture wine)"
tmux -L "$socket" send-keys -t wine Enter
wait_for wine "$close_words" || fail "wine: no '$close_words' after an empty answer: $(capture wine)"
capture wine | grep -q "missing -l LINES" || fail "wine: an empty answer is not told: $(capture wine)"
tmux -L "$socket" send-keys -t wine Enter
wait_for wine "STATUS=2" || fail "wine: an empty answer did not end with 2: $(capture wine)"

# The tests that need a console, in a console.
if [ -n "$windows_tests" ]; then
  tmux -L "$socket" new-session -d -s tests -x 80 -y 25 \
    "$(pane_command "$work" "WINEPREFIX=$(printf %q "$WINEPREFIX") WINEDEBUG=-all wine $(printf %q "$windows_tests") --gtest_filter='OnConsole.*' --gtest_output=xml:on_console.xml >on_console.log 2>&1")"
  wait_for tests "STATUS=" || fail "the console tests did not end"
  if ! grep -q 'tests="[1-9][0-9]*" failures="0" disabled="0" errors="0"' "$work/on_console.xml" 2>/dev/null ||
    grep -q '<skipped' "$work/on_console.xml"; then
    fail "the console tests did not all pass: $(tail -n 30 "$work/on_console.log" 2>/dev/null)"
  else
    echo "wine console: $(grep -c '<testcase' "$work/on_console.xml") tests on the console passed"
  fi
fi

echo "wine console: $(parts "$work/wine" | wc -l) part files the same; $failures failures"
[ "$failures" = 0 ]
