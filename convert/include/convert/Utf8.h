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

// How many bytes at the end of `text` begin a character that the text does not finish (0 to
// 3): what a writer that must never split a character keeps back for its next write. Those
// bytes begin a character when the decoder takes them with the rest of a character added; a
// rest of 0x80s or of 0xBFs, since the one second byte a lead allows is at least one of the
// two ends of 0x80..0xBF.
inline std::size_t Utf8CutTail(std::string_view text) noexcept {
  for (std::size_t tail = 1; tail <= 3 && tail <= text.size(); ++tail) {
    const auto lead = static_cast<unsigned char>(text[text.size() - tail]);
    if ((lead & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length <= tail) return 0;
    for (const char rest : {'\x80', '\xBF'}) {
      std::string_view begun = text.substr(text.size() - tail);
      char whole[4] = {};
      for (std::size_t k = 0; k < length; ++k) whole[k] = k < begun.size() ? begun[k] : rest;
      if (DecodeUtf8At(std::string_view(whole, length), 0).length == length) return tail;
    }
    return 0;
  }
  return 0;
}

}  // namespace tarvo
