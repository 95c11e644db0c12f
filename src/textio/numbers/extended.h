// Extended: the 80-bit extended binary format, computed in integer
// arithmetic so that every CPU gives the same bits. Sign, 15-bit biased
// exponent and a 64-bit significand with its leading bit explicit,
// subnormals included: the x87 format. Every operation rounds once to
// nearest, ties to even, at 64 bits, the x87 default. Only what the
// splitter and its number text use is here: add, subtract, multiply,
// divide, compare, floor, round to a whole number, and the conversions to
// and from single, double, 64-bit integers and the bits formatting reads.
// extended_test.cc checks every operation against the x87 unit on x86.
#ifndef TNCSPLIT_TEXTIO_NUMBERS_EXTENDED_H_
#define TNCSPLIT_TEXTIO_NUMBERS_EXTENDED_H_

#include <cstdint>
#include <iosfwd>
#include <type_traits>

class Extended {
 public:
  static constexpr int kExponentBias = 16383;
  static constexpr int kMaxBiasedExponent = 0x7FFF;  // infinity and NaN

  // +0.
  constexpr Extended() = default;

  // Any integer of up to 64 bits, exactly; singles and doubles exactly; a
  // long double exactly where it is the x87 format and rounded to nearest
  // where it is wider (binary128). They convert implicitly, as numbers do.
  template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  constexpr Extended(T v)  // NOLINT
      : Extended(fromInteger(v < 0, v < 0 ? 0 - static_cast<std::uint64_t>(v)
                                          : static_cast<std::uint64_t>(v))) {}
  Extended(float v);        // NOLINT
  Extended(double v);       // NOLINT
  Extended(long double v);  // NOLINT

  // The raw fields: sign, biased exponent (0 for zero and subnormals,
  // 0x7FFF for infinity and NaN), significand with its explicit bit 63.
  static constexpr Extended fromBits(bool negative, int biasedExponent,
                                     std::uint64_t significand) {
    Extended x;
    x.significand_ = significand;
    x.signAndExponent_ = static_cast<std::uint16_t>((negative ? 0x8000 : 0) |
                                                    (biasedExponent & 0x7FFF));
    return x;
  }

  // (-1)^negative * significand * 2^exponent, rounded once to nearest,
  // ties to even; subnormal, zero or infinite where the range ends.
  static Extended fromParts(bool negative, std::uint64_t significand,
                            int exponent);

  bool negative() const { return (signAndExponent_ & 0x8000) != 0; }
  int biasedExponent() const { return signAndExponent_ & 0x7FFF; }
  std::uint64_t significand() const { return significand_; }

  bool isZero() const { return biasedExponent() == 0 && significand() == 0; }
  bool isFinite() const { return biasedExponent() != kMaxBiasedExponent; }
  bool isInfinite() const {
    return biasedExponent() == kMaxBiasedExponent && (significand() << 1) == 0;
  }
  bool isNaN() const {
    return biasedExponent() == kMaxBiasedExponent && (significand() << 1) != 0;
  }

  Extended operator-() const { return fromBits(!negative(), biasedExponent(), significand()); }
  inline Extended& operator+=(Extended b);
  inline Extended& operator-=(Extended b);

 private:
  static constexpr Extended fromInteger(bool negative, std::uint64_t magnitude) {
    if (magnitude == 0) return Extended();
    const int shift = __builtin_clzll(magnitude);
    return fromBits(negative, kExponentBias + 63 - shift, magnitude << shift);
  }

  std::uint64_t significand_ = 0;
  std::uint16_t signAndExponent_ = 0;
};

Extended operator+(Extended a, Extended b);
Extended operator-(Extended a, Extended b);
Extended operator*(Extended a, Extended b);
Extended operator/(Extended a, Extended b);

// IEEE comparisons: -0 == +0, NaN unordered.
bool operator==(Extended a, Extended b);
bool operator<(Extended a, Extended b);
inline bool operator!=(Extended a, Extended b) { return !(a == b); }
inline bool operator>(Extended a, Extended b) { return b < a; }
inline bool operator<=(Extended a, Extended b) { return a < b || a == b; }
inline bool operator>=(Extended a, Extended b) { return b < a || a == b; }
inline Extended& Extended::operator+=(Extended b) { return *this = *this + b; }
inline Extended& Extended::operator-=(Extended b) { return *this = *this - b; }

// Largest whole number not above x (-0.5 gives -1, -0 stays -0).
Extended floor(Extended x);

// The nearest whole number, ties to even (2.5 gives 2), the sign kept.
Extended roundToEven(Extended x);

// The nearest single, ties to even, with single subnormals; infinite where
// it is too large for a single, as an x87 store gives.
float toFloat(Extended x);

// The whole part of x, toward zero. Precondition: |x| < 2^63.
std::int64_t toInt64(Extended x);

// Exact where a long double is the x87 format, rounded to nearest where it
// is wider (binary128).
long double toLongDouble(Extended x);

// x times 2^n, rounded where the result leaves the normal range.
Extended scaleByPowerOfTwo(Extended x, int n);

// The neighbour of x in the direction of toward (toward itself if equal).
Extended nextAfter(Extended x, Extended toward);

// Landmarks of the format.
inline constexpr Extended kExtendedMax = Extended::fromBits(false, 0x7FFE, ~std::uint64_t{0});
inline constexpr Extended kExtendedMinNormal =
    Extended::fromBits(false, 1, std::uint64_t{1} << 63);
inline constexpr Extended kExtendedTrueMin = Extended::fromBits(false, 0, 1);
inline constexpr Extended kExtendedEpsilon =  // 2^-63
    Extended::fromBits(false, Extended::kExponentBias - 63, std::uint64_t{1} << 63);

// For test messages: sign, biased exponent and significand in hex, and the
// nearest double.
std::ostream& operator<<(std::ostream& out, Extended x);

#endif  // TNCSPLIT_TEXTIO_NUMBERS_EXTENDED_H_
