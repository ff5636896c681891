#include "dbf/CodePageGuess.h"

#include <algorithm>
#include <cstring>

#include "convert/Utf8.h"

namespace tarvo {

namespace {

// The code points of a UTF-8 text; a malformed byte gives U+FFFD, which reads as nothing
// Portuguese.
std::u32string CodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const tarvo::Utf8Character c = tarvo::DecodeUtf8At(s, i);
    out.push_back(c.length == 0 ? U'\uFFFD' : c.codePoint);
    i += c.length == 0 ? 1 : c.length;
  }
  return out;
}

// Latin-1 letters folded to upper case (the lower ones are 0x20 above, but for ÷ and ÿ).
char32_t Upper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  return c;
}

bool IsAsciiLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Letters of Portuguese words, accented ones included (and È, Ñ of names).
bool IsPortugueseLetter(char32_t c) {
  if (IsAsciiLetter(c)) return true;
  static constexpr char32_t kAccented[] = U"ÀÁÂÃÇÈÉÊÍÑÓÔÕÚÜ";
  const char32_t u = Upper(c);
  for (char32_t a : kAccented)
    if (a != 0 && a == u) return true;
  return false;
}

// Any letter at all: a letter of another language is still a letter, for its neighbours.
bool IsLetter(char32_t c) {
  if (IsPortugueseLetter(c)) return true;
  return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F);
}

bool IsOneOf(char32_t c, std::u32string_view set) { return set.find(Upper(c)) != std::u32string_view::npos; }

bool IsVowel(char32_t c) { return IsOneOf(c, U"AEIOUÀÁÂÃÉÊÍÓÔÕÚÜ"); }

// +1: reads as Portuguese here; -1: does not; 0: proves nothing.
int Judge(char32_t prev, char32_t c, char32_t next) {
  const bool letterBefore = IsLetter(prev), letterAfter = IsLetter(next);
  const char32_t u = Upper(c);
  if (IsPortugueseLetter(c)) {
    switch (u) {
      case U'Ã':
      case U'Õ':  // ÃO, ÃE, ÃS, ÕES, or the word's end: IRMÃ, PÕE
        return letterBefore && (!letterAfter || IsOneOf(next, U"OES")) ? 1 : -1;
      case U'Ç':  // after a vowel or N, R, L, before A, O, U: AÇÃO, LANÇA, MARÇO
        return (IsVowel(prev) || IsOneOf(prev, U"NRL")) && IsOneOf(next, U"AOUÃÕÁÓÚ") ? 1 : -1;
      case U'Ü':  // LINGÜIÇA, AGÜENTAR
        return IsOneOf(prev, U"GQ") && IsOneOf(next, U"EIÉÍ") ? 1 : -1;
      case U'È':
      case U'Ñ':
        return 0;
      case U'À':
        return letterBefore && letterAfter ? -1 : 1;
      default:  // Á É Í Ó Ú Â Ê Ô: part of a word, or a word of their own (É)
        return letterBefore || letterAfter ? 1 : 0;
    }
  }
  if (IsLetter(c)) return -1;  // Ò, ß, þ, Ý, Ä...: no Portuguese word has them
  if (c == 0xFFFD || (c >= 0x80 && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF) || (c >= 0x2500 && c <= 0x259F))
    return -1;                              // an undefined byte, a malformed sequence, box drawing
  if (c == U'ª' || c == U'º' || c == U'°')  // Nº, 1ª, 30°
    return letterBefore && letterAfter ? -1 : 0;
  // A sign: inside a word it stands for a letter misread; at a word's edge only quotes,
  // an ellipsis and the like belong there.
  if (c == U'’') return 0;  // an apostrophe: D’OESTE
  if (letterBefore && letterAfter) return -1;
  if (letterAfter && !IsOneOf(c, U"“«‘")) return -1;
  if (letterBefore && !IsOneOf(c, U"”»’…")) return -1;
  return 0;
}

}  // namespace

PortugueseReading ReadAsPortuguese(std::string_view utf8) {
  PortugueseReading reading;
  const std::u32string cps = CodePoints(utf8);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (cps[i] < 0x80) continue;
    const int judged = Judge(i > 0 ? cps[i - 1] : U' ', cps[i], i + 1 < cps.size() ? cps[i + 1] : U' ');
    if (judged > 0) ++reading.good;
    if (judged < 0) ++reading.bad;
  }
  return reading;
}

const char* BetterCodePage(const std::vector<std::string>& texts, const CodePage& inUse) {
  const auto read = [&](const CodePage& page) {
    PortugueseReading total;
    for (const std::string& text : texts) {
      const PortugueseReading r = ReadAsPortuguese(page.ToUtf8(text));
      total.good += r.good;
      total.bad += r.bad;
    }
    return total;
  };
  const PortugueseReading now = read(inUse);
  if (now.bad == 0) return nullptr;  // read as Portuguese: nothing to say
  const char* best = nullptr;
  PortugueseReading bestReading;
  for (const char* name : kCandidateCodePages) {
    if (std::strcmp(name, inUse.Name()) == 0) continue;
    const PortugueseReading r = read(CodePage(name));
    if (!best || r.Score() > bestReading.Score()) {
      best = name;
      bestReading = r;
    }
  }
  // Clearly better: more than a character or two of evidence, and most of what reads wrong
  // now reads right there.
  const std::int64_t margin = std::max<std::int64_t>(3, (now.good + now.bad) / 4);
  if (bestReading.Score() - now.Score() < margin || bestReading.bad * 3 > now.bad) return nullptr;
  return best;
}

}  // namespace tarvo
