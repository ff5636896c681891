#pragma once
// Reading UTF-8 one character at a time. Every walk over UTF-8 text (into ISO8859_1, into a
// table's characters, the check of a text's characters, the guess of a code page) reads its
// characters here, so that what one of them calls a character the others do too.
#include <cstddef>
#include <string_view>

namespace tarvo {

// One character of a UTF-8 text: its code point and its length in bytes; length 0 when the
// bytes where it starts are no well-formed character.
struct Utf8Character {
  char32_t codePoint = 0;
  std::size_t length = 0;
};

// The character that starts at text[at] (at < text.size()): an ASCII byte, or a lead byte
// followed by its continuation bytes, neither overlong nor a surrogate nor above U+10FFFF.
inline Utf8Character DecodeUtf8At(std::string_view text, std::size_t at) noexcept {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return {};
  }
  if (text.size() - at < length) return {};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (next & 0x3F);
  }
  if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return {};
  return {cp, length};
}

}  // namespace tarvo
