/*
 * Writes a fixed-point amount as text and finds the decimal separator through the C locale. The
 * separator is the system's only after UseSystemDecimalSeparator has run; until then a program has
 * the "C" locale's point.
 */
#include "convert/Currency.h"

#include <clocale>
#include <cstdint>

namespace tarvo {

std::string CurrencyText(Currency c, char decimalSeparator) {
  // Work on the magnitude as unsigned so the most negative value has a magnitude too.
  const bool negative = c.scaled < 0;
  const std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(c.scaled) : static_cast<std::uint64_t>(c.scaled);
  std::uint64_t units = magnitude / Currency::kScale;
  std::uint64_t fraction = magnitude % Currency::kScale;

  std::string text = negative ? "-" : "";
  text += std::to_string(units);
  // A nonzero fraction guarantees a nonzero digit, which stops the trimming loop below.
  if (fraction != 0) {
    char digits[5] = {'0', '0', '0', '0', '\0'};
    // Filling from the right keeps leading zeros: a fraction of 500 becomes "0500", then "05" once
    // trimmed.
    for (int i = 3; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    int length = 4;
    while (digits[length - 1] == '0') --length;
    text += decimalSeparator;
    text.append(digits, static_cast<std::size_t>(length));
  }
  return text;
}

// Changes the number format of the whole process, including printf and strtod.
void UseSystemDecimalSeparator() { std::setlocale(LC_NUMERIC, ""); }

char SystemDecimalSeparator() {
  const std::lconv* conventions = std::localeconv();
  if (conventions != nullptr && conventions->decimal_point != nullptr && conventions->decimal_point[0] != '\0')
    return conventions->decimal_point[0];
  return '.';
}

}  // namespace tarvo
