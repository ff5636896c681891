#pragma once
// Real-shaped texts of Brazilian (and a few Portuguese) stores, as tables of their own: names of
// clients and shops, addresses, products of a drugstore and of a laboratory, product groups,
// agreements. They are what the code page guess is judged on: each table can be written in any
// of the code pages a store's tables are found in and read back in any other.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/CodePageGuess.h"

namespace tarvo::test {

struct StoreTextTable {
  std::string name;                               // what it holds, for the figures
  std::vector<std::string> fields;                // the names of its text fields
  std::vector<std::vector<std::string>> records;  // UTF-8, one text per field
};

// The tables, each a few dozen to a few hundred records, upper case as the old DOS systems
// wrote them or mixed case as newer ones do; some with a handful of accented texts only.
std::vector<StoreTextTable> StoreTextTables();

// The code pages the tables are stored in and read in.
inline constexpr const char* kStoreCodePages[] = {"CP850", "CP860", "CP1252", "UTF-8"};

// Writes `table` as folder/fileName with its texts in `codePage` (a name of kStoreCodePages): one
// C field per text field, as wide as its longest text in bytes. The language driver byte names
// the code page where one does (UTF-8 has none: 0).
void WriteStoreTextTable(const std::filesystem::path& folder, const std::string& fileName, const StoreTextTable& table,
                         const char* codePage);

// A table written in `stored`, opened with the reader set to `read`: what the guess said, and
// how many of its texts read otherwise than they were written.
struct StoreTextReading {
  std::int64_t texts = 0;      // texts beyond ASCII
  std::int64_t differing = 0;  // of them, those `read` gives otherwise than `stored`
  CodePageVerdict verdict;
  // The suggested page reads every text as written (a page that differs from `stored` only in
  // letters the table does not use reads it right too).
  bool suggestedReadsRight = false;
};
StoreTextReading ReadStoreTextTable(const std::filesystem::path& folder, const StoreTextTable& table,
                                    const char* stored, const char* read);

}  // namespace tarvo::test
