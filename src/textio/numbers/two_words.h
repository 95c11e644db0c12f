// Two-word integer arithmetic in 64-bit words, the same on every CPU: no
// 128-bit integer type is assumed (the i686 and 32-bit Windows compilers
// have none). The product of two words, and a two-word number divided by
// one word, for the working values' software arithmetic and the number
// text's exact paths.
#ifndef TNCSPLIT_TEXTIO_NUMBERS_TWO_WORDS_H_
#define TNCSPLIT_TEXTIO_NUMBERS_TWO_WORDS_H_

#include <cstdint>

// hi * 2^64 + lo.
struct TwoWords {
  std::uint64_t hi;
  std::uint64_t lo;
};

// a * b, from 32-bit halves.
inline TwoWords multiply64(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32;
  const std::uint64_t bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
  const std::uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & 0xFFFFFFFFu)};
}

// (u1:u0) / v and its remainder, for v with bit 63 set and u1 < v (so the
// quotient fits one word): two steps of schoolbook division in 32-bit
// digits (Knuth's algorithm D).
inline std::uint64_t divide128By64(std::uint64_t u1, std::uint64_t u0, std::uint64_t v,
                                   std::uint64_t& remainder) {
  constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
  const std::uint64_t vHi = v >> 32, vLo = v & 0xFFFFFFFFu;
  const std::uint64_t uHi = u0 >> 32, uLo = u0 & 0xFFFFFFFFu;

  std::uint64_t q1 = u1 / vHi;
  std::uint64_t rest = u1 - q1 * vHi;
  while (q1 >= kBase || q1 * vLo > ((rest << 32) | uHi)) {
    --q1;
    rest += vHi;
    if (rest >= kBase) break;
  }
  const std::uint64_t u21 = (u1 << 32) + uHi - q1 * v;  // modulo 2^64, < v

  std::uint64_t q0 = u21 / vHi;
  rest = u21 - q0 * vHi;
  while (q0 >= kBase || q0 * vLo > ((rest << 32) | uLo)) {
    --q0;
    rest += vHi;
    if (rest >= kBase) break;
  }
  remainder = (u21 << 32) + uLo - q0 * v;
  return (q1 << 32) + q0;
}

#endif  // TNCSPLIT_TEXTIO_NUMBERS_TWO_WORDS_H_
