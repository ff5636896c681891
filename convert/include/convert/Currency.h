#pragma once
#include <cstdint>
#include <string>

namespace tarvo {

// A fixed-point amount with four decimals, held as a count of ten-thousandths.
// Prices, costs, discounts and margins travel as Currency from the source field read
// to the target column, so no binary fraction ever reaches the database.
struct Currency {
  std::int64_t scaled = 0;

  static constexpr std::int64_t kScale = 10000;
  static constexpr Currency FromScaled(std::int64_t v) { return Currency{v}; }
  static constexpr Currency FromUnits(std::int64_t units) { return Currency{units * kScale}; }
  friend constexpr bool operator==(Currency a, Currency b) = default;
};

// The shortest decimal text of a currency value (at most four decimals), with the given
// decimal separator: 1.5 -> "1.5", 2 -> "2", -0.0312 -> "-0.0312".
std::string CurrencyText(Currency c, char decimalSeparator);

// The decimal separator of the user's locale (LC_NUMERIC), '.' when the locale has none: the
// one every number written as text or read from text uses (a value for a text column, a text
// for a numeric one, the seconds of the summary).
char SystemDecimalSeparator();

// Takes LC_NUMERIC from the user's settings (the environment on Linux, the regional settings
// on Windows), so that SystemDecimalSeparator gives the system's separator. Both programs call
// it once as they start, before any thread: the window would otherwise follow the system only
// where Qt happens to set the locale (Linux), and the console program never.
void UseSystemDecimalSeparator();

}  // namespace tarvo
