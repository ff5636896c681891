#pragma once
// Which code page reads a table's texts as Portuguese. A table read in the wrong code page
// shows it in its accented letters: CP850's "SÃO PAULO" read as CP1252 is "SÇO PAULO", its
// "ÁGUAS" is "µGUAS"; the characters are often ones Portuguese text uses, so a look at each
// character alone misses them. The texts are read under each candidate code page and each
// character beyond ASCII is judged with its neighbours: "Ç" after "S", "Ã" before "P" or a
// sign inside a word is no Portuguese; "ÇÃO", "ÁGUAS" and "Nº 5" are.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/CodePage.h"

namespace tarvo {

// The characters of a text beyond ASCII that read as Portuguese, and those that do not
// (neither is counted for a sign standing alone, which proves nothing).
struct PortugueseReading {
  std::int64_t good = 0;
  std::int64_t bad = 0;
  std::int64_t Score() const { return good - bad; }
};
PortugueseReading ReadAsPortuguese(std::string_view utf8);

// The code pages a store's tables are found in, in the order a tie is settled: the DOS one of
// the old system, the Windows one (which reads ISO 8859-1 texts as they are), UTF-8 and the
// Portuguese DOS one.
inline constexpr const char* kCandidateCodePages[] = {"CP850", "CP1252", "UTF-8", "CP860"};

// The candidate code page that reads `texts` (their stored bytes) as Portuguese clearly better
// than `inUse` does, or nullptr: never when `inUse` reads them as Portuguese (no character
// that reads as none), and only on enough evidence that another reads them right.
const char* BetterCodePage(const std::vector<std::string>& texts, const CodePage& inUse);

}  // namespace tarvo
