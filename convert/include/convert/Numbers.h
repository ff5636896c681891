#pragma once
#include <cfloat>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/Currency.h"

namespace tarvo {

// True where a division of two doubles rounds once, as the operation's type says, and not in
// a wider format first: the shortcuts that read M / 10^k as the nearest double rely on it.
inline constexpr bool kDoubleArithmetic = FLT_EVAL_METHOD == 0;

// The refusal of a text that is no integer: "'<text>' is not a valid integer value", the same
// for the source's fields, the target's columns and the values read back.
std::string NotAValidInteger(std::string_view text);

// The integer conversion of a source text: leading blanks skipped, one sign, "$", "x", "X",
// "0x" or "0X" for hexadecimal (a 32-bit pattern: FFFFFFFF is -1), digits to the end of the
// text, decimal values within the 32-bit range. Anything else throws ConvertError
// "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

// The currency read of a stored double: value x 10000 in extended precision, rounded once to
// nearest, ties to even. Outside the 64-bit range: ConvertError "Invalid floating point operation".
Currency CurrencyFromDouble(double value);

// The product margin in percent, to four decimals: ((V - C) / C) x 100 x 10000 rounded to
// nearest, ties to even, each step in extended precision. C must be non-zero.
// An invalid operation or an overflow throws ConvertError "Invalid floating point operation".
Currency MargemSobreCusto(Currency venda, Currency custo);

// The same two operations in software (Extended64). They give the results above on every
// compiler; the functions above use them where long double is not the x86 extended format.
Currency CurrencyFromDoubleSoftware(double value);
Currency MargemSobreCustoSoftware(Currency venda, Currency custo);

}  // namespace tarvo
