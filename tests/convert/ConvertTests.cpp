// Digit strings, display formats, the integer conversion, the currency read, the margin and
// the currency text.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "convert/ConvertError.h"
#include "convert/Currency.h"
#include "convert/Formatos.h"
#include "convert/Numbers.h"

namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(ExtraiNumero, KeepsOnlyAsciiDigitsInOrder) {
  const TextCase cases[] = {
      {"Tel. (12) 3456-7890", "1234567890"},
      {"12.345.678/0001-90", "12345678000190"},
      {"no digits here", ""},
      {"", ""},
      {"7\xC2\xB2", "7"},                          // superscript two
      {"\xEF\xBC\x91\xEF\xBC\x92" "3", "3"},       // full-width one and two
      {"\xD9\xA1" "4", "4"},                       // Arabic-Indic one
      {" 0 0 1 ", "001"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtraiNumero(c.input), c.expected) << c.input;
}

TEST(Formatos, BuildFromDigitStrings) {
  struct Case {
    std::string (*format)(std::string_view);
    std::string digits;
    std::string expected;
  };
  const Case cases[] = {
      {FormataCep, "12345678", "12345-678"},
      {FormataCep, "1234567", "12345-67"},
      {FormataCep, "12345", "12345-"},
      {FormataCep, "123", "123-"},
      {FormataCep, "1234", "1234-"},
      {FormataCep, "1234567890", "12345-678"},
      {FormataCep, "", "-"},
      {FormataCpf, "12345678901", "123.456.789-01"},
      {FormataCpf, "1234", "123.4.-"},
      {FormataCnpj, "12345678000190", "12.345.678/0001-90"},
      {FormataCnpj, "123", "12.3./-"},
      {FormataTelefone, "34567890", "(35)3456-7890"},
      {FormataTelefone, "1234567890", "(12)3456-7890"},
      {FormataTelefone, "38211234", "(35)3821-1234"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.format(c.digits), c.expected) << c.digits;
}

TEST(StrToInt, AcceptsDecimalAndHexadecimal) {
  struct Case {
    std::string text;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"42", 42},          {"   42", 42},          {"0042", 42},      {"-7", -7},
      {"+7", 7},           {"$1F", 31},            {"x1f", 31},       {"X1F", 31},
      {"0x1F", 31},        {"0X1f", 31},           {"$FFFFFFFF", -1}, {"$80000000", -2147483648},
      {"-$1F", -31},       {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
      {"0", 0},            {"000", 0},             {"$0000000000FF", 255}, {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.expected) << c.text;
}

TEST(StrToInt, RefusesWhatIsNotAnInteger) {
  const std::string cases[] = {
      "42 ", "4 2", "", "   ", "-", "+", "$", "0x", "x", "2147483648", "-2147483649",
      "$100000000", "12a", "1.5", "\t42", "--1", "$G", "99999999999999999999",
  };
  for (const auto& text : cases) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const ConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
    }
  }
}

TEST(CurrencyFromDouble, RoundsOnceInExtendedPrecision) {
  struct Case {
    double value;
    std::int64_t scaled;
  };
  const Case cases[] = {
      {0.0, 0},           {1.5, 15000},          {0.03125, 312},   {0.09375, 938},
      {0.00005, 1},       {123.45675, 1234567},  {-0.03125, -312}, {-1.5, -15000},
      {0.00999, 100},     {0.00994, 99},         {0.01, 100},      {0.0099, 99},
      {1.28, 12800},      {1.29, 12900},         {12.5, 125000},   {922337203685477.5, 9223372036854775000},
  };
  for (const auto& c : cases) EXPECT_EQ(CurrencyFromDouble(c.value).scaled, c.scaled) << c.value;
}

TEST(CurrencyFromDouble, OutOfRangeIsAnInvalidOperation) {
  for (double value : {1e15, -1e15, 1e300, std::nan(""), double(INFINITY)}) {
    try {
      CurrencyFromDouble(value);
      ADD_FAILURE() << value;
    } catch (const ConvertError& e) {
      EXPECT_STREQ(e.what(), "Invalid floating point operation");
    }
  }
}

TEST(MargemSobreCusto, WorkedValues) {
  struct Case {
    std::int64_t custo, venda, lucro;
  };
  const Case cases[] = {
      {30000, 40000, 333333},    {300, 500, 666667},       {12800, 12900, 7812},
      {100000, 50000, -500000},  {20000, 0, -1000000},     {100, 10000, 99000000},
      {10000, 10000, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MargemSobreCusto(Currency{c.venda}, Currency{c.custo}).scaled, c.lucro) << c.custo << " " << c.venda;
}

TEST(MargemSobreCusto, OverflowIsAnInvalidOperation) {
  EXPECT_THROW(MargemSobreCusto(Currency{INT64_MAX}, Currency{100}), ConvertError);
  EXPECT_THROW(MargemSobreCusto(Currency{INT64_MIN}, Currency{100}), ConvertError);
}

TEST(CurrencyText, ShortestDecimalTextWithAtMostFourDecimals) {
  struct Case {
    std::int64_t scaled;
    char separator;
    std::string expected;
  };
  const Case cases[] = {
      {0, '.', "0"},           {15000, '.', "1.5"},      {12350, '.', "1.235"},
      {1, '.', "0.0001"},      {-312, '.', "-0.0312"},   {20000, '.', "2"},
      {12345, ',', "1,2345"},  {-10000, ',', "-1"},
      {INT64_MIN, '.', "-922337203685477.5808"},  {INT64_MAX, '.', "922337203685477.5807"},
  };
  for (const auto& c : cases) EXPECT_EQ(CurrencyText(Currency{c.scaled}, c.separator), c.expected);
}

TEST(CurrencyText, SystemSeparatorFollowsTheLocale) {
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(SystemDecimalSeparator(), '.');
}

}  // namespace
