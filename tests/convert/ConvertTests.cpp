// Digit strings, display formats, the integer conversion, the currency read, the margin and
// the currency text.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "Extended64.h"
#include "convert/CodedText.h"
#include "convert/ConvertError.h"
#include "convert/Currency.h"
#include "convert/Environment.h"
#include "convert/Formatos.h"
#include "convert/Latin1.h"
#include "convert/Numbers.h"
#include "convert/Utf8.h"

using namespace tarvo;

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
      {"7\xC2\xB2", "7"},  // superscript two
      {"\xEF\xBC\x91\xEF\xBC\x92"
       "3",
       "3"},  // full-width one and two
      {"\xD9\xA1"
       "4",
       "4"},  // Arabic-Indic one
      {" 0 0 1 ", "001"},
      // Texts as long as a field can be, digits and other bytes in their long runs.
      {std::string(64, '9'), std::string(64, '9')},
      {std::string(65, '8'), std::string(65, '8')},
      {std::string(63, '-') + "12", "12"},
      {std::string(200, 'x') + "34" + std::string(54, '5'), "34" + std::string(54, '5')},
      {std::string(254, '/'), ""},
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
      {"42", 42},
      {"   42", 42},
      {"0042", 42},
      {"-7", -7},
      {"+7", 7},
      {"$1F", 31},
      {"x1f", 31},
      {"X1F", 31},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$FFFFFFFF", -1},
      {"$80000000", -2147483648},
      {"-$1F", -31},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"0", 0},
      {"000", 0},
      {"$0000000000FF", 255},
      {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.expected) << c.text;
}

TEST(StrToInt, RefusesWhatIsNotAnInteger) {
  const std::string cases[] = {
      "42 ",        "4 2",         "",           "   ", "-",   "+",    "$",   "0x", "x",
      "2147483648", "-2147483649", "$100000000", "12a", "1.5", "\t42", "--1", "$G", "99999999999999999999",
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
      {0.0, 0},       {1.5, 15000},         {0.03125, 312},   {0.09375, 938},
      {0.00005, 1},   {123.45675, 1234567}, {-0.03125, -312}, {-1.5, -15000},
      {0.00999, 100}, {0.00994, 99},        {0.01, 100},      {0.0099, 99},
      {1.28, 12800},  {1.29, 12900},        {12.5, 125000},   {922337203685477.5, 9223372036854775000},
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
      {30000, 40000, 333333}, {300, 500, 666667},     {12800, 12900, 7812}, {100000, 50000, -500000},
      {20000, 0, -1000000},   {100, 10000, 99000000}, {10000, 10000, 0},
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
      {0, '.', "0"},
      {15000, '.', "1.5"},
      {12350, '.', "1.235"},
      {1, '.', "0.0001"},
      {-312, '.', "-0.0312"},
      {20000, '.', "2"},
      {12345, ',', "1,2345"},
      {-10000, ',', "-1"},
      {INT64_MIN, '.', "-922337203685477.5808"},
      {INT64_MAX, '.', "922337203685477.5807"},
  };
  for (const auto& c : cases) EXPECT_EQ(CurrencyText(Currency{c.scaled}, c.separator), c.expected);
}

// The well-formedness check and the conversion read the same characters: a sequence that one
// refuses, the other turns into a '?' per byte, and the count of what it writes agrees.
TEST(Utf8, TheCheckAndTheConversionAgreeOnEveryCharacter) {
  const struct {
    std::string text;
    bool wellFormed;
    std::string latin1;
  } cases[] = {
      {"", true, ""},
      {"abc", true, "abc"},
      {"a\xC3\xA7\xC3\xA3o", true, "a\xE7\xE3o"},  // ação
      {"\xC2\x80\xC3\xBF", true, "\x80\xFF"},      // the ends of ISO8859_1's upper half
      {"a\xE2\x82\xAC"
       "b",
       true, "a?b"},                        // €, outside the set
      {"\xF0\x9F\x98\x80", true, "?"},      // four bytes, one character
      {"\xC0\x80", false, "??"},            // an overlong NUL
      {"\xC1\xBF", false, "??"},            // an overlong ASCII letter
      {"\xE0\x80\xAF", false, "???"},       // an overlong three-byte form
      {"\xED\xA0\x80", false, "???"},       // a surrogate
      {"\xF4\x90\x80\x80", false, "????"},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false, "????"},
      {"\xC3", false, "?"},  // cut at the end
      {"\xE2\x82", false, "??"},
      {"\xC3"
       "A",
       false, "?A"},         // a missing continuation byte
      {"\x80", false, "?"},  // a stray continuation byte
      {"\xFF\xFE", false, "??"},
      {"abcdefgh\xC3\xA9ijklmnop\xC3", false, "abcdefgh\xE9ijklmnop?"},  // across whole words of ASCII
  };
  // A table's text in UTF-8 counts the same characters, and reads each malformed byte as U+FFFD.
  ByteCharacters utf8Table;
  utf8Table.isUtf8 = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(IsUtf8(c.text), c.wellFormed);
    EXPECT_EQ(Utf8ToLatin1(c.text), c.latin1);
    EXPECT_EQ(Utf8ToLatin1Length(c.text), c.latin1.size());
    const CodedText coded(c.text, utf8Table);
    EXPECT_EQ(coded.Length(), c.latin1.size());
    const std::string read = coded.Utf8();
    EXPECT_TRUE(IsUtf8(read));
    if (c.wellFormed) EXPECT_EQ(read, c.text);
    else EXPECT_NE(read.find("\xEF\xBF\xBD"), std::string::npos);
    char latin1[16];
    EXPECT_EQ(std::string(latin1, coded.ToLatin1(latin1, sizeof latin1)), c.latin1.substr(0, sizeof latin1));
  }
}

// A writer that must not split a character keeps back what begins one the text does not end,
// and nothing else: not a whole character, not bytes that begin none.
TEST(Utf8, TheCutTailIsWhatBeginsACharacterLeftUnfinished) {
  const struct {
    std::string text;
    std::size_t tail;
  } cases[] = {
      {"", 0},          {"ab", 0},
      {"a\xC3\xA7", 0},                               // ç, whole
      {"a\xC3", 1},                                   // the first byte of ç
      {"a\xE2\x82", 2},                               // two of the three of €
      {"a\xE2", 1},     {"a\xF0\x9F\x98", 3},         // three of the four of an emoji
      {"a\xE0", 1},                                   // E0 goes on with A0..BF
      {"a\xE0\x80", 0},                               // ... never with 80: an overlong form, no character
      {"a\xED", 1},                                   // ED goes on with 80..9F
      {"a\xED\xA0", 0},                               // ... never with A0: a surrogate
      {"a\xF4", 1},                                   // F4 goes on with 80..8F
      {"a\xF4\x90", 0},                               // ... never above U+10FFFF
      {"a\xF0\x80", 0},                               // an overlong four-byte form
      {"a\x80", 0},                                   // a stray continuation byte
      {"a\xC0", 0},                                   // a byte that begins no character
      {"a\xF5", 0},     {"\xE2\x82\xAC\xE2\x82", 2},  // a whole € and two bytes of the next
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Utf8CutTail(c.text), c.tail);
  }
}

// Every setting read from the environment arrives as UTF-8, with its accents; on Windows the
// variable is set as the system keeps it, in UTF-16.
TEST(EnvironmentText, ReadsAVariableAsUtf8) {
  const char* const name = "TARVO_TESTE_AMBIENTE";
  const std::string path =
      "C:\\Farm\xC3\xA1"
      "cia S\xC3\xA3o Jos\xC3\xA9\\VALDRIM.FDB";
#ifdef _WIN32
  ASSERT_TRUE(SetEnvironmentVariableW(L"TARVO_TESTE_AMBIENTE",
                                      L"C:\\Farm\u00E1"
                                      L"cia S\u00E3o Jos\u00E9\\VALDRIM.FDB"));
#else
  ASSERT_EQ(setenv(name, path.c_str(), 1), 0);
#endif
  EXPECT_EQ(EnvironmentText(name), path);
#ifdef _WIN32
  ASSERT_TRUE(SetEnvironmentVariableW(L"TARVO_TESTE_AMBIENTE", L""));
#else
  ASSERT_EQ(setenv(name, "", 1), 0);
#endif
  EXPECT_EQ(EnvironmentText(name), std::string());
#ifdef _WIN32
  ASSERT_TRUE(SetEnvironmentVariableW(L"TARVO_TESTE_AMBIENTE", nullptr));
#else
  ASSERT_EQ(unsetenv(name), 0);
#endif
  EXPECT_EQ(EnvironmentText(name), std::nullopt);
}

TEST(CurrencyText, SystemSeparatorFollowsTheLocale) {
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(SystemDecimalSeparator(), '.');
}

}  // namespace

namespace {

// A small deterministic generator, the same on every platform.
struct XorShift {
  std::uint64_t state;
  std::uint64_t operator()() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// The software arithmetic against the hardware's extended precision: the worked values, the
// halves, and a few hundred thousand values drawn at random, for both operations.
TEST(Extended64, AgreesWithTheHardwareExtendedPrecision) {
  for (double v : {0.0, -0.0, 1.5, 0.03125, 0.09375, 0.00005, 123.45675, 0.00999, 0.00994, -0.03125, 5e-324, 1e-300,
                   922337203685477.5, 922337203685477.6, -922337203685477.5808, 1e15, 1e300}) {
    bool hardwareThrew = false, softwareThrew = false;
    std::int64_t hardware = 0, software = 0;
    try {
      hardware = CurrencyFromDouble(v).scaled;
    } catch (const ConvertError&) {
      hardwareThrew = true;
    }
    try {
      software = CurrencyFromDoubleSoftware(v).scaled;
    } catch (const ConvertError&) {
      softwareThrew = true;
    }
    EXPECT_EQ(hardwareThrew, softwareThrew) << v;
    EXPECT_EQ(hardware, software) << v;
  }
  XorShift next{0x9E3779B97F4A7C15u};
  for (int i = 0; i < 200000; ++i) {
    // Prices with up to five decimals, as dBase stores them, and raw bit patterns.
    const double price = static_cast<double>(static_cast<std::int64_t>(next() % 2000000000) - 1000000000) / 100000.0;
    ASSERT_EQ(CurrencyFromDouble(price).scaled, CurrencyFromDoubleSoftware(price).scaled) << price;
    const Currency custo{static_cast<std::int64_t>(next() % 100000000) + 100};
    const Currency venda{static_cast<std::int64_t>(next() % 200000000) - 50000000};
    ASSERT_EQ(MargemSobreCusto(venda, custo).scaled, MargemSobreCustoSoftware(venda, custo).scaled)
        << venda.scaled << " " << custo.scaled;
  }
  // Near the ends of the range both refuse the same values.
  auto outcome = [](auto margin, std::int64_t venda, std::int64_t custo) -> std::optional<std::int64_t> {
    try {
      return margin(Currency{venda}, Currency{custo}).scaled;
    } catch (const ConvertError&) {
      return std::nullopt;
    }
  };
  for (std::int64_t custo : std::initializer_list<std::int64_t>{100, 12800, 30000, 7, 3, 999999999999, INT64_MAX}) {
    for (std::int64_t venda : std::initializer_list<std::int64_t>{0, 1, 12900, -1, INT64_MAX / 2, 40000, INT64_MIN,
                                                                  INT64_MAX, 92233720368547}) {
      EXPECT_EQ(outcome(MargemSobreCusto, venda, custo), outcome(MargemSobreCustoSoftware, venda, custo))
          << venda << " " << custo;
    }
  }
}

}  // namespace

namespace {

// Every operation of the software arithmetic, one at a time, against the hardware's: the same
// value to the last bit, ties included.
TEST(Extended64, EachOperationRoundsAsTheHardwareDoes) {
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "no extended precision here to compare with";
  XorShift next{0x2545F4914F6CDD1Du};
  for (int i = 0; i < 300000; ++i) {
    const auto a = static_cast<std::int64_t>(next());
    const auto b = static_cast<std::int64_t>(next() >> (next() % 64)) | 1;
    const __int128 wide = static_cast<__int128>(a) * 3 + (next() & 7);  // up to 66 bits
    const Extended64 x = Extended64::FromInteger(wide);
    ASSERT_EQ(x.ToLongDouble(), static_cast<long double>(wide)) << a;
    const Extended64 y = Extended64::FromInteger(b);
    ASSERT_EQ(x.DividedBy(y).ToLongDouble(), static_cast<long double>(wide) / static_cast<long double>(b))
        << a << "/" << b;
    const std::uint32_t factor = static_cast<std::uint32_t>(next() % 20000) + 1;
    ASSERT_EQ(x.MultipliedBy(factor).ToLongDouble(), static_cast<long double>(wide) * factor) << a << "*" << factor;
    double d;
    const std::uint64_t bits = next();
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) {
      ASSERT_EQ(Extended64::FromDouble(d).ToLongDouble(), static_cast<long double>(d)) << d;
    }
  }
  // Exact halves at the 64th bit go to the even neighbour.
  const __int128 odd = (static_cast<__int128>(1) << 64) + 3;  // 65 bits, last one a half
  EXPECT_EQ(Extended64::FromInteger(odd).ToLongDouble(), static_cast<long double>(odd));
  const __int128 even = (static_cast<__int128>(1) << 64) + 1;
  EXPECT_EQ(Extended64::FromInteger(even).ToLongDouble(), static_cast<long double>(even));
}

}  // namespace
