/*
 * Converts between UTF-8 and ISO8859_1 and checks UTF-8. The walks over UTF-8 skip runs of ASCII a
 * word at a time and hand what stops them to DecodeUtf8At, whose length 0 marks a malformed
 * sequence.
 */
#include "convert/Latin1.h"

#include <algorithm>

#include "convert/Utf8.h"
#include "convert/Words.h"

namespace tarvo {

std::size_t Utf8ToLatin1(std::string_view s, char* out, std::size_t capacity) {
  std::size_t n = 0, i = 0;
  while (i < s.size() && n < capacity) {
    // Runs of ASCII, one byte each in both sets, are copied as they are.
    const std::size_t ascii = words::CopyAsciiPrefix(s.data() + i, out + n, std::min(s.size() - i, capacity - n));
    i += ascii;
    n += ascii;
    if (i == s.size() || n == capacity) break;
    const tarvo::Utf8Character c = tarvo::DecodeUtf8At(s, i);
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
    const std::size_t length = tarvo::DecodeUtf8At(s, i).length;
    // Must advance exactly as Utf8ToLatin1 does, or the length would differ from what that writes.
    i += length == 0 ? 1 : length;
    ++n;
  }
  return n;
}

std::string Utf8ToLatin1(std::string_view utf8) {
  // No character takes more bytes in ISO8859_1 than in UTF-8, so the input's size is enough room.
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
      // The top two bits go into the lead byte and the low six into the continuation: E9 becomes
      // C3 A9.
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
    const std::size_t length = tarvo::DecodeUtf8At(s, i).length;
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace tarvo
