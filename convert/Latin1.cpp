#include "convert/Latin1.h"

#include <algorithm>

#include "convert/Words.h"

std::size_t Utf8ToLatin1(std::string_view s, char* out, std::size_t capacity) {
  std::size_t n = 0, i = 0;
  while (i < s.size() && n < capacity) {
    // Runs of ASCII, one byte each in both sets, are copied as they are.
    const std::size_t ascii = words::CopyAsciiPrefix(s.data() + i, out + n, std::min(s.size() - i, capacity - n));
    i += ascii;
    n += ascii;
    if (i == s.size() || n == capacity) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);  // the first byte of a longer character
    unsigned cp;
    std::size_t len;
    if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      out[n++] = '?';
      ++i;
      continue;
    }
    bool valid = i + len <= s.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) valid = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    if (!valid) {
      out[n++] = '?';
      ++i;
      continue;
    }
    out[n++] = cp <= 0xFF ? static_cast<char>(cp) : '?';
    i += len;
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
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}
