#pragma once
// Binary floating point with a 64-bit significand, each operation rounded to nearest with ties
// to even: the arithmetic of the currency read and of the margin, in software, for compilers
// whose long double is not the x86 extended format. Where it is, the hardware does the same
// and the tests hold the two against each other.
#include <cstdint>
#include <optional>

namespace tarvo {

class Extended64 {
 public:
  static Extended64 FromDouble(double value);     // exact
  static Extended64 FromInteger(__int128 value);  // rounded to 64 significant bits
  Extended64 MultipliedBy(std::uint32_t factor) const;
  Extended64 DividedBy(const Extended64& divisor) const;  // divisor not zero
  // Nearest integer, a half to the even neighbour; nullopt outside the signed 64-bit range
  // (and for NaN or an infinity).
  std::optional<std::int64_t> RoundToInt64() const;
  // The value as a long double: exact where long double has a 64-bit significand, so tests can
  // hold every operation against the hardware's.
  long double ToLongDouble() const;

 private:
  static Extended64 Rounded(bool negative, unsigned __int128 magnitude, int exponent);

  bool negative_ = false;
  bool special_ = false;           // NaN or an infinity
  std::uint64_t significand_ = 0;  // 0, or with its top bit set
  int exponent_ = 0;               // value = significand x 2^exponent
};

}  // namespace tarvo
