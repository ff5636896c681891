#include "convert/Latin1.h"

#include <algorithm>

#include "convert/Words.h"

namespace {

// One well-formed UTF-8 character: its code point and its length in bytes.
struct DecodedCharacter {
  char32_t codePoint = 0;
  std::size_t length = 0;  // 0: the byte at the start is no well-formed character's first
};

// The character that starts at s[i] (s[i] not ASCII): a lead byte followed by its continuation
// bytes, neither overlong nor a surrogate nor above U+10FFFF. Every walk over UTF-8 in this
// file reads characters through it, so what one calls a character the others do too.
DecodedCharacter DecodeAt(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t length;
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    cp = c & 0x07;
  } else {
    return {};
  }
  if (s.size() - i < length) return {};
  for (std::size_t k = 1; k < length; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (cc & 0x3F);
  }
  if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return {};
  return {cp, length};
}

}  // namespace

std::size_t Utf8ToLatin1(std::string_view s, char* out, std::size_t capacity) {
  std::size_t n = 0, i = 0;
  while (i < s.size() && n < capacity) {
    // Runs of ASCII, one byte each in both sets, are copied as they are.
    const std::size_t ascii = words::CopyAsciiPrefix(s.data() + i, out + n, std::min(s.size() - i, capacity - n));
    i += ascii;
    n += ascii;
    if (i == s.size() || n == capacity) break;
    const DecodedCharacter c = DecodeAt(s, i);
    if (c.length == 0) {
      out[n++] = '?';
      ++i;
      continue;
    }
    out[n++] = c.codePoint <= 0xFF ? static_cast<char>(c.codePoint) : '?';
    i += c.length;
  }
  return n;
}

std::size_t Utf8ToLatin1Length(std::string_view s) {
  std::size_t n = 0, i = 0;
  while (i < s.size()) {
    const std::size_t ascii = words::AsciiPrefix(s.data() + i, s.size() - i);
    i += ascii;
    n += ascii;
    if (i == s.size()) break;
    const std::size_t length = DecodeAt(s, i).length;
    i += length == 0 ? 1 : length;
    ++n;
  }
  return n;
}

std::string Utf8ToLatin1(std::string_view utf8) {
  std::string out(utf8.size(), '\0');
  out.resize(Utf8ToLatin1(utf8, out.data(), out.size()));
  return out;
}

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() * 2);
  for (const char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    i += words::AsciiPrefix(s.data() + i, s.size() - i);
    if (i == s.size()) break;
    const std::size_t length = DecodeAt(s, i).length;
    if (length == 0) return false;
    i += length;
  }
  return true;
}
