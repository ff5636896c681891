// What the client library hands back, read within bounds: the info buffers of a statement and
// the integer read of a floating or text column. White-box (the layer's private header): the
// server never sends a malformed buffer or a NaN on purpose, so the cases are written here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "IB_Internal.h"

using namespace tarvo;

namespace {

using tarvo::firebird::InfoCluster;
using tarvo::firebird::InfoNumber;
using tarvo::firebird::WholeOfFloating;
using tarvo::firebird::WholeOfText;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST(InfoBuffers, LengthsAreBoundedByTheBuffer) {
  const char type = isc_info_sql_stmt_type, records = isc_info_sql_records;
  struct Case {
    const char* what;
    std::string buffer;
    char item;
    std::optional<std::int64_t> number;  // nullopt: no value read
  };
  const Case cases[] = {
      {"a statement's type", Bytes({type, 4, 0, 2, 0, 0, 0, isc_info_end}), type, 2},
      {"a one-byte value", Bytes({type, 1, 0, 7, isc_info_end}), type, 7},
      {"the last byte carries the sign", Bytes({type, 2, 0, 0xFE, 0xFF, isc_info_end}), type, -2},
      {"eight bytes", Bytes({type, 8, 0, 1, 0, 0, 0, 0, 0, 0, 1, isc_info_end}), type, (std::int64_t{1} << 56) + 1},
      {"an empty value", Bytes({type, 0, 0, isc_info_end}), type, 0},
      {"after another item", Bytes({records, 1, 0, 9, type, 1, 0, 3, isc_info_end}), type, 3},
      {"a missing item", Bytes({records, 1, 0, 9, isc_info_end}), type, std::nullopt},
      {"a length past the buffer", Bytes({type, 0x40, 0, 2}), type, std::nullopt},
      {"a length of 65535", Bytes({type, 0xFF, 0xFF, 2, 0, 0, 0}), type, std::nullopt},
      {"a length byte cut off", Bytes({type, 4}), type, std::nullopt},
      {"a truncated buffer", Bytes({isc_info_truncated, type, 1, 0, 2}), type, std::nullopt},
      {"a value longer than 8 bytes", Bytes({type, 9, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}), type, std::nullopt},
      {"an empty buffer", "", type, std::nullopt},
  };
  for (const Case& c : cases) {
    // The buffer is copied to a block of its own size, so a read past it is a fault the
    // sanitizer build reports.
    const auto block = std::make_unique<char[]>(c.buffer.size() + 1);
    std::copy(c.buffer.begin(), c.buffer.end(), block.get());
    EXPECT_EQ(InfoNumber(InfoCluster({block.get(), c.buffer.size()}, c.item)), c.number) << c.what;
  }
}

TEST(InfoBuffers, InsertCountInsideTheRecordsCluster) {
  const char records = isc_info_sql_records;
  const std::string buffer = Bytes({records, 15, 0,                               //
                                    isc_info_req_update_count, 4, 0, 0, 0, 0, 0,  //
                                    isc_info_req_insert_count, 4, 0, 1, 0, 0, 0,  //
                                    isc_info_end, isc_info_end});
  const auto cluster = InfoCluster(buffer, records);
  ASSERT_TRUE(cluster);
  EXPECT_EQ(InfoNumber(InfoCluster(*cluster, isc_info_req_insert_count)), 1);
  // A records cluster whose inner length runs past it.
  const std::string cut = Bytes({records, 3, 0, isc_info_req_insert_count, 4, 0, isc_info_end});
  EXPECT_EQ(InfoNumber(InfoCluster(*InfoCluster(cut, records), isc_info_req_insert_count)), std::nullopt);
}

TEST(IntegerReads, AFloatingValueOutsideTheIntegersIsRefused) {
  const double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::optional<std::int32_t> read;  // nullopt: "Integer overflow"
  } cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {2147483647.9, 2147483647},
      {-2147483648.9, INT32_MIN},
      {2147483648.0, std::nullopt},
      {-2147483649.0, std::nullopt},
      {std::ldexp(1.0, 127), std::nullopt},  // beyond any 128-bit integer
      {1e300, std::nullopt},
      {kInf, std::nullopt},
      {-kInf, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    if (c.read) {
      EXPECT_EQ(WholeOfFloating(c.value), *c.read);
    } else {
      try {
        WholeOfFloating(c.value);
        ADD_FAILURE() << "accepted";
      } catch (const TargetError& e) {
        EXPECT_STREQ(e.what(), "Integer overflow");
      }
    }
  }
}

TEST(IntegerReads, ATextValueIsReadAsDecimalDigits) {
  const struct {
    const char* text;
    std::optional<std::int32_t> read;  // nullopt: "'<text without trailing blanks>' is not..."
  } cases[] = {
      {"42", 42},
      {"  -7  ", -7},
      {"+5", 5},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"1.5", std::nullopt},
      {"12a", std::nullopt},
      {"+-5", std::nullopt},
      {"+", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.read) {
      EXPECT_EQ(WholeOfText(c.text), *c.read);
    } else {
      std::string shown = c.text;
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      try {
        WholeOfText(c.text);
        ADD_FAILURE() << "accepted";
      } catch (const TargetError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + shown + "' is not a valid integer value");
      }
    }
  }
}

}  // namespace
