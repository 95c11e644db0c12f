#!/usr/bin/env bash
# Draws the --plot picture of every source of the corpus with the given
# tncsplit program (and an optional emulator in front of it, e.g.
# `qemu-i386 -L /usr/i686-linux-gnu`) and prints one line per picture:
# case, SHA-256 of its bytes. The same program text must give the same
# bytes on every CPU; compare the lines of two CPUs
# (`diff <(plot_checksums.sh A) <(plot_checksums.sh B qemu-...)`).
#
# Usage: plot_checksums.sh TNCSPLIT [EMULATOR ARGS...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "$1")"
shift
emulator=("$@")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
awk -v lines=30000 -f "$here/make_random.awk" >"$work/RANDOM.H"
cp "$here/../fixtures/split_100_by_30/PROG.H" "$here/AWKWARD.H" "$here"/../../examples/*.H "$work/"

# case name, source, line limit
cases=(
  "prog-30 PROG.H 30"
  "awkward-12 AWKWARD.H 12"
  "random-61 RANDOM.H 61"
  "random-2000 RANDOM.H 2000"
)
for example in "$work"/*.H; do
  name=$(basename "$example" .H)
  case "$name" in PROG | AWKWARD | RANDOM) continue ;; esac
  cases+=("example-${name,,} $name.H 100")
done
for c in "${cases[@]}"; do
  read -r name source limit <<<"$c"
  dir="$work/$name"
  mkdir "$dir"
  cp "$work/$source" "$dir/"
  status=0
  (cd "$dir" && "${emulator[@]}" "$program" -n -l "$limit" --plot picture.svg "$source" >run.log 2>&1) ||
    status=$?
  if [ "$status" != 0 ]; then
    echo "$name: tncsplit ended with status $status" >&2
    cat "$dir/run.log" >&2
    exit 1
  fi
  printf '%s %s\n' "$name" "$(sha256sum <"$dir/picture.svg" | cut -d' ' -f1)"
done
