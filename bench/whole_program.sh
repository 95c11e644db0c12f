#!/usr/bin/env bash
# Whole-program benchmark: tncsplit against what it cannot beat.
#
#   bench/whole_program.sh [-r ROUNDS] [-b TNCSPLIT] [SIZE...]
#
# SIZE is a line count such as 100k, 2M or 16M (default: 100k 2M). For each
# size a realistic NC source is generated once (moves with X/Y/Z words, Z
# feeds, cycles, tool calls, program calls, between BEGIN PGM and END PGM;
# 16M lines make a file of about 580 MB) in $TNCSPLIT_BENCH_DIR (default
# /tmp/tncsplit-bench), and these are run, interleaved, ROUNDS times
# (default 5), each in an empty directory on the same file system:
#
#   dialogue  the answers piped in: printf 'SOURCE\nANSWER\n' | tncsplit
#   cmdline   tncsplit -l ANSWER SOURCE, when `tncsplit --version` succeeds
#   floor     bench/floor/floor.cc: block reads, one write per line, a new
#             file every N lines, nothing else
#   split     split -l N SOURCE, N chosen for the same number of files
#   wc        wc -l SOURCE
#   prescan   the dialogue with a line limit of 1: the source is counted and
#             the run refused with error 58 before any part file is made
#
# Then, for each size, the command line's modes on the same source, each
# paired with a plain `tncsplit -l ANSWER SOURCE` run: the dry run (-n),
# --check of the parts a plain run made, --restart-at the middle part,
# --safe-cuts and --plot; and a plain run on a second source of the same
# length that calls a subprogram every 10 lines (its Q parameter and its
# cycle set again every 200), whose cut warnings keep what the calls
# found. For each: the median time, the median of each round's ratio to
# its plain run, and the peak RSS.
#
# The two runs of each ratio (dialogue and floor, cmdline and split,
# prescan and wc) are made one right after the other, in turn first and
# second from round to round. It prints the median wall time of each, and
# for dialogue/floor, cmdline/split and prescan/wc the median over the
# rounds of each round's own ratio: a machine whose speed changes from
# second to second (a virtual machine on a busy host) then slows both runs
# of a pair alike, where medians taken kind by kind may come from its
# fast and its slow spells. Also the dialogue's peak RSS. It is a
# benchmark: nothing here passes or fails, and CI never runs it.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
rounds=5
binary="$repo/build/tncsplit"
while getopts "r:b:" opt; do
  case "$opt" in
    r) rounds="$OPTARG" ;;
    b) binary="$OPTARG" ;;
    *) echo "usage: $0 [-r ROUNDS] [-b TNCSPLIT] [SIZE...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
sizes=("$@")
((${#sizes[@]})) || sizes=(100k 2M)

binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
[ -x "$binary" ] || { echo "no tncsplit at $binary: build it first" >&2; exit 2; }
work="${TNCSPLIT_BENCH_DIR:-/tmp/tncsplit-bench}"
mkdir -p "$work"

floor="$work/floor"
if [ ! -x "$floor" ] || [ "$here/floor/floor.cc" -nt "$floor" ]; then
  c++ -O2 -std=c++17 -o "$floor" "$here/floor/floor.cc"
fi
has_cmdline=0
if "$binary" --version </dev/null >/dev/null 2>&1; then has_cmdline=1; fi
time_v=""
if [ -x /usr/bin/time ]; then time_v=/usr/bin/time; fi

lines_of() {
  local s="$1"
  case "$s" in
    *k|*K) echo $(( ${s%?} * 1000 )) ;;
    *m|*M) echo $(( ${s%?} * 1000000 )) ;;
    *) echo "$s" ;;
  esac
}

# A milling program of $1 lines with CR LF line ends.
generate() {
  awk -v n="$1" 'BEGIN {
    ORS = "\r\n"
    print "0 BEGIN PGM 4711 MM"
    print "1 BLK FORM 0.1 Z X+0 Y+0 Z-40"
    print "2 BLK FORM 0.2 X+100 Y+100 Z+0"
    for (i = 3; i < n - 2; i++) {
      num = i % 10000000
      k = i % 200
      if (k == 0) print num " TOOL CALL " (i % 12 + 1) " Z S" (2000 + i % 7 * 250)
      else if (k == 1) print num " L Z+100 R0 F MAX M3"
      else if (k == 2) print num " CYCL DEF 1.0 PECKING"
      else if (k == 3) print num " CYCL DEF 1.1 SET UP 2"
      else if (k == 4) print num " CYCL DEF 1.2 DEPTH -" (i % 9 + 1)
      else if (k == 5) print num " CALL PGM 77"
      else if (k % 10 == 6) printf "%d L Z-%d.%d R F100\r\n", num, i % 40, i % 10
      else if (k % 10 == 7) printf "%d L X%+.3f Y%+.3f Z-%d.5 R F1000\r\n", num, (i * 37 % 20000) / 100, -(i * 53 % 15000) / 100, i % 30
      else printf "%d L X%+.3f Y%+.3f R F%d\r\n", num, (i * 37 % 20000) / 100, -(i * 53 % 15000) / 100, 800 + i % 5 * 100
    }
    print (n - 2) % 10000000 " STOP M30"
    print (n - 1) % 10000000 " END PGM 4711 MM"
  }'
}

# The same milling program of $1 lines, but every tenth line a call of a
# subprogram that reads Q1 and calls the cycle, Q1 and the cycle set again
# every 200 lines, the subprogram after the main program's end.
generate_calls() {
  awk -v n="$1" 'BEGIN {
    ORS = "\r\n"
    print "0 BEGIN PGM 4711 MM"
    print "1 BLK FORM 0.1 Z X+0 Y+0 Z-40"
    print "2 BLK FORM 0.2 X+100 Y+100 Z+0"
    for (i = 3; i < n - 6; i++) {
      num = i % 10000000
      k = i % 200
      if (k == 2) print num " CYCL DEF 1.0 PECKING"
      else if (k == 3) print num " CYCL DEF 1.1 SET UP 2"
      else if (k == 4) print num " FN 0: Q1 = +" (i % 7)
      else if (i % 10 == 5) print num " CALL LBL 1"
      else printf "%d L X%+.3f Y%+.3f R F%d\r\n", num, (i * 37 % 20000) / 100, -(i * 53 % 15000) / 100, 800 + i % 5 * 100
    }
    print (n - 6) % 10000000 " L Z+100 R0 F MAX M30"
    print (n - 5) % 10000000 " LBL 1"
    print (n - 4) % 10000000 " L X+Q1 R0 F MAX M99"
    print (n - 3) % 10000000 " LBL 0"
    print (n - 2) % 10000000 " STOP"
    print (n - 1) % 10000000 " END PGM 4711 MM"
  }'
}

# Part files the dialogue makes of $1 lines with answer $2 (answer >= 11):
# the first holds answer - 4 copied lines, each further one answer - 10.
parts_of() {
  local copied=$(( $1 - 2 )) first=$(( $2 - 4 )) further=$(( $2 - 10 ))
  if (( copied <= first )); then echo 1; else echo $(( 1 + (copied - first + further - 1) / further )); fi
}

now_us() { local t="${EPOCHREALTIME/[.,]/}"; echo "$t"; }

# Runs "$@" in a fresh empty directory and appends the wall time in
# microseconds to the file $results/$name.
timed() {
  local name="$1"; shift
  local dir="$work/run"
  rm -rf "$dir"; mkdir -p "$dir"
  local start end status=0
  start=$(now_us)
  (cd "$dir" && "$@") >/dev/null 2>&1 </dev/null || status=$?
  end=$(now_us)
  echo $(( end - start )) >>"$results/$name"
  echo "$status" >"$results/$name.status"
  rm -rf "$dir"
}

dialogue() { printf '%s\n%s\n' "$1" "$2" | "$binary"; }
prescan() { printf '%s\n1\n' "$1" | "$binary"; }

# The median of the numbers on standard input, one a line, printed with
# the awk format $1 after division by $2.
median() {
  sort -g | awk -v format="$1" -v unit="$2" '{ v[NR] = $1 } END {
    if (NR == 0) { printf "n/a"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf format, m / unit }'
}
median_ms() { median "%.1f" 1000 <"$1"; }
# The median over the rounds of $1's time over $2's in the same round.
paired_ratio() { paste "$results/$1" "$results/$2" | awk '{ print $1 / $2 }' | median "%.3f" 1; }

# Runs "$@" like `timed`, but in a directory that holds the part files of
# a plain run first (for --check).
timed_on_parts() {
  local name="$1"; shift
  local dir="$work/run"
  rm -rf "$dir"; mkdir -p "$dir"
  (cd "$dir" && "$binary" -l "$answer" "$source") >/dev/null 2>&1 </dev/null || true
  local start end status=0
  start=$(now_us)
  (cd "$dir" && "$@") >/dev/null 2>&1 </dev/null || status=$?
  end=$(now_us)
  echo $(( end - start )) >>"$results/$name"
  echo "$status" >"$results/$name.status"
  rm -rf "$dir"
}

# The peak RSS in KiB of "$@" run in an empty directory (of a plain run's
# part files for check).
peak_rss() {
  local with_parts="$1"; shift
  rm -rf "$work/run"; mkdir -p "$work/run"
  if [ "$with_parts" = 1 ]; then
    (cd "$work/run" && "$binary" -l "$answer" "$source") >/dev/null 2>&1 </dev/null || true
  fi
  (cd "$work/run" && "$time_v" -f '%M' "$@" 2>&1 >/dev/null </dev/null | tail -n 1)
  rm -rf "$work/run"
}

# What each kind runs, on the size's source.
run_dialogue() { dialogue "$source" "$answer"; }
run_floor() { "$floor" "$source" "$per_file"; }
run_cmdline() { "$binary" -l "$answer" "$source"; }
run_split() { split -l "$per_file" "$source" part-; }
run_prescan() { prescan "$source"; }
run_wc() { wc -l "$source"; }
run_plain() { run_cmdline; }
# The arguments of each mode, into the array args.
mode_args() {
  case "$1" in
    dryrun) args=(-n -l "$answer" "$source") ;;
    check) args=(--check "$source" -l "$answer") ;;
    restart) args=(-l "$answer" --restart-at "$(( (parts + 1) / 2 )):10" "$source") ;;
    safecuts) args=(--safe-cuts -l "$answer" "$source") ;;
    plot) args=(-l "$answer" --plot picture.svg "$source") ;;
    calls) args=(-l "$answer" "$calls_source") ;;
  esac
}
run_mode() { local args; mode_args "$1"; "$binary" "${args[@]}"; }
modes=(dryrun check restart safecuts plot calls)

# Runs the kinds $1 and $2 one right after the other: $1 first in even
# rounds, second in odd ones.
pair() {
  if ((round % 2 == 0)); then
    timed "$1" "run_$1"; timed "$2" "run_$2"
  else
    timed "$2" "run_$2"; timed "$1" "run_$1"
  fi
}

printf 'tncsplit: %s\n' "$binary"
printf 'rounds: %d, median wall times in ms, ratios the medians of each round'"'"'s, warm cache, %s\n' "$rounds" "$(df -PT "$work" | awk 'NR == 2 { print $2 }')"
header='%-6s %6s %5s %10s %10s %10s %10s %10s %10s %8s %10s %9s %8s\n'
mode_results=()
printf "$header" lines answer parts dialogue cmdline floor split wc prescan dlg/floor cmd/split pre/wc rss-KiB
for size in "${sizes[@]}"; do
  lines=$(lines_of "$size")
  source="$work/source-$lines.H"
  if [ ! -s "$source" ] || [ "$0" -nt "$source" ]; then
    generate "$lines" >"$source.tmp" && mv "$source.tmp" "$source"
  fi
  answer=$(( lines / 500 )); (( answer >= 2000 )) || answer=2000
  parts=$(parts_of "$lines" "$answer")
  per_file=$(( (lines + parts - 1) / parts ))
  results="$(mktemp -d)"
  cat "$source" >/dev/null  # warm the cache
  for ((round = 0; round < rounds; round++)); do
    # Each pair one right after the other, the order turned every round.
    pair dialogue floor
    if ((has_cmdline)); then pair cmdline split; else timed split run_split; fi
    pair prescan wc
  done
  [ "$(cat "$results/dialogue.status")" = 0 ] || echo "dialogue ended with status $(cat "$results/dialogue.status")" >&2
  [ "$(cat "$results/prescan.status")" = 58 ] || echo "prescan run ended with status $(cat "$results/prescan.status"), not 58" >&2
  rss="n/a"
  if [ -n "$time_v" ]; then
    rm -rf "$work/run"; mkdir -p "$work/run"
    rss=$(cd "$work/run" && printf '%s\n%s\n' "$source" "$answer" |
          "$time_v" -f '%M' "$binary" 2>&1 >/dev/null | tail -n 1)
    rm -rf "$work/run"
  fi
  d=$(median_ms "$results/dialogue"); f=$(median_ms "$results/floor")
  s=$(median_ms "$results/split"); w=$(median_ms "$results/wc"); p=$(median_ms "$results/prescan")
  if ((has_cmdline)); then
    c=$(median_ms "$results/cmdline"); cs=$(paired_ratio cmdline split)
  else
    c="n/a"; cs="n/a"
  fi
  printf "$header" "$size" "$answer" "$parts" "$d" "$c" "$f" "$s" "$w" "$p" \
    "$(paired_ratio dialogue floor)" "$cs" "$(paired_ratio prescan wc)" "$rss"
  rm -rf "$results"
  if ((has_cmdline)); then
    calls_source="$work/calls-$lines.H"
    if [ ! -s "$calls_source" ] || [ "$0" -nt "$calls_source" ]; then
      generate_calls "$lines" >"$calls_source.tmp" && mv "$calls_source.tmp" "$calls_source"
    fi
    cat "$calls_source" >/dev/null
    mode_results+=("$(
      results="$(mktemp -d)"
      for ((round = 0; round < rounds; round++)); do
        for mode in "${modes[@]}"; do
          # Each mode right before or after a plain run of its own.
          local_timed=timed
          [ "$mode" = check ] && local_timed=timed_on_parts
          if ((round % 2 == 0)); then "$local_timed" "$mode" run_mode "$mode"; timed "plain_$mode" run_plain
          else timed "plain_$mode" run_plain; "$local_timed" "$mode" run_mode "$mode"; fi
        done
      done
      for mode in "${modes[@]}"; do
        r="n/a"
        if [ -n "$time_v" ]; then
          mode_args "$mode"
          r=$(peak_rss "$([ "$mode" = check ] && echo 1 || echo 0)" "$binary" "${args[@]}")
        fi
        printf '%-6s %-9s %10s %10s %8s %9s\n' "$size" "$mode" "$(median_ms "$results/$mode")" \
          "$(median_ms "$results/plain_$mode")" "$(paired_ratio "$mode" "plain_$mode")" "$r"
      done
      rm -rf "$results"
    )")
  fi
done
if ((${#mode_results[@]})); then
  printf '\nmodes, each against a plain run of the command line (ms; rss-KiB: its peak RSS):\n'
  printf '%-6s %-9s %10s %10s %8s %9s\n' lines mode time plain ratio rss-KiB
  printf '%s\n' "${mode_results[@]}"
fi
if ((!has_cmdline)); then echo "cmdline: n/a: this build has no command line"; fi

# Start-up: a run that ends at once (no answer: error 64 right after the
# first question), against the floor on an empty source: the mean of 100
# runs, the fastest of 5 such batches.
startup_ms() {
  local start end batch best=""
  for ((batch = 0; batch < 5; batch++)); do
    start=$(now_us)
    for ((k = 0; k < 100; k++)); do "$@" </dev/null >/dev/null 2>&1 || true; done
    end=$(now_us)
    if [ -z "$best" ] || (( end - start < best )); then best=$(( end - start )); fi
  done
  awk -v t="$best" 'BEGIN { printf "%.2f", t / 100 / 1000 }'
}
rm -rf "$work/run"; mkdir -p "$work/run"
printf 'start-up, ms: tncsplit %s, floor %s\n' \
  "$(cd "$work/run" && startup_ms "$binary")" "$(cd "$work/run" && startup_ms "$floor" /dev/null 1)"
rm -rf "$work/run"
