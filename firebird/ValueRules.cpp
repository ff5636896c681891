// The column assignment rules: how a text, an integer or a currency value becomes the value
// of a text, integer, fixed-point or floating column. Everything works in the parameter
// buffer of the column and on the stack: nothing is allocated per assignment.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "IB_Internal.h"
#include "convert/Blanks.h"
#include "convert/Currency.h"
#include "convert/Numbers.h"

namespace tarvo::firebird {
namespace {

using Wide = __int128;

constexpr std::int64_t kExactInDouble = std::int64_t{1} << 53;  // every integer up to this is a double

using tarvo::Trim;
using tarvo::TrimRight;

[[noreturn]] void NotAnInteger(std::string_view text) { throw TargetError(NotAValidInteger(text)); }
[[noreturn]] void NotAFloat(std::string_view text) {
  throw TargetError("'" + std::string(text) + "' is not a valid floating point value");
}

// The largest power of ten a signed 128-bit integer holds.
constexpr int kMaxPow10 = 38;

// 10^n for 0 <= n <= kMaxPow10; its callers keep n in that range.
Wide Pow10(int n) {
  static constexpr auto kSmall = [] {
    std::array<std::int64_t, 19> powers{1};
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 10;
    return powers;
  }();
  if (n >= 0 && n < static_cast<int>(kSmall.size())) return kSmall[static_cast<std::size_t>(n)];
  Wide r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

// value / f (f > 1) rounded to the nearest integer, a half to the even neighbour.
template <typename Integer>
Integer DivideToNearestEven(Integer value, Integer f) {
  Integer q = value / f, r = value % f;
  Integer twice = (r < 0 ? -r : r) * 2;
  if (twice > f || (twice == f && (q % 2 != 0))) q += value < 0 ? -1 : 1;
  return q;
}

constexpr Wide kWideLimit = Wide{1} << 120;  // far above any column, far below overflow
constexpr Wide kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr Wide kMax64 = std::numeric_limits<std::int64_t>::max();

// value (with `from` decimals) expressed with `to` decimals; a half goes to the even neighbour.
// A shift of more decimals than 128 bits hold leaves no value but 0 that fits, and a value
// divided by more than 10^38 rounds to 0: neither asks for the power itself.
bool Rescale(Wide value, int from, int to, Wide& out) {
  if (to - from > kMaxPow10) {
    out = 0;
    return value == 0;
  }
  if (from - to > kMaxPow10) {
    out = 0;
    return true;
  }
  if (to >= from) {
    const Wide f = Pow10(to - from);
    const Wide magnitude = value < 0 ? -value : value;
    // |value| > kWideLimit / f is |value| x f > kWideLimit; the product needs no division when
    // both fit in 64 bits (every currency value), as it then stays far inside 128 bits.
    const bool small = magnitude <= kMax64 && f <= kMax64;
    if (small ? magnitude * f > kWideLimit : magnitude > kWideLimit / f) return false;
    out = value * f;
    return true;
  }
  const Wide f = Pow10(from - to);
  // Values and factors within 64 bits (every currency value) divide in 64-bit arithmetic.
  if (value >= kMin64 && value <= kMax64 && f <= kMax64) {
    out = DivideToNearestEven(static_cast<std::int64_t>(value), static_cast<std::int64_t>(f));
  } else {
    out = DivideToNearestEven(value, f);
  }
  return true;
}

void StoreNumber(ColumnSlot& slot, Wide v, const char* overflow) {
  switch (slot.type) {
    case SQL_SHORT:
      if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
        throw TargetError(overflow ? overflow : "Smallint overflow");
      *reinterpret_cast<std::int16_t*>(slot.data) = static_cast<std::int16_t>(v);
      break;
    case SQL_LONG:
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw TargetError(overflow ? overflow : "Integer overflow");
      *reinterpret_cast<std::int32_t*>(slot.data) = static_cast<std::int32_t>(v);
      break;
    default:  // SQL_INT64
      if (v < std::numeric_limits<std::int64_t>::min() || v > std::numeric_limits<std::int64_t>::max())
        throw TargetError(overflow ? overflow : "Int64 overflow");
      *reinterpret_cast<std::int64_t*>(slot.data) = static_cast<std::int64_t>(v);
      break;
  }
  *slot.indicator = 0;
}

// A whole number into an integer column; `text` names the value in a refusal.
void StoreWhole(ColumnSlot& slot, Wide v, std::string_view text) {
  if (slot.type == SQL_SHORT) {
    if (v < -32768 || v > 32767) throw TargetError("Value out of range");
  } else if (slot.type == SQL_LONG) {
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      NotAnInteger(text);
  } else if (v < std::numeric_limits<std::int64_t>::min() || v > std::numeric_limits<std::int64_t>::max()) {
    NotAnInteger(text);
  }
  StoreNumber(slot, v, nullptr);
}

void StoreFloating(ColumnSlot& slot, double v) {
  if (slot.type == SQL_FLOAT) *reinterpret_cast<float*>(slot.data) = static_cast<float>(v);
  else *reinterpret_cast<double*>(slot.data) = v;
  *slot.indicator = 0;
}

// Empty text into a numeric column: NULL when it admits NULL, else 0.
void StoreEmptyNumber(ColumnSlot& slot) {
  if (slot.nullable) return SetNull(slot);
  if (slot.kind == ColumnKind::Floating) StoreFloating(slot, 0.0);
  else StoreNumber(slot, 0, nullptr);
}

// Where a text column's characters go, and how many fit.
char* TextBytes(ColumnSlot& slot) { return slot.type == SQL_VARYING ? slot.data + 2 : slot.data; }
std::size_t TextCapacity(const ColumnSlot& slot) { return slot.length > 0 ? static_cast<std::size_t>(slot.length) : 0; }

// Ends a text column's value after its first n characters: its length, or blanks to its
// width; NULL instead of nothing when the column takes blank as NULL.
void EndText(ColumnSlot& slot, std::size_t n, bool blankIsNull) {
  if (n == 0 && blankIsNull) return SetNull(slot);
  const bool varying = slot.type == SQL_VARYING;
  char* dst = TextBytes(slot);
  const std::size_t capacity = TextCapacity(slot);
  if (varying) {
    const auto len = static_cast<std::int16_t>(n);
    std::memcpy(slot.data, &len, sizeof len);
  } else {
    std::memset(dst + n, ' ', capacity - n);
  }
  *slot.indicator = 0;
}

// A text longer than its column keeps what fits; the slot remembers the cut for the report.
void StoreText(ColumnSlot& slot, std::string_view utf8, bool blankIsNull) {
  utf8 = TrimRight(utf8);
  const std::size_t capacity = TextCapacity(slot);
  const std::size_t written = Utf8ToLatin1(utf8, TextBytes(slot), capacity);
  if (written == capacity && utf8.size() > capacity) {
    const auto characters = static_cast<std::int64_t>(Utf8ToLatin1Length(utf8));
    if (characters > static_cast<std::int64_t>(capacity)) {
      slot.cutFrom = characters;
      slot.cutText.assign(utf8);
    }
  }
  EndText(slot, written, blankIsNull);
}

bool ParseWhole(std::string_view t, Wide& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return false;
  Wide v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
    if (v > kWideLimit) return false;
  }
  out = negative ? -v : v;
  return true;
}

// The decimals a decimal text keeps: more than any column's scale (NUMERIC(18,18)), so the
// digits beyond them only decide a rounding, which the last kept place carries for them.
constexpr int kKeptDecimals = 20;

// A decimal number with the given separator: its digits as an integer and its decimals. A text
// may carry any number of decimals; past kKeptDecimals (or past what 128 bits hold) they are
// not kept, and any of them that is not 0 becomes one unit of the next place, which rounds
// the value to each column's scale as all of its digits would.
bool ParseDecimal(std::string_view t, char separator, Wide& digits, int& decimals) {
  std::size_t i = 0;
  bool negative = false, any = false, seenSeparator = false, droppedNonZero = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  Wide v = 0;
  decimals = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == separator && !seenSeparator) {
      seenSeparator = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    any = true;
    const bool full = v > kWideLimit / 10;
    if (seenSeparator && (full || decimals == kKeptDecimals)) {
      droppedNonZero = droppedNonZero || c != '0';
      continue;
    }
    if (full) return false;  // a whole part no column holds
    v = v * 10 + (c - '0');
    if (seenSeparator) ++decimals;
  }
  if (!any) return false;
  if (droppedNonZero) {
    v = v * 10 + 1;  // v <= kWideLimit / 10 here: still far inside 128 bits
    ++decimals;
  }
  digits = negative ? -v : v;
  return true;
}

void StoreFixedText(ColumnSlot& slot, std::string_view t) {
  Wide digits;
  int decimals;
  if (!ParseDecimal(t, SystemDecimalSeparator(), digits, decimals)) NotAFloat(t);
  Wide scaled;
  if (!Rescale(digits, decimals, -slot.scale, scaled)) StoreNumber(slot, kWideLimit, nullptr);
  StoreNumber(slot, scaled, nullptr);
}

void StoreFloatingText(ColumnSlot& slot, std::string_view t, char separator) {
  char buffer[128];
  if (t.size() >= sizeof buffer) NotAFloat(t);
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == separator) c = '.';
    else if (c == '.' || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E')) NotAFloat(t);
    buffer[i] = c;
  }
  const char* first = buffer;
  const char* last = buffer + t.size();
  if (first != last && *first == '+') ++first;
  double v = 0;
  auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ec != std::errc() || end != last) NotAFloat(t);
  StoreFloating(slot, v);
}

void StoreOtherText(ColumnSlot& slot, std::string_view utf8) {
  utf8 = TrimRight(utf8);
  if (utf8.empty()) return SetNull(slot);
  StoreText(slot, utf8, false);
}

}  // namespace

std::string SlotText(const ColumnSlot& slot) {
  if (!slot.indicator || *slot.indicator < 0 || !slot.data) return {};
  auto scaled = [&](Wide v) {
    std::string digits = std::to_string(static_cast<long long>(v < 0 ? -v : v));
    const std::size_t decimals = static_cast<std::size_t>(-slot.scale);
    if (decimals > 0) {
      if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
      digits.insert(digits.size() - decimals, 1, '.');
    }
    return (v < 0 ? "-" : "") + digits;
  };
  switch (slot.type) {
    case SQL_VARYING: {
      std::int16_t length = 0;
      std::memcpy(&length, slot.data, sizeof length);
      return Latin1ToUtf8(std::string_view(slot.data + 2, static_cast<std::size_t>(length)));
    }
    case SQL_TEXT:
      return Latin1ToUtf8(TrimRight(std::string_view(slot.data, TextCapacity(slot))));
    case SQL_SHORT:
      return scaled(*reinterpret_cast<const std::int16_t*>(slot.data));
    case SQL_LONG:
      return scaled(*reinterpret_cast<const std::int32_t*>(slot.data));
    case SQL_INT64:
      return scaled(*reinterpret_cast<const std::int64_t*>(slot.data));
    case SQL_FLOAT:
      return std::to_string(*reinterpret_cast<const float*>(slot.data));
    case SQL_DOUBLE:
      return std::to_string(*reinterpret_cast<const double*>(slot.data));
    default:
      return {};
  }
}

std::int32_t WholeOfFloating(double value) {
  // Compared before any conversion: a value outside the target type makes the conversion
  // itself undefined, and NaN fails both comparisons.
  const double whole = std::trunc(value);
  if (!(whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max()))
    throw TargetError("Integer overflow");
  return static_cast<std::int32_t>(whole);
}

std::int32_t WholeOfText(std::string_view text) {
  const std::string_view shown = TrimRight(text);
  std::string_view t = Trim(text);
  if (t.size() > 1 && t.front() == '+' && t[1] != '-') t.remove_prefix(1);
  std::int32_t n = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) NotAnInteger(shown);
  return n;
}

ColumnSlot SlotOf(const XSQLVAR& v) {
  ColumnSlot s;
  s.type = static_cast<short>(v.sqltype & ~1);
  s.scale = v.sqlscale;
  s.length = v.sqllen;
  s.nullable = (v.sqltype & 1) != 0;
  s.kind = KindOf(v.sqltype, v.sqlscale);
  return s;
}

void BindSlot(ColumnSlot& slot, XSQLVAR& p) {
  if (slot.kind == ColumnKind::Other) {
    // No rule of our own: the value goes as text and the server converts it.
    slot.type = SQL_VARYING;
    slot.scale = 0;
    slot.length = kOtherTextLength;
  }
  p.sqltype = static_cast<short>(slot.type | 1);
  p.sqlscale = slot.scale;
  p.sqllen = slot.length;
  slot.subtype = p.sqlsubtype;
}

void AssignString(ColumnSlot& slot, std::string_view utf8, bool blankIsNull) {
  switch (slot.kind) {
    case ColumnKind::Text:
      return StoreText(slot, utf8, blankIsNull);
    case ColumnKind::Integer: {
      std::string_view t = Trim(utf8);
      if (t.empty()) return StoreEmptyNumber(slot);
      Wide v;
      if (!ParseWhole(t, v)) NotAnInteger(t);
      return StoreWhole(slot, v, t);
    }
    case ColumnKind::Fixed: {
      std::string_view t = Trim(utf8);
      if (t.empty()) return StoreEmptyNumber(slot);
      return StoreFixedText(slot, t);
    }
    case ColumnKind::Floating: {
      std::string_view t = Trim(utf8);
      if (t.empty()) return StoreEmptyNumber(slot);
      return StoreFloatingText(slot, t, SystemDecimalSeparator());
    }
    case ColumnKind::Other:
      return StoreOtherText(slot, utf8);
  }
}

void AssignText(ColumnSlot& slot, const CodedText& text, bool blankIsNull) {
  if (slot.kind != ColumnKind::Text) return AssignString(slot, text.Utf8(), blankIsNull);
  const CodedText trimmed = text.TrimmedRight();
  const std::size_t capacity = TextCapacity(slot);
  if (const std::size_t length = trimmed.Length(); length > capacity) {
    slot.cutFrom = static_cast<std::int64_t>(length);
    slot.cutText = trimmed.Utf8();
  }
  EndText(slot, trimmed.ToLatin1(TextBytes(slot), capacity), blankIsNull);
}

void AssignInteger(ColumnSlot& slot, std::int32_t n) {
  char buffer[16];
  auto text = [&] {
    auto r = std::to_chars(buffer, buffer + sizeof buffer, n);
    return std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer));
  };
  switch (slot.kind) {
    case ColumnKind::Text:
      return StoreText(slot, text(), false);
    case ColumnKind::Integer:
      // Every integer column takes any 32-bit value but SMALLINT, whose refusal names no text.
      return StoreWhole(slot, n, {});
    case ColumnKind::Fixed: {
      Wide scaled = 0;
      Rescale(n, 0, -slot.scale, scaled);
      return StoreNumber(slot, scaled, nullptr);
    }
    case ColumnKind::Floating:
      return StoreFloating(slot, n);
    case ColumnKind::Other:
      return StoreOtherText(slot, text());
  }
}

void AssignCurrency(ColumnSlot& slot, Currency c) {
  switch (slot.kind) {
    case ColumnKind::Text:
      return StoreText(slot, CurrencyText(c, SystemDecimalSeparator()), false);
    case ColumnKind::Integer:
      if (c.scaled % Currency::kScale != 0) NotAnInteger(CurrencyText(c, SystemDecimalSeparator()));
      return StoreWhole(slot, c.scaled / Currency::kScale, CurrencyText(c, SystemDecimalSeparator()));
    case ColumnKind::Fixed: {
      Wide scaled = 0;
      Rescale(c.scaled, 4, -slot.scale, scaled);
      return StoreNumber(slot, scaled, nullptr);
    }
    case ColumnKind::Floating:
      // The value of its decimal text: scaled / 10^4 of two exact doubles rounds once to the
      // nearest double, as reading the text does.
      if (kDoubleArithmetic && c.scaled >= -kExactInDouble && c.scaled <= kExactInDouble)
        return StoreFloating(slot, static_cast<double>(c.scaled) / static_cast<double>(Currency::kScale));
      return StoreFloatingText(slot, CurrencyText(c, '.'), '.');
    case ColumnKind::Other:
      return StoreOtherText(slot, CurrencyText(c, '.'));
  }
}

}  // namespace tarvo::firebird
