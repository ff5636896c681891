#pragma once
// Which code page reads a table's texts as Portuguese. A table read in the wrong code page
// shows it in its accented letters: CP850's "SÃO PAULO" read as CP1252 is "SÇO PAULO", its
// "ÁGUAS" is "µGUAS"; UTF-8's "Nº" read as CP1252 is "NÂº". The characters are often ones
// Portuguese text uses, so a look at each character alone misses them: each character beyond
// ASCII is judged with its neighbours ("Ç" after a letter and before A, O or U is Portuguese,
// "Ç" after a blank is not; "Ã" before a sign is what UTF-8 read as CP1252 looks like).
//
// Two code pages are compared only on the texts they read differently: the letters both read
// alike (the "ó", "ç" and "é" that CP850 and CP860 share) prove nothing either way, however
// many of them a table holds. Each record is judged as well, so that a table whose records
// were written in two code pages (by a DOS program, and later by a Windows one) is told as
// such.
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

// One stored text as the page in use reads it and as the suggested one does (UTF-8 both).
struct TextReadTwoWays {
  std::string inUse;
  std::string suggested;
};

// What the guess found in a table's texts.
struct CodePageVerdict {
  const char* inUse = "";
  // The page that reads the texts as Portuguese better than the one in use, or nullptr: the
  // one in use reads them as well as any other.
  const char* suggested = nullptr;
  // Texts that the two pages read differently, and of them those that read better in each.
  std::int64_t differing = 0;
  std::int64_t betterSuggested = 0;
  std::int64_t betterInUse = 0;
  // Records whose texts read better in each page (a record whose texts read alike, or as well,
  // in both counts in neither).
  std::int64_t recordsSuggested = 0;
  std::int64_t recordsInUse = 0;
  // A few texts that read better in the suggested page, the clearest first; for a table that
  // mixes two pages, a few that read better in the page in use too.
  std::vector<TextReadTwoWays> examples;
  std::vector<TextReadTwoWays> inUseExamples;

  // The records are in two code pages: some read clearly better in each.
  bool Mixed() const { return suggested != nullptr && recordsInUse >= kMixedRecords; }
  static constexpr std::int64_t kMixedRecords = 2;
};

// Judges the texts of a table's records (each record's stored texts beyond ASCII) under the
// page in use and every candidate. A page is suggested on enough evidence only: most of the
// texts that read differently read better there, or, for a table of two pages, some records
// read clearly better in each.
CodePageVerdict JudgeCodePage(const std::vector<std::vector<std::string>>& records, const CodePage& inUse);

// The suggested page of JudgeCodePage for texts each of a record of its own, or nullptr.
const char* BetterCodePage(const std::vector<std::string>& texts, const CodePage& inUse);

}  // namespace tarvo
