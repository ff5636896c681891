/*
 * Does floating-point arithmetic on a sign, a 64-bit significand and a power of two. Finite inputs
 * and results pass through Rounded, which normalizes them so that a nonzero significand has its
 * top bit set; division and the final rounding to an integer rely on that. NaN and infinities
 * become one special state that later operations carry along, until RoundToInt64 gives nullopt or
 * ToLongDouble a NaN.
 */
#include "Extended64.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarvo {

namespace {

using U128 = unsigned __int128;

// Gives 0 for 0, since countl_zero of a zero word is 64.
int BitLength(U128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

}  // namespace

Extended64 Extended64::Rounded(bool negative, U128 magnitude, int exponent) {
  Extended64 r;
  r.negative_ = negative;
  if (magnitude == 0) return r;
  const int shift = BitLength(magnitude) - 64;
  // At most 64 bits: moving the top bit up to bit 63 loses nothing, and the exponent falls by the
  // same amount.
  if (shift <= 0) {
    r.significand_ = static_cast<std::uint64_t>(magnitude << -shift);
    r.exponent_ = exponent + shift;
    return r;
  }
  U128 kept = magnitude >> shift;
  const U128 rest = magnitude & ((U128{1} << shift) - 1);
  const U128 half = U128{1} << (shift - 1);
  // Above half rounds up; an exact half does so only when the kept value is odd, which leaves it
  // even.
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  int e = exponent + shift;
  if (kept >> 64 != 0) {  // rounding carried into a 65th bit
    // The carry makes kept exactly 2^64, so this shift drops only a zero.
    kept >>= 1;
    ++e;
  }
  r.significand_ = static_cast<std::uint64_t>(kept);
  r.exponent_ = e;
  return r;
}

Extended64 Extended64::FromDouble(double value) {
  Extended64 r;
  if (!std::isfinite(value)) {
    r.special_ = true;
    return r;
  }
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  // 53 significant bits, exactly.
  const auto bits = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  return Rounded(std::signbit(value), bits, exponent - 53);
}

Extended64 Extended64::FromInteger(__int128 value) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also covers the lowest __int128, whose magnitude has no signed
  // form.
  const U128 magnitude = negative ? U128{0} - static_cast<U128>(value) : static_cast<U128>(value);
  return Rounded(negative, magnitude, 0);
}

Extended64 Extended64::MultipliedBy(std::uint32_t factor) const {
  if (special_) return *this;
  // A 64-bit by 32-bit product needs at most 96 bits, so it is exact before its one rounding.
  return Rounded(negative_, static_cast<U128>(significand_) * factor, exponent_);
}

Extended64 Extended64::DividedBy(const Extended64& divisor) const {
  if (special_ || divisor.special_ || divisor.significand_ == 0) {
    Extended64 r;
    r.special_ = true;
    return r;
  }
  const bool negative = negative_ != divisor.negative_;
  // Zero has no top bit set, so it leaves before the quotient's bit count is relied on.
  if (significand_ == 0) return Rounded(negative, 0, 0);
  // Both significands have their top bit set, so (a << 64) / b has 64 or 65 bits. Two more
  // quotient bits from the remainder, and one bit saying whether anything is left after them,
  // give rounding to nearest all it needs to know of the rest.
  const U128 dividend = static_cast<U128>(significand_) << 64;
  const U128 quotient = dividend / divisor.significand_;
  const U128 remainder = dividend % divisor.significand_;  // below 2^64
  const U128 next = (remainder << 2) / divisor.significand_;
  const bool inexact = (remainder << 2) % divisor.significand_ != 0;
  const U128 bits = ((quotient << 2 | next) << 1) | (inexact ? 1 : 0);
  // The 67 undoes the 64-bit shift of the dividend and the three bits appended. For 1 / 1 both
  // significands are 2^63, the quotient is 2^64, bits is 2^67, and 2^67 x 2^-67 is 1.
  return Rounded(negative, bits, exponent_ - divisor.exponent_ - 67);
}

std::optional<std::int64_t> Extended64::RoundToInt64() const {
  if (special_) return std::nullopt;
  if (significand_ == 0) return 0;
  U128 magnitude;
  if (exponent_ >= 0) {
    if (exponent_ > 0) return std::nullopt;  // at least 2^64
    magnitude = significand_;
  } else if (exponent_ <= -66) {
    return 0;  // below a quarter
  } else {
    // The shift runs from 1 to 65, which 128-bit operands allow. 2.5 is 5 x 2^61 with exponent
    // -62: kept is 2, rest equals half, and the even 2 stays; 3.5 keeps 3 and goes to 4.
    const int shift = -exponent_;
    const U128 full = significand_;
    U128 kept = full >> shift;
    const U128 rest = full & ((U128{1} << shift) - 1);
    const U128 half = U128{1} << (shift - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
    magnitude = kept;
  }
  // The negative side reaches one further, to 2^63.
  const U128 limit = negative_ ? (U128{1} << 63) : (U128{1} << 63) - 1;
  if (magnitude > limit) return std::nullopt;
  // Negated while unsigned, because 2^63 does not fit in int64_t before its sign is applied.
  return negative_ ? static_cast<std::int64_t>(U128{0} - magnitude) : static_cast<std::int64_t>(magnitude);
}

long double Extended64::ToLongDouble() const {
  if (special_) return std::numeric_limits<long double>::quiet_NaN();
  const long double magnitude = std::ldexp(static_cast<long double>(significand_), exponent_);
  return negative_ ? -magnitude : magnitude;
}

}  // namespace tarvo
