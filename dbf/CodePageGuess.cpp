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

// The lead characters of UTF-8's two-byte sequences for Latin-1 letters and signs, as CP1252
// reads them: "ã" becomes "Ã£", "Nº" becomes "NÂº", "’" becomes "â€™".
bool IsUtf8LeadAsCp1252(char32_t c) {
  const char32_t u = Upper(c);
  return u == U'Ã' || u == U'Â';
}

// +1: reads as Portuguese here; -1: does not; 0: proves nothing.
int Judge(char32_t prev, char32_t c, char32_t next) {
  const bool letterBefore = IsLetter(prev), letterAfter = IsLetter(next);
  const char32_t u = Upper(c);
  // No Portuguese word puts another character beyond ASCII right after "Ã" or "Â": that is a
  // UTF-8 text read as CP1252, the lead byte and what follows it.
  if (IsUtf8LeadAsCp1252(c) && next >= 0x80) return -1;
  if (IsUtf8LeadAsCp1252(prev)) return -1;
  if (IsPortugueseLetter(c)) {
    switch (u) {
      case U'Ã':
      case U'Õ':  // ÃO, ÃE, ÃS, ÕES, or the word's end: IRMÃ, PÕE
        return letterBefore && (!letterAfter || IsOneOf(next, U"OES")) ? 1 : -1;
      case U'Ç':  // after a letter, before A, O, U: AÇÃO, LANÇA, MARÇO, CONFECÇÕES, FICÇÃO, PÇA
        // But for S and Ç: no name of a shop, a product or a street has them before a Ç, and
        // "SÇO" and "AÇÇO" are what CP1252 makes of CP850's "SÃO" and "AÇÃO".
        return letterBefore && !IsOneOf(prev, U"SÇ") && IsOneOf(next, U"AOUÃÕÁÓÚ") ? 1 : -1;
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

namespace {

// A text of the table as the page in use reads it, with its score there.
struct InUseText {
  const std::string* bytes;
  std::string utf8;
  std::int64_t score;
};

// What one candidate page makes of the texts that it reads differently from the page in use.
struct CandidateJudgement {
  const char* name = nullptr;
  std::int64_t differing = 0, better = 0, worse = 0, gain = 0;
  std::int64_t recordsBetter = 0, recordsWorse = 0;
  std::int64_t recordsClearlyBetter = 0, recordsClearlyWorse = 0;
  std::int64_t gainOfRecordsBetter = 0;  // what the records that read better here gain
  struct Example {
    TextReadTwoWays text;
    std::int64_t gain;
  };
  std::vector<Example> better_, worse_;
};

// Keeps the `n` examples of largest gain (the first met on a tie), one per text as read now.
void Keep(std::vector<CandidateJudgement::Example>& kept, CandidateJudgement::Example example, std::size_t n) {
  for (const auto& k : kept)
    if (k.text.inUse == example.text.inUse) return;
  const auto at = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.gain < example.gain; });
  kept.insert(at, std::move(example));
  if (kept.size() > n) kept.pop_back();
}

constexpr std::size_t kExamples = 3;
constexpr std::size_t kInUseExamples = 2;
// A record reads clearly better in a page when its texts gain this much there.
constexpr std::int64_t kClearRecordGain = 2;

CandidateJudgement JudgeCandidate(const char* name, const std::vector<std::vector<InUseText>>& records) {
  const CodePage page(name);
  CandidateJudgement j;
  j.name = name;
  for (const std::vector<InUseText>& record : records) {
    std::int64_t recordGain = 0;
    for (const InUseText& text : record) {
      std::string read = page.ToUtf8(*text.bytes);
      if (read == text.utf8) continue;
      ++j.differing;
      const std::int64_t gain = ReadAsPortuguese(read).Score() - text.score;
      recordGain += gain;
      j.gain += gain;
      if (gain > 0) {
        ++j.better;
        Keep(j.better_, {{text.utf8, std::move(read)}, gain}, kExamples);
      } else if (gain < 0) {
        ++j.worse;
        Keep(j.worse_, {{text.utf8, std::move(read)}, -gain}, kInUseExamples);
      }
    }
    if (recordGain > 0) {
      ++j.recordsBetter;
      j.gainOfRecordsBetter += recordGain;
    }
    if (recordGain < 0) ++j.recordsWorse;
    if (recordGain >= kClearRecordGain) ++j.recordsClearlyBetter;
    if (recordGain <= -kClearRecordGain) ++j.recordsClearlyWorse;
  }
  return j;
}

}  // namespace

CodePageVerdict JudgeCodePage(const std::vector<std::vector<std::string>>& records, const CodePage& inUse) {
  CodePageVerdict verdict;
  verdict.inUse = inUse.Name();
  std::vector<std::vector<InUseText>> read;
  read.reserve(records.size());
  for (const std::vector<std::string>& record : records) {
    std::vector<InUseText>& texts = read.emplace_back();
    for (const std::string& bytes : record) {
      std::string utf8 = inUse.ToUtf8(bytes);
      const std::int64_t score = ReadAsPortuguese(utf8).Score();
      texts.push_back({&bytes, std::move(utf8), score});
    }
  }
  std::vector<CandidateJudgement> candidates;
  for (const char* name : kCandidateCodePages)
    if (std::strcmp(name, inUse.Name()) != 0) candidates.push_back(JudgeCandidate(name, read));
  if (candidates.empty()) return verdict;

  // The page that reads the differing texts best; on a tie, the first in the candidates' order.
  const CandidateJudgement* best = &candidates.front();
  for (const CandidateJudgement& c : candidates)
    if (c.gain > best->gain) best = &c;
  // Clearly better: most of the texts that read otherwise there read better, and by more than a
  // character's worth.
  const bool clearlyBetter = best->better >= 2 && best->gain >= 3 && best->worse * 4 <= best->better;
  // A table of two pages: the page whose records read clearly better in it, beside records that
  // read clearly better as they are read now.
  const CandidateJudgement* other = nullptr;
  for (const CandidateJudgement& c : candidates)
    if (c.recordsClearlyBetter >= CodePageVerdict::kMixedRecords &&
        c.recordsClearlyWorse >= CodePageVerdict::kMixedRecords &&
        (!other || c.gainOfRecordsBetter > other->gainOfRecordsBetter))
      other = &c;
  const CandidateJudgement* chosen = clearlyBetter ? best : other;
  if (!chosen) return verdict;

  verdict.suggested = chosen->name;
  verdict.differing = chosen->differing;
  verdict.betterSuggested = chosen->better;
  verdict.betterInUse = chosen->worse;
  verdict.recordsSuggested = chosen->recordsBetter;
  verdict.recordsInUse = chosen->recordsClearlyWorse >= CodePageVerdict::kMixedRecords ? chosen->recordsWorse : 0;
  for (const auto& e : chosen->better_) verdict.examples.push_back(e.text);
  if (verdict.Mixed())
    for (const auto& e : chosen->worse_) verdict.inUseExamples.push_back(e.text);
  return verdict;
}

const char* BetterCodePage(const std::vector<std::string>& texts, const CodePage& inUse) {
  std::vector<std::vector<std::string>> records;
  records.reserve(texts.size());
  for (const std::string& text : texts) records.push_back({text});
  return JudgeCodePage(records, inUse).suggested;
}

}  // namespace tarvo
