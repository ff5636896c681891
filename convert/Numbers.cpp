#include "convert/Numbers.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "Extended64.h"
#include "convert/ConvertError.h"

namespace tarvo {

// The currency read and the margin are defined in binary floating point with a 64-bit
// significand, each operation rounded to nearest with ties to even. long double is exactly
// that on x86 (GCC, Clang, MinGW-w64) and the hardware does it; elsewhere (a long double of
// 53 or 113 bits would round differently) the software arithmetic of Extended64 does.
constexpr bool kHardwareExtended = std::numeric_limits<long double>::digits == 64;

std::string NotAValidInteger(std::string_view text) {
  // Appended piece by piece into one string: "'" + std::string(text) + "..." has GCC 12 at -O3
  // (MinGW-w64's Release) see an overlapping copy in the inlined concatenation of temporaries
  // (-Wrestrict) where there is none; this builds the same text without the temporaries.
  static constexpr std::string_view kTail = "' is not a valid integer value";
  std::string message;
  message.reserve(text.size() + 1 + kTail.size());
  message += '\'';
  message += text;
  message += kTail;
  return message;
}

namespace {

[[noreturn]] void NotAnInteger(std::string_view text) { throw ConvertError(NotAValidInteger(text)); }

[[noreturn]] void InvalidOperation() { throw ConvertError("Invalid floating point operation"); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rounds an extended value to the nearest 64-bit integer, a half going to the even
// neighbour; values that do not fit (and NaN) are an invalid operation.
std::int64_t RoundToInt64(long double value) {
  // 2^63 is exact in long double; the valid range is [-2^63, 2^63).
  constexpr long double kTwo63 = 9223372036854775808.0L;
  if (!std::isfinite(value)) InvalidOperation();
  // The callers run with the rounding mode set to nearest (ToNearest): to nearest, ties to even.
  // rintl gives the value nearbyintl gives without saving and restoring the floating-point
  // environment; it may raise the inexact flag, which nothing here reads.
  const long double rounded = std::rintl(value);
  if (rounded < -kTwo63 || rounded >= kTwo63) InvalidOperation();
  return static_cast<std::int64_t>(rounded);
}

// Runs `body` with the rounding mode set to nearest, restoring the caller's mode afterwards.
template <typename Body>
auto ToNearest(Body body) {
  const int saved = std::fegetround();
  if (saved != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  struct Restore {
    int mode;
    ~Restore() {
      if (mode != FE_TONEAREST) std::fesetround(mode);
    }
  } restore{saved};
  return body();
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == text.size()) NotAnInteger(text);

  if (hex) {
    std::uint32_t pattern = 0;
    for (; i < text.size(); ++i) {
      const int digit = HexValue(text[i]);
      if (digit < 0 || pattern > 0x0FFFFFFFu) NotAnInteger(text);
      pattern = pattern << 4 | static_cast<std::uint32_t>(digit);
    }
    // The digits are a 32-bit pattern; a sign negates that pattern in 32-bit arithmetic.
    if (negative) pattern = 0u - pattern;
    return static_cast<std::int32_t>(pattern);
  }

  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') NotAnInteger(text);
    value = value * 10 + (c - '0');
    if (value > std::int64_t{2147483648}) NotAnInteger(text);
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) NotAnInteger(text);
  return static_cast<std::int32_t>(value);
}

Currency CurrencyFromDoubleSoftware(double value) {
  const auto scaled = Extended64::FromDouble(value).MultipliedBy(10000).RoundToInt64();
  if (!scaled) InvalidOperation();
  return Currency::FromScaled(*scaled);
}

Currency MargemSobreCustoSoftware(Currency venda, Currency custo) {
  if (custo.scaled == 0) InvalidOperation();
  const __int128 difference = static_cast<__int128>(venda.scaled) - custo.scaled;
  const auto scaled = Extended64::FromInteger(difference)
                          .DividedBy(Extended64::FromInteger(custo.scaled))
                          .MultipliedBy(100)
                          .MultipliedBy(10000)
                          .RoundToInt64();
  if (!scaled) InvalidOperation();
  return Currency::FromScaled(*scaled);
}

Currency CurrencyFromDouble(double value) {
  if constexpr (!kHardwareExtended) return CurrencyFromDoubleSoftware(value);
  return ToNearest([value] {
    const long double product = static_cast<long double>(value) * 10000.0L;
    return Currency::FromScaled(RoundToInt64(product));
  });
}

Currency MargemSobreCusto(Currency venda, Currency custo) {
  if constexpr (!kHardwareExtended) return MargemSobreCustoSoftware(venda, custo);
  if (custo.scaled == 0) InvalidOperation();
  return ToNearest([venda, custo] {
    // d = V - C exactly; it can need 65 bits at the extremes of the range.
    const __int128 difference = static_cast<__int128>(venda.scaled) - custo.scaled;
    long double q = static_cast<long double>(difference);
    q = q / static_cast<long double>(custo.scaled);
    q = q * 100.0L;
    q = q * 10000.0L;
    return Currency::FromScaled(RoundToInt64(q));
  });
}

}  // namespace tarvo
