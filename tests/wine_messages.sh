#!/usr/bin/env bash
# The Windows program's words in the user's language under Wine, against
# the Linux program's:
#   tests/wine_messages.sh LINUX_BINARY WINDOWS_EXE
# Each case runs in a fresh directory under LANG=ru_RU.UTF-8 (Wine takes
# the user's display language from it; the locale must exist, see
# .ci/russian-locale) and under LANG=C: the Windows program's words (code
# page 866 to a pipe, read back as UTF-8) must be the Linux program's
# (with the catalogue of its build) word for word, in Russian under the
# one and in English under the other, with the same status. One case also
# runs in Wine's console, in a tmux pane, where the words go out as
# UTF-16: the pane must show the Linux pane's line. Wine must be ready
# (WINEPREFIX made, WINEDEBUG set) before this runs.
set -uo pipefail

linux_binary=$(realpath "$1")
windows_exe=$(realpath "$2")
catalogues=$(dirname "$linux_binary")/locale
source_dir=$(realpath "$(dirname "$0")/..")
work=$(mktemp -d /tmp/tncsplit-messages-XXXXXX)
socket="tncsplit-messages-$$"
failures=0
cases=0
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "wine messages: FAIL: $*" >&2
  failures=$((failures + 1))
}

[ -f "$catalogues/ru/LC_MESSAGES/tncsplit.mo" ] || { echo "wine messages: no catalogue in $catalogues" >&2; exit 2; }
locale -a | grep -qix 'ru_RU.utf-\?8' || { echo "wine messages: no locale ru_RU.UTF-8 (.ci/russian-locale)" >&2; exit 2; }

# Wine's own words among the program's: its launcher's notice of a
# missing 32-bit Wine, its debug channels' lines.
wine_s_own_lines_out() {
  grep -v -e '^it looks like wine32 is missing' -e '^multiarch needs to be enabled' \
    -e '^execute "dpkg --add-architecture' -e '^apt-get install wine32' -e '^[0-9a-f]\{4\}:[a-z]*:'
}

# What each case needs in its directory.
setup_none() { :; }
# One part made, and 1, 2, 5 or 21 left above it from an earlier run: the
# three Russian plurals (1 файл, 2 файла, 5 файлов, 21 файл).
stale_parts() {
  cp "$source_dir/examples/POCKET.H" .
  local n
  for n in $(seq 2 $(($1 + 1))); do
    if [ "$n" -lt 10 ]; then printf 'old\r\n' >"TNC_____.$n--"; else printf 'old\r\n' >"TNC_____.$n-"; fi
  done
}
setup_stale_1() { stale_parts 1; }
setup_stale_2() { stale_parts 2; }
setup_stale_5() { stale_parts 5; }
setup_stale_21() { stale_parts 21; }
setup_bracket() { cp "$source_dir/examples/BRACKET.H" .; }

# run_case SETUP ARGS...: both programs under both locales.
run_case() {
  local setup=$1
  shift
  cases=$((cases + 1))
  local lang said_ru=""
  for lang in ru_RU.UTF-8 C; do
    local dir="$work/$cases-$lang"
    mkdir -p "$dir/linux" "$dir/wine"
    (cd "$dir/linux" && $setup && env -u LC_ALL -u LANGUAGE -u LC_MESSAGES LANG="$lang" \
      TNCSPLIT_LOCALEDIR="$catalogues" timeout 60 "$linux_binary" "$@" >said 2>&1
    echo $? >status)
    (cd "$dir/wine" && $setup && env -u LC_ALL -u LANGUAGE -u LC_MESSAGES LANG="$lang" \
      timeout 120 wine "$windows_exe" "$@" >said.cp866 2>&1
    echo $? >status
    iconv -f CP866 -t UTF-8 <said.cp866 | tr -d '\r' | wine_s_own_lines_out >said)
    local linux_said wine_said
    linux_said=$(cat "$dir/linux/said")
    wine_said=$(cat "$dir/wine/said")
    # The help ends in words of its own system (%ERRORLEVEL%, a dropped
    # file): its usage lines and options are compared.
    if [ "$1" = --help ]; then
      linux_said=$(sed -n '1,/^$/p; /^  -/p' <<<"$linux_said")
      wine_said=$(sed -n '1,/^$/p; /^  -/p' <<<"$wine_said")
    fi
    [ -n "$linux_said" ] || fail "$* under $lang: the Linux program said nothing"
    [ "$wine_said" = "$linux_said" ] ||
      fail "$* under $lang: Windows says '$wine_said', Linux '$linux_said'"
    [ "$(cat "$dir/wine/status")" = "$(cat "$dir/linux/status")" ] ||
      fail "$* under $lang: Windows ended $(cat "$dir/wine/status"), Linux $(cat "$dir/linux/status")"
    if [ "$lang" = C ]; then
      [ "$linux_said" != "$said_ru" ] || fail "$* under ru_RU.UTF-8 is not Russian: $said_ru"
    else
      said_ru=$linux_said
    fi
  done
}

# A run-time error, a usage error, the cut warnings, the help.
run_case setup_none -l 10 missing.H
run_case setup_none -l 5 missing.H
run_case setup_bracket -l 120 BRACKET.H
run_case setup_none --help
for stale in 1 2 5 21; do run_case "setup_stale_$stale" -l 1000 POCKET.H; done

# A Russian line on Wine's console (UTF-16) as on the Linux terminal.
pane_command() {  # DIR PROGRAM...
  local dir=$1
  shift
  printf 'cd %q && %s; echo "STATUS=$?"; sleep 600' "$dir" "$*"
}
mkdir -p "$work/console/linux" "$work/console/wine"
tmux -L "$socket" new-session -d -s linux -x 80 -y 25 "$(pane_command "$work/console/linux" \
  "env -u LC_ALL -u LANGUAGE LANG=ru_RU.UTF-8 TNCSPLIT_LOCALEDIR=$(printf %q "$catalogues") $(printf %q "$linux_binary") -l 10 missing.H")"
tmux -L "$socket" new-session -d -s wine -x 80 -y 25 "$(pane_command "$work/console/wine" \
  "env -u LC_ALL -u LANGUAGE LANG=ru_RU.UTF-8 WINEPREFIX=$(printf %q "$WINEPREFIX") WINEDEBUG=-all wine $(printf %q "$windows_exe") -l 10 missing.H")"
for session in linux wine; do
  for _ in $(seq 1 300); do
    tmux -L "$socket" capture-pane -p -t "$session" | grep -q '^STATUS=' && break
    sleep 0.1
  done
done
linux_line=$(tmux -L "$socket" capture-pane -p -t linux | grep '^tncsplit: ')
wine_line=$(tmux -L "$socket" capture-pane -p -t wine | grep '^tncsplit: ')
cases=$((cases + 1))
[ -n "$linux_line" ] && [ "$wine_line" = "$linux_line" ] ||
  fail "on the console: Windows shows '$wine_line', Linux '$linux_line'"

echo "wine messages: $cases cases; $failures failures"
[ "$failures" = 0 ]
