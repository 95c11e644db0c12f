#!/usr/bin/env bash
# The Windows program under Wine against the Linux one, end to end:
#   tests/wine_end_to_end.sh LINUX_BINARY WINDOWS_EXE SOURCE_DIR...
# Every file in each SOURCE_DIR is split with a few line limits (and, for a
# directory that holds the expected part files of one limit, that limit
# too) three ways: by the Linux program from its command line, by the
# Windows program through pipe mode (the two answers on standard input)
# and by the Windows program from its command line. The part files must be
# the same, byte for byte, and so must the exit status. Then the Windows
# error numbers are reached through real files. Wine must be ready
# (WINEPREFIX made, WINEDEBUG set) before this runs.
set -uo pipefail

linux_binary=$(realpath "$1")
windows_exe=$(realpath "$2")
shift 2
failures=0
cases=0
work=$(mktemp -d /tmp/tncsplit-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "wine end to end: FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs the Windows program in the current directory; its output (code page
# 866 bytes) to the named file, its status echoed. No wine status is
# trusted alone: the caller checks what the program wrote as well.
wine_run() {
  local out=$1
  shift
  timeout 120 wine "$windows_exe" "$@" >"$out" 2>"$out.err"
  echo $?
}

# The part files of the directory, one "name checksum" line each.
parts_of() {
  (cd "$1" && for f in TNC_____.*; do [ -e "$f" ] && echo "$f $(sha256sum <"$f" | cut -c1-64)"; done)
}

split_three_ways() {
  local source=$1 lines=$2 expected_dir=${3:-}
  local name
  name=$(basename "$source")
  local base="$work/$(basename "$(dirname "$source")")-$name-$lines"
  mkdir -p "$base/linux" "$base/pipe" "$base/args"
  for way in linux pipe args; do cp "$source" "$base/$way/$name"; done
  cases=$((cases + 1))

  local linux_status pipe_status args_status
  (cd "$base/linux" && timeout 60 "$linux_binary" -l "$lines" "$name" >/dev/null 2>&1)
  linux_status=$?
  pipe_status=$(cd "$base/pipe" && printf '%s\r\n%s\r\n' "$name" "$lines" | wine_run screen.txt)
  args_status=$(cd "$base/args" && wine_run words.txt -l "$lines" "$name")

  [ "$pipe_status" = "$linux_status" ] || fail "$name by $lines: pipe mode ended $pipe_status, Linux $linux_status"
  [ "$args_status" = "$linux_status" ] || fail "$name by $lines: command line ended $args_status, Linux $linux_status"
  local linux_parts
  linux_parts=$(parts_of "$base/linux")
  [ -n "$linux_parts" ] || fail "$name by $lines: the Linux program made no part file"
  [ "$(parts_of "$base/pipe")" = "$linux_parts" ] || fail "$name by $lines: pipe mode's part files differ"
  [ "$(parts_of "$base/args")" = "$linux_parts" ] || fail "$name by $lines: the command line's part files differ"
  if [ -n "$expected_dir" ]; then
    [ "$(parts_of "$expected_dir")" = "$linux_parts" ] || fail "$name by $lines: not the expected part files"
  fi
  # Pipe mode's final screen is the Linux one, in code page 866.
  local linux_screen
  linux_screen=$(cd "$base/linux" && rm -f TNC_____.* &&
    printf '%s\r\n%s\r\n' "$name" "$lines" | LC_ALL=C.UTF-8 timeout 60 "$linux_binary" 2>/dev/null)
  [ "$(iconv -f CP866 -t UTF-8 <"$base/pipe/screen.txt")" = "$linux_screen" ] ||
    fail "$name by $lines: pipe mode's final screen differs"
  echo "wine end to end: $name by $lines lines: $(echo "$linux_parts" | wc -l) part files, status $linux_status, the same"
}

for dir in "$@"; do
  for source in "$dir"/*; do
    [ -f "$source" ] || continue
    case "$(basename "$source")" in TNC_____.*) continue ;; esac
    # A fixture named split_N_by_L holds the expected parts of limit L.
    expected_limit=""
    if [[ "$(basename "$dir")" =~ _by_([0-9]+)$ ]]; then
      expected_limit=${BASH_REMATCH[1]}
      split_three_ways "$source" "$expected_limit" "$(realpath "$dir")"
    fi
    for lines in 30 10 1000; do
      [ "$lines" = "$expected_limit" ] || split_three_ways "$source" "$lines"
    done
  done
done

# The error numbers of Windows failures, reached through real files. Each
# case: what to set up, the arguments, the status and the words expected.
errors="$work/errors"
mkdir -p "$errors"
first_source=$(find "$@" -maxdepth 1 -type f ! -name 'TNC_____.*' | head -n 1)
expect_error() {
  local label=$1 status=$2 words=$3
  shift 3
  local got
  got=$(cd "$errors" && wine_run out.txt "$@")
  cases=$((cases + 1))
  if [ "$got" != "$status" ]; then
    fail "$label: status $got, not $status ($(cat "$errors/out.txt.err"))"
  elif [ -n "$words" ] && ! grep -q -- "$words" "$errors/out.txt.err"; then
    fail "$label: no '$words' in: $(cat "$errors/out.txt.err")"
  else
    echo "wine end to end: $label: error $status"
  fi
}
cp "$first_source" "$errors/PROG.H"
mkdir -p "$errors/SUBDIR"
expect_error "missing file" 53 "(error 53)" -l 30 NOPE.H
expect_error "missing path" 76 "(error 76)" -l 30 NODIR/NOPE.H
expect_error "a directory as the source" 75 "SUBDIR: not a regular file (error 75)" -l 30 SUBDIR
# Names Windows takes no file under, and a character code page 866 lacks
# (it comes as "?", the wildcard): told as such, where Linux would look
# for the file.
expect_error "a wildcard" 64 "\*.H: not a valid file name" -l 30 '*.H'
expect_error "a ? wildcard" 64 "P?OG.H: not a valid file name: Windows allows none of" -l 30 'P?OG.H'
expect_error "a < in the name" 64 "a<b.h: not a valid file name" -l 30 'a<b.h'
expect_error "a | in the name" 64 "a|b.h: not a valid file name" -l 30 'a|b.h'
expect_error "a character code page 866 lacks" 64 "?.h: not a valid file name" \
  -l 30 "$(printf '\xc3\xa9.h')"  # é.h
# The same words as on Linux: a file as the directory, a name too long;
# the directory and the part file's name joined as Windows joins them.
printf 'x\r\n' >"$errors/FILE"
expect_error "a file as the directory" 76 'FILE\\TNC_____.1--: not a directory (error 76)' -l 30 -C FILE PROG.H
expect_error "a path too long" 64 "file name too long (error 64)" -l 30 -C "$(printf 'D%.0s' $(seq 300))" PROG.H
ls "$errors"/TNC_____.* >/dev/null 2>&1 && fail "a refused run made a part file"
# A path of more than 260 characters works: the part files in a folder
# that deep, given as it is and in the \\?\ form. (A current folder that
# deep is one Windows, and Wine, does not start a program in.)
deep=$(printf 'L%.0s' $(seq 120))/$(printf 'M%.0s' $(seq 120))/$(printf 'N%.0s' $(seq 120))
mkdir -p "$errors/$deep"
expect_error "part files in a long path" 0 "" -l 30 -C "${deep//\//\\}" PROG.H
[ -f "$errors/$deep/TNC_____.1--" ] || fail "no part file in the long path"
rm "$errors/$deep"/TNC_____.*
expect_error "part files in the \\?\ form" 0 "" -l 30 -C "\\\\?\\Z:${errors//\//\\}\\${deep//\//\\}" PROG.H
[ -f "$errors/$deep/TNC_____.1--" ] || fail "no part file in the long path of the \\?\ form"
rm -rf "${errors:?}/${deep%%/*}"
# The read-only attribute: Wine shows a file without write permission as
# FILE_ATTRIBUTE_READONLY.
printf '0 OLD\r\n' >"$errors/TNC_____.1--"
chmod a-w "$errors/TNC_____.1--"
expect_error "read-only part file" 75 "(error 75)" -l 30 PROG.H
[ "$(cat "$errors/TNC_____.1--")" = "$(printf '0 OLD\r\n')" ] || fail "the read-only part file was changed"
chmod u+w "$errors/TNC_____.1--"
rm -f "$errors"/TNC_____.*
# The source under the first part file's name: the run would empty it.
cp "$first_source" "$errors/TNC_____.1--"
expect_error "the source as its own part file" 55 "(error 55)" -l 30 TNC_____.1--
cmp -s "$first_source" "$errors/TNC_____.1--" || fail "the source was changed"
rm -f "$errors"/TNC_____.*
# A part file from an earlier run above the last one made.
printf '0 OLD\r\n' >"$errors/TNC_____.99-"
expect_error "stale part warning" 0 "warning: a file from an earlier run: TNC_____.99-" -l 100000 PROG.H
# A name typed in Cyrillic (code page 866 on the command line) names the
# same file as on the dialogue.
cyrillic=$(printf '\xd0\x9f\xd0\xa0\xd0\x9e\xd0\x93.H')  # ПРОГ.H
cp "$first_source" "$errors/$cyrillic"
rm -f "$errors"/TNC_____.*
expect_error "a Cyrillic source name" 0 "" -v -l 30 "$cyrillic"
[ -s "$errors/TNC_____.1--" ] || fail "a Cyrillic source name made no part file"

echo "wine end to end: $cases cases, $failures failures"
[ "$failures" = 0 ] && [ "$cases" -gt 0 ]
