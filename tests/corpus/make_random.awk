# Writes a long NC program of pseudo-random moves, the same bytes on every
# machine: a Park-Miller generator whose products stay below 2^53, so awk's
# double arithmetic is exact. Usage: awk -v lines=N -f make_random.awk
function next_random(n) {
  seed = (seed * 48271) % 2147483647
  return seed % n
}
# A signed value of up to eight digits with the point anywhere, as an NC
# program writes it (some with the point first or last, some whole).
function value(   digits, text, i, point) {
  digits = 1 + next_random(8)
  text = ""
  for (i = 0; i < digits; i++) text = text next_random(10)
  point = next_random(digits + 2)
  if (point <= digits) text = substr(text, 1, point) "." substr(text, point + 1)
  return (next_random(2) ? "+" : "-") text
}
function line(text) {
  printf "%d %s\r\n", number++, text
}
BEGIN {
  seed = 20261222
  number = 0
  line("BEGIN PGM 4711 MM")
  line("BLK FORM 0.1 Z X+0 Y+0 Z-60")
  line("BLK FORM 0.2 X+500 Y+400 Z+0")
  line("TOOL CALL 5 Z S3000")
  while (number < lines - 2) {
    kind = next_random(10)
    if (kind < 5) {
      line("L X" value() " Y" value() " R F" (100 + next_random(5000)))
    } else if (kind < 8) {
      line("L Z" value() " R F" (50 + next_random(500)))
    } else if (kind < 9) {
      line("L X" value() " Y" value() " Z" value() " R0 F MAX")
    } else {
      line("CC X" value() " Y" value())
    }
  }
  line("L Z+100 R0 F MAX M2")
  line("END PGM 4711 MM")
}
