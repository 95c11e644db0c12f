#!/usr/bin/env bash
# Splits every source of the corpus with the given tncsplit program (and an
# optional emulator in front of it, e.g. `qemu-aarch64 -L /usr/aarch64-linux-gnu`)
# and prints one line per part file: case, file name, SHA-256 of its bytes.
# The same program text must give the same lines on every CPU; compare
# with expected.sha256 (`diff expected.sha256 <(split_checksums.sh ...)`).
#
# Usage: split_checksums.sh TNCSPLIT [EMULATOR ARGS...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "$1")"
shift
emulator=("$@")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
awk -v lines=30000 -f "$here/make_random.awk" >"$work/RANDOM.H"
cp "$here/../fixtures/split_100_by_30/PROG.H" "$here/AWKWARD.H" "$work/"

# case name, source, answer to the line-limit question
cases=(
  "prog-30 PROG.H 30"
  "prog-11 PROG.H 11"
  "prog-5 PROG.H 5"
  "awkward-12 AWKWARD.H 12"
  "awkward-40 AWKWARD.H 40"
  "awkward-fraction AWKWARD.H 17.5"
  "random-61 RANDOM.H 61"
  "random-2000 RANDOM.H 2000"
)
for c in "${cases[@]}"; do
  read -r name source limit <<<"$c"
  dir="$work/$name"
  mkdir "$dir"
  cp "$work/$source" "$dir/"
  status=0
  (cd "$dir" && printf '%s\n%s\n' "$source" "$limit" |
    "${emulator[@]}" "$program" >run.log 2>&1) || status=$?
  if [ "$status" != 0 ]; then
    echo "$name: tncsplit ended with status $status" >&2
    cat "$dir/run.log" >&2
    exit 1
  fi
  (cd "$dir" && for f in $(ls TNC_____.* | sort -t. -k2 -n); do
    printf '%s %s %s\n' "$name" "$f" "$(sha256sum <"$f" | cut -d' ' -f1)"
  done)
done
