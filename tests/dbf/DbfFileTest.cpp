// The dBase reader on its own: field types, code pages, the end of the data, and files
// that are damaged in every way we could think of.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "TempFolder.h"
#include "convert/Latin1.h"
#include "dbf/CodePage.h"
#include "dbf/DbfFile.h"
#include "dbf/SourceError.h"
#include "support/dbf/DbfWriter.h"

using namespace tarvo;

using tarvo::test::BuildDbf;
using tarvo::test::DbfFieldSpec;
using tarvo::test::DbfLayout;
using tarvo::test::DbfRecord;
using tarvo::test::WriteBytes;
using tarvo::test::WriteDbf;
using testing::HasSubstr;

namespace {

// One row of the type test: the descriptor to write, and the type and display name the reader must
// give it back. The field's own name also serves as the label in a failure's trace.
struct TypeCase {
  DbfFieldSpec field;
  TFieldType type;
  const char* name;
};

// Writes all the descriptors into one table without records and checks them by position, so row i
// of the cases must be field i of the file. For 'N' the width and decimals choose the type: 4
// digits still give SmallInt, 5 to 9 give Integer, and 10 digits, or a single decimal as in N4D1,
// give Float. 'F' is Float even at width 4 with no decimals.
TEST(DbfFile, ReportsTheFieldTypeOfEachDbaseType) {
  const std::vector<TypeCase> cases = {
      {{"C1", 'C', 10, 0}, TFieldType::ftString, "String"},
      {{"L1", 'L', 1, 0}, TFieldType::ftBoolean, "Boolean"},
      {{"N1", 'N', 1, 0}, TFieldType::ftSmallint, "SmallInt"},
      {{"N4", 'N', 4, 0}, TFieldType::ftSmallint, "SmallInt"},
      {{"N5", 'N', 5, 0}, TFieldType::ftInteger, "Integer"},
      {{"N9", 'N', 9, 0}, TFieldType::ftInteger, "Integer"},
      {{"N10", 'N', 10, 0}, TFieldType::ftFloat, "Float"},
      {{"N4D1", 'N', 4, 1}, TFieldType::ftFloat, "Float"},
      {{"N15D2", 'N', 15, 2}, TFieldType::ftFloat, "Float"},
      {{"F10D3", 'F', 10, 3}, TFieldType::ftFloat, "Float"},
      {{"F4", 'F', 4, 0}, TFieldType::ftFloat, "Float"},
      {{"D1", 'D', 8, 0}, TFieldType::ftDate, "Date"},
      {{"M1", 'M', 10, 0}, TFieldType::ftMemo, "Memo"},
      {{"B1", 'B', 10, 0}, TFieldType::ftBlob, "Blob"},
      {{"G1", 'G', 10, 0}, TFieldType::ftGraphic, "Graphic"},
      {{"AUTO", '+', 4, 0}, TFieldType::ftAutoInc, "AutoInc"},
      {{"I1", 'I', 4, 0}, TFieldType::ftInteger, "Integer"},
      {{"O1", 'O', 8, 0}, TFieldType::ftFloat, "Float"},
      {{"Y1", 'Y', 8, 0}, TFieldType::ftCurrency, "Currency"},
      {{"T1", 'T', 8, 0}, TFieldType::ftDateTime, "DateTime"},
      {{"TS", '@', 8, 0}, TFieldType::ftTimeStamp, "TimeStamp"},
      {{"X1", 'X', 3, 0}, TFieldType::ftUnknown, "Unknown"},
  };
  DbfLayout layout;
  for (const auto& c : cases) layout.push_back(c.field);
  TempFolder dir;
  WriteDbf(dir / "TYPES.DBF", layout, {});

  DbfFile file(dir / "TYPES.DBF");
  // An ASSERT, since the loop indexes Fields() by the number of cases and a shorter list would be
  // read past its end.
  ASSERT_EQ(file.Fields().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].field.name);
    EXPECT_EQ(file.Fields()[i].name, cases[i].field.name);
    EXPECT_EQ(file.Fields()[i].fieldType, cases[i].type);
    EXPECT_STREQ(FieldTypeName(file.Fields()[i].fieldType), cases[i].name);
  }
}

// Checks the names apart from any file, because types such as Word, BCD, FixedChar and Byte are
// not expected from any descriptor in the test above.
TEST(DbfFile, FieldTypeNamesAreTheOnesTheMismatchMessageShows) {
  const std::vector<std::pair<TFieldType, const char*>> names = {
      {TFieldType::ftString, "String"},       {TFieldType::ftSmallint, "SmallInt"},
      {TFieldType::ftInteger, "Integer"},     {TFieldType::ftWord, "Word"},
      {TFieldType::ftBoolean, "Boolean"},     {TFieldType::ftFloat, "Float"},
      {TFieldType::ftCurrency, "Currency"},   {TFieldType::ftBCD, "BCD"},
      {TFieldType::ftDate, "Date"},           {TFieldType::ftMemo, "Memo"},
      {TFieldType::ftAutoInc, "AutoInc"},     {TFieldType::ftDateTime, "DateTime"},
      {TFieldType::ftBlob, "Blob"},           {TFieldType::ftGraphic, "Graphic"},
      {TFieldType::ftFixedChar, "FixedChar"}, {TFieldType::ftShortint, "Shortint"},
      {TFieldType::ftByte, "Byte"},
  };
  for (const auto& [type, name] : names) EXPECT_STREQ(FieldTypeName(type), name);
}

// FindField gives a zero-based position, or -1 when there is none. The names are stored in mixed
// and lower case and asked for in either. "DESGRU2" is a prefix of "desgru21" and must still miss,
// so the whole name has to match.
TEST(DbfFile, FindsFieldsWithoutRegardToLetterCase) {
  TempFolder dir;
  WriteDbf(dir / "T.DBF", {{"CodGru21", 'C', 3, 0}, {"desgru21", 'C', 40, 0}}, {});
  DbfFile file(dir / "T.DBF");
  EXPECT_EQ(file.FindField("CODGRU21"), 0);
  EXPECT_EQ(file.FindField("codgru21"), 0);
  EXPECT_EQ(file.FindField("DESGRU21"), 1);
  EXPECT_EQ(file.FindField("DESGRU2"), -1);
}

// ---------------------------------------------------------------------------------------
// Where the data ends and which records count

DbfLayout OneText() { return {{"NOME", 'C', 6, 0}}; }

// Builds one-field records from pairs of text and deletion mark; true means the record is written
// as deleted.
std::vector<DbfRecord> Records(std::initializer_list<std::pair<const char*, bool>> values) {
  std::vector<DbfRecord> out;
  for (const auto& [text, deleted] : values) out.push_back(DbfRecord{{text}, deleted});
  return out;
}

// Of the records 0 to 4 only 1 and 3 are live. NextLive starts looking at the index it is given,
// itself included, so a walk begins with NextLive(0), goes on with NextLive(r + 1) and ends when
// the result reaches StoredRecords().
TEST(DbfFile, CountsOnlyRecordsNotMarkedDeleted) {
  TempFolder dir;
  WriteDbf(dir / "T.DBF", OneText(), Records({{"A", true}, {"B", false}, {"C", true}, {"D", false}, {"E", true}}));
  DbfFile file(dir / "T.DBF");
  EXPECT_EQ(file.StoredRecords(), 5);
  EXPECT_EQ(file.LiveRecords(), 2);
  EXPECT_EQ(file.NextLive(0), 1);
  EXPECT_EQ(file.NextLive(2), 3);
  EXPECT_EQ(file.NextLive(4), 5);  // none left: StoredRecords
}

// The tables the old systems wrote, as they wrote them: each opens and reads the records it
// holds, and says what the reader read past.
struct OldTableCase {
  // Describes the case and labels its failures in the trace.
  const char* what;
  DbfLayout layout;
  std::vector<DbfRecord> records;
  // Edits the finished bytes of the file, for states the writer does not produce by itself;
  // nullptr leaves them as built.
  std::function<void(std::vector<std::uint8_t>&)> change;  // after the fixture writer
  tarvo::test::DbfOptions options;
  // Three different numbers: what the header claims, how many records lie before the end of the
  // data, and how many of those are neither deleted nor carry a damaged flag.
  std::int64_t counted, stored, live;
  // Record numbers as a person counts them, from 1, unlike the zero-based indexes that NextLive
  // and Trimmed take.
  std::vector<std::int64_t> damagedFlags;
  std::vector<std::string> liveTexts;  // field 0 of each live record, in order
};

// Each case is built in memory, changed if it has a change, written and opened. The header's count
// may be larger than what is stored as long as an end-of-file mark explains the difference; a flag
// that is neither live nor deleted takes its record out of the walk and into the damaged list.
TEST(DbfFile, ReadsTheTablesTheOldSystemsWrote) {
  // Raw CP850 bytes, as the old system stored them: 0xC6 is "ã".
  const std::string longStored = "Cha Hortel\xC6 " + std::string(600, 'x');
  // The same text in UTF-8, where "ã" takes two bytes instead of one. The stored form is 612
  // bytes, more than a single width byte can express, so reading it whole shows that both bytes of
  // the width were used: 640 is 2 * 256 + 128.
  const std::string longName = "Cha Hortelã " + std::string(600, 'x');
  tarvo::test::DbfOptions lineFeed;
  lineFeed.descriptorEnd = 0x0A;
  // Gives the offset of record i, counted from 0. With a 65-byte header and 7-byte records (the
  // flag and six characters), record 2 begins at 65 + 2 * 7 = 79.
  const auto recordAt = [](std::size_t i) {
    return tarvo::test::DbfHeaderLength(OneText()) + i * tarvo::test::DbfRecordLength(OneText());
  };
  const std::vector<OldTableCase> cases = {
      {"a Clipper text field of 640 bytes (its high byte in the decimals byte), a field after it",
       {{"OBS", 'C', 640, 0}, {"UF", 'C', 2, 0}},
       {DbfRecord{{longStored, "SP"}}, DbfRecord{{"curta", "RS"}}},
       nullptr,
       {},
       2,
       2,
       2,
       {},
       {longName, "curta"}},
      {"a descriptor array ended by a line feed (a Pascal dBase library)",
       OneText(),
       Records({{"ANA", false}, {"BIA", false}}),
       nullptr,
       lineFeed,
       2,
       2,
       2,
       {},
       {"ANA", "BIA"}},
      {"a header counting 4 records, the end-of-file mark after 1",
       OneText(),
       Records({{"ANA", false}}),
       [](auto& b) { tarvo::test::PutU32(b, tarvo::test::kDbfRecordCountAt, 4); },
       {},
       4,
       1,
       1,
       {},
       {"ANA"}},
      {"the largest count, the mark after 2",
       OneText(),
       Records({{"ANA", false}, {"BIA", false}}),
       [](auto& b) { tarvo::test::PutU32(b, tarvo::test::kDbfRecordCountAt, 0xFFFFFFFF); },
       {},
       4294967295,
       2,
       2,
       {},
       {"ANA", "BIA"}},
      {"the mark in place of a counted record whose bytes are gone, a deleted record before it",
       OneText(),
       Records({{"ANA", false}, {"BIA", true}, {"CAIO", false}}),
       [recordAt](auto& b) {
         // Cuts the file where the third record would begin, which also drops the writer's own end
         // mark, and puts a mark there instead. The header still counts 3, so 2 are stored, and
         // the deleted BIA leaves 1 live.
         b.resize(recordAt(2));
         b.push_back(0x1A);
       },
       {},
       3,
       2,
       1,
       {},
       {"ANA"}},
      {"damaged flags, one of them the mark's byte with the records after it still there",
       OneText(),
       {DbfRecord{{"ANA"}}, DbfRecord{{"BIA"}, false, 'X'}, DbfRecord{{"CAIO"}, true}, DbfRecord{{"DIA"}, false, 0x1A},
        DbfRecord{{"EVA"}}, DbfRecord{{"FIA"}, false, 'D'}},
       nullptr,
       {},
       6,
       6,
       2,
       {2, 4, 6},
       {"ANA", "EVA"}},
  };
  TempFolder dir;
  // All cases reuse one file name. The reader lives inside the loop body, so it is gone before the
  // next case overwrites the file.
  for (const OldTableCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = BuildDbf(c.layout, c.records, c.options);
    if (c.change) c.change(bytes);
    WriteBytes(dir / "T.DBF", bytes);
    DbfFile file(dir / "T.DBF");
    EXPECT_EQ(file.Fields().size(), c.layout.size());
    // Bounded by both sizes, because the check of the count above is an EXPECT and lets the test
    // go on after a mismatch.
    for (std::size_t f = 0; f < c.layout.size() && f < file.Fields().size(); ++f)
      EXPECT_EQ(file.Fields()[f].length, c.layout[f].length);
    EXPECT_EQ(file.CountedRecords(), c.counted);
    EXPECT_EQ(file.StoredRecords(), c.stored);
    EXPECT_EQ(file.LiveRecords(), c.live);
    EXPECT_EQ(file.DamagedFlagCount(), static_cast<std::int64_t>(c.damagedFlags.size()));
    // The list is complete here because few flags are damaged; with many of them only the count
    // stays exact, as a later test shows. For the last case the flags at indexes 1, 3 and 5 are
    // reported as 2, 4 and 6.
    EXPECT_EQ(file.DamagedFlags(), c.damagedFlags);
    std::vector<std::string> texts;
    // The usual walk over live records. It skips deleted and damaged ones, so the texts collected
    // are field 0 of the live records in file order.
    for (std::int64_t r = file.NextLive(0); r < file.StoredRecords(); r = file.NextLive(r + 1))
      texts.push_back(file.Texts().ToUtf8(file.Trimmed(r, 0)));
    EXPECT_EQ(texts, c.liveTexts);
    // Only the case with the long text has a second field. Its offset follows from the width of
    // the first, so taking 640 for a smaller width would read "SP" from inside the long text.
    if (c.layout.size() > 1) {
      EXPECT_EQ(file.Trimmed(0, 1), "SP") << "the field after the long one";
    }
  }
}

// Many damaged flags: each counts, the first of them are named.
TEST(DbfFile, CountsEveryDamagedFlagAndNamesTheFirstOnes) {
  std::vector<DbfRecord> records;
  // The third member sets the flag byte directly. Even indexes get '#', which is no valid flag,
  // and odd ones the blank of a live record, so 50 records split into 25 damaged and 25 live.
  for (int i = 0; i < 50; ++i) records.push_back(DbfRecord{{"X"}, false, i % 2 == 0 ? '#' : ' '});
  TempFolder dir;
  WriteDbf(dir / "T.DBF", OneText(), records);
  DbfFile file(dir / "T.DBF");
  EXPECT_EQ(file.DamagedFlagCount(), 25);
  EXPECT_EQ(file.LiveRecords(), 25);
  ASSERT_FALSE(file.DamagedFlags().empty());
  // The list must stop short of the 25 damaged flags, which keeps it small for a badly damaged
  // table while DamagedFlagCount still tells the full number.
  EXPECT_LT(file.DamagedFlags().size(), 25u);
  // Indexes 0 and 2 are the first two damaged records, reported from 1 as records 1 and 3.
  EXPECT_EQ(file.DamagedFlags()[0], 1);
  EXPECT_EQ(file.DamagedFlags()[1], 3);
}

TEST(DbfFile, ReadsTablesWithAndWithoutTheEndOfFileMarkAndIgnoresBytesAfterTheCount) {
  TempFolder dir;
  tarvo::test::DbfOptions noMark;
  noMark.endOfFileMark = false;
  WriteDbf(dir / "A.DBF", OneText(), Records({{"A", false}, {"B", false}}), noMark);
  auto bytes = BuildDbf(OneText(), Records({{"A", false}, {"B", false}}));
  // Seven bytes shaped like one more live record: a blank flag and six characters. A reader that
  // went by the size of the file would find room for a third record; the count of 2 in the header
  // has to win.
  bytes.insert(bytes.end(), {' ', 'J', 'U', 'N', 'K', ' ', ' '});
  WriteBytes(dir / "B.DBF", bytes);
  for (const char* name : {"A.DBF", "B.DBF"}) {
    DbfFile file(dir / name);
    EXPECT_EQ(file.StoredRecords(), 2) << name;
    EXPECT_EQ(file.Trimmed(1, 0), "B") << name;
  }
}

// The memory this process holds (VmRSS of /proc/self/status), in bytes.
std::size_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  // The number follows the six characters of "VmRSS:". stoul skips the blanks before it and stops
  // at the unit, and the kernel reports kilobytes, hence the factor of 1024.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  // Reached when the file cannot be read or has no such line, so 0 means that nothing was
  // measured.
  return 0;
}

// A store's products table is a gigabyte; the reader's memory must not grow with it. The check
// at open and a walk hold no more of the file than the reader's buffer.
TEST(DbfFile, AWalkHoldsNoMoreOfTheFileInMemoryThanItsBuffer) {
#ifndef __linux__
  // GTEST_SKIP returns from the test, so nothing below it runs where ResidentBytes would have
  // nothing to read.
  GTEST_SKIP() << "the memory of the process is read from Linux's /proc/self/status";
#endif
  const DbfLayout layout = {{"A", 'C', 250, 0}, {"B", 'C', 250, 0}, {"C", 'C', 250, 0}, {"D", 'C', 250, 0}};
  std::vector<DbfRecord> records(16000, DbfRecord{{std::string(250, 'x'), "b", "c", "d"}, false});
  TempFolder dir;
  WriteDbf(dir / "BIG.DBF", layout, records);  // 16 MB
  // The fixture's own copy of the records is dropped before the baseline is taken, so that the
  // comparison is not made against a process still holding the whole table.
  records.clear();
  records.shrink_to_fit();
  constexpr std::size_t kMegabyte = std::size_t{1} << 20;
  // Taken before the reader is constructed, so that memory used by the check at open counts as
  // growth too.
  const std::size_t before = ResidentBytes();
  DbfFile file(dir / "BIG.DBF");
  std::size_t most = ResidentBytes();
  std::size_t read = 0;
  for (std::int64_t i = file.NextLive(0); i < file.StoredRecords(); i = file.NextLive(i + 1)) {
    for (int f = 0; f < 4; ++f) read += file.Trimmed(i, f).size();
    // Samples the memory once in 250 records, 64 times over the walk, since each sample opens and
    // parses a file of its own.
    if (i % 250 == 0) most = std::max(most, ResidentBytes());
  }
  // Each record gives 250 + 1 + 1 + 1 = 253 bytes once the padding is trimmed. The sum proves that
  // the walk read all the fields, without which the memory bound would mean little.
  EXPECT_EQ(read, 16000u * 253u);
  // The min keeps the unsigned subtraction from wrapping round to a huge number if the process
  // shrank below its baseline. The bound of 3 MB is well under the 16 MB of the file, so keeping
  // the table in memory would fail.
  EXPECT_LE(most - std::min(most, before), 3 * kMegabyte) << "the walk held more than its buffer";
}

// A file cut short after it opened: reading the records it no longer holds is an error that
// names the file, never a crash; the records before the cut read as they were.
TEST(DbfFile, ReadingRecordsCutAwaySinceTheOpenIsASourceError) {
  const DbfLayout layout = {{"A", 'C', 200, 0}};
  std::vector<DbfRecord> records;
  // Each record holds its own index as text, so a read from a wrong offset shows up as a wrong
  // number.
  for (int i = 0; i < 12000; ++i) records.push_back({{std::to_string(i)}, false});
  TempFolder dir;
  WriteDbf(dir / "CUT.DBF", layout, records);  // 2.4 MB
  DbfFile file(dir / "CUT.DBF");
  const std::uintmax_t size = std::filesystem::file_size(dir / "CUT.DBF");
  // Works the header's length back from the file's size: 12000 records of 201 bytes, the flag and
  // 200 characters, and one more byte at the end.
  const std::uintmax_t headerLength = size - 12000u * 201u - 1u;                     // the end-of-file mark
  // Done while the reader is open, so it still believes in 12000 records. What remains is 7000
  // whole records and 50 bytes of the next, which must count as gone although it has begun.
  std::filesystem::resize_file(dir / "CUT.DBF", headerLength + 7000u * 201u + 50u);  // record 7001 begun
  // Index 6999 is the last whole record and index 0 the first; both must be read correctly after
  // the cut.
  EXPECT_EQ(file.Trimmed(6999, 0), "6999");
  EXPECT_EQ(file.Trimmed(0, 0), "0");
  try {
    (void)file.Record(7000);
    ADD_FAILURE() << "read a record the file no longer holds";
  } catch (const SourceError& e) {
    // The index 7000 appears as record 7001 in the message, which counts from 1, and the total is
    // the one known at the open.
    EXPECT_EQ(std::string(e.what()), "'" + (dir / "CUT.DBF").string() +
                                         "' foi cortado enquanto era lido: já não tem o registro 7001 de 12000");
  }
  // Looking for the next live record has to read flags, so it must report the cut as well rather
  // than answer that no records are left.
  EXPECT_THROW((void)file.NextLive(9000), SourceError);
  EXPECT_EQ(file.NextLive(5), 5) << "the records still there are read again";
  EXPECT_EQ(file.Trimmed(5, 0), "5");
}

// Record 0 is empty in all four fields, record 1 has a value in each, and record 2 holds the
// doubtful contents: NUL bytes in the text, number and date, and '?' in the logical field.
TEST(DbfFile, BlankAndTrimmedContent) {
  TempFolder dir;
  WriteDbf(dir / "T.DBF", {{"C", 'C', 5, 0}, {"N", 'N', 6, 2}, {"L", 'L', 1, 0}, {"D", 'D', 8, 0}},
           {DbfRecord{{"", "", "", ""}}, DbfRecord{{" UN", "1.50", "T", "20240101"}},
            DbfRecord{{std::string("\0\0", 2), std::string(6, '\0'), "?", std::string(8, '\0')}}});
  DbfFile file(dir / "T.DBF");
  for (int f = 0; f < 4; ++f) EXPECT_TRUE(file.IsBlank(0, f)) << f;
  for (int f = 0; f < 4; ++f) EXPECT_FALSE(file.IsBlank(1, f)) << f;
  EXPECT_EQ(file.Trimmed(1, 0), " UN");  // leading blanks stay
  // NUL bytes are content in a character field, but no value in a number, logical or date.
  EXPECT_FALSE(file.IsBlank(2, 0));
  EXPECT_TRUE(file.IsBlank(2, 1));
  // '?' is how dBase writes a logical value that was not set, so it reads as blank, not as false.
  EXPECT_TRUE(file.IsBlank(2, 2));
  EXPECT_TRUE(file.IsBlank(2, 3));
}

// Blanks and padding looked at eight bytes at a time: a field wider than two words, with the
// one byte that matters at every position.
TEST(DbfFile, BlankAndTrimmedAtEveryPositionOfAWideField) {
  // 17 is two words of eight bytes and one byte over, so the positions cover the first word, the
  // second, the borders between them and the byte left for the tail.
  constexpr int kWidth = 17;
  struct Case {
    std::string text;     // C: raw bytes, N: all the field's bytes
    std::string trimmed;  // of the C field
    // What IsBlank must say of the same bytes in the character field and in the numeric one; the
    // two differ where the field holds only blanks and NULs.
    bool textBlank, numberBlank;
  };
  std::vector<Case> cases = {{"", "", true, true}};
  // Three contents for each position p: one 'X' among blanks, one NUL among blanks, and one blank
  // among NULs. For p = 3 the first is trimmed to three blanks and the 'X', 4 bytes, since only
  // the blanks on the right go.
  for (int p = 0; p < kWidth; ++p) {
    std::string mark(static_cast<std::size_t>(kWidth), ' ');
    mark[static_cast<std::size_t>(p)] = 'X';
    std::string nul(static_cast<std::size_t>(kWidth), ' ');
    nul[static_cast<std::size_t>(p)] = '\0';
    std::string nulsAndBlank(static_cast<std::size_t>(kWidth), '\0');
    nulsAndBlank[static_cast<std::size_t>(p)] = ' ';
    cases.push_back({mark, mark.substr(0, static_cast<std::size_t>(p) + 1), false, false});
    cases.push_back({nul, nul.substr(0, static_cast<std::size_t>(p) + 1), false, true});
    // A blank among NULs is trimmed only when it is the last byte: at p = 16 the text keeps 16
    // bytes, at any other p all 17, because the NULs after the blank are content. The number is
    // blank in either case.
    cases.push_back({nulsAndBlank, nulsAndBlank.substr(0, p + 1 == kWidth ? p : kWidth), false, true});
  }
  std::vector<DbfRecord> records;
  // Both fields get the same bytes, so one record tests the text rule and the number rule side by
  // side.
  for (const auto& c : cases) records.push_back(DbfRecord{{c.text, c.text}});
  TempFolder dir;
  WriteDbf(dir / "T.DBF", {{"C", 'C', kWidth, 0}, {"N", 'N', kWidth, 0}}, records);
  DbfFile file(dir / "T.DBF");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(cases[i].text));
    const auto index = static_cast<std::int64_t>(i);
    EXPECT_EQ(file.Trimmed(index, 0), cases[i].trimmed);
    EXPECT_EQ(file.IsBlank(index, 0), cases[i].textBlank);
    EXPECT_EQ(file.IsBlank(index, 1), cases[i].numberBlank);
  }
}

// ---------------------------------------------------------------------------------------
// Code pages

TEST(CodePage, LanguageDriverNamesTheCodePage) {
  // CP850 is also the answer for 0x00, 0x13 and 0xFF, so a table with one of these driver bytes
  // still gets a code page to be read with.
  const std::vector<std::pair<std::uint8_t, std::string>> cases = {
      {0x00, "CP850"}, {0x01, "CP437"}, {0x02, "CP850"},  {0x03, "CP1252"}, {0x08, "CP865"},  {0x1B, "CP437"},
      {0x24, "CP860"}, {0x25, "CP850"}, {0x26, "CP866"},  {0x37, "CP850"},  {0x57, "CP1252"}, {0x64, "CP852"},
      {0x65, "CP866"}, {0x66, "CP865"}, {0xC8, "CP1250"}, {0xC9, "CP1251"}, {0x13, "CP850"},  {0xFF, "CP850"},
  };
  // The cast makes a failure print the driver as a number; a std::uint8_t would go to the stream
  // as a character.
  for (const auto& [driver, name] : cases) EXPECT_EQ(CodePageForLanguageDriver(driver), name) << int(driver);
}

// Decodes UTF-8 into code points; fails the test on a malformed sequence.
std::vector<char32_t> CodePoints(const std::string& s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the first byte give the length of the sequence: 110 for two bytes, 1110 for
    // three, 11110 for four. A byte that matches none of them, such as a stray continuation byte,
    // gives 0 and is refused below.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + static_cast<std::size_t>(n) > s.size()) {
      ADD_FAILURE() << "malformed UTF-8";
      return out;
    }
    // Shifting the mask by n leaves the payload bits of the first byte, five for n = 2. For C3 A7
    // that is 3; the loop then makes (3 << 6) | 0x27 = 0xE7, which is "ç".
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// Shared by the test of single characters and the one of the Latin-1 conversion, so a name added
// here is covered by both.
const char* const kCodePages[] = {"CP437",  "CP850",  "CP852",  "CP860",  "CP865", "CP866",
                                  "CP1250", "CP1251", "CP1252", "CP737",  "CP857", "CP861",
                                  "CP863",  "CP1253", "CP1254", "CP1257", "CP874", "MACINTOSH"};

TEST(CodePage, EveryByteOfEveryCodePageBecomesItsOwnCharacter) {
  for (const char* name : kCodePages) {
    SCOPED_TRACE(name);
    CodePage cp(name);
    std::string all;
    // Starts at 1, which leaves NUL out, so byte b ends up at points[b - 1] and 255 characters are
    // expected.
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::vector<char32_t> points = CodePoints(cp.ToUtf8(all));
    // An ASSERT, because the loop below indexes the points by byte value.
    ASSERT_EQ(points.size(), 255u);                                            // one character per byte, none dropped
    EXPECT_EQ(std::set<char32_t>(points.begin(), points.end()).size(), 255u);  // no two alike
    for (int b = 1; b < 0x80; ++b) EXPECT_EQ(points[b - 1], static_cast<char32_t>(b));
  }
}

// Runs of ASCII go across a word at a time: a text converts as its bytes do one by one, whatever
// its length and wherever its other bytes stand, and however many buffers it fills.
TEST(CodePage, ATextConvertsAsItsBytesDoOneByOne) {
  for (const char* name : {"CP850", "CP1252", "CP866"}) {
    SCOPED_TRACE(name);
    CodePage cp(name);
    // The reference to compare with: each byte is converted as a text of its own, too short for a
    // run of ASCII to be taken a word at a time.
    auto oneByOne = [&](const std::string& text) {
      std::string out;
      for (char c : text) out += cp.ToUtf8(std::string(1, c));
      return out;
    };
    std::vector<std::pair<std::string, bool>> texts;  // the text, and whether it is all ASCII
    // Lengths 0 to 17 go past two words of eight bytes, and the loops inside put one byte from the
    // upper half at each position, so it falls before, on and after each word border.
    for (std::size_t length = 0; length <= 17; ++length) {
      const std::string ascii(length, 'a');
      texts.push_back({ascii, true});
      for (std::size_t p = 0; p < length; ++p) {
        for (const int b : {0x80, 0xC7, 0xFF}) {
          std::string text = ascii;
          text[p] = static_cast<char>(b);
          texts.push_back({text, false});
        }
      }
    }
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // The long texts mix ASCII runs with the whole range of bytes. The next one ends in a single
    // byte beyond ASCII after 1000 plain ones, which a conversion that stops looking too early
    // would get wrong.
    texts.push_back({all + all + all + all + all, false});  // more than one buffer of output
    texts.push_back({std::string(300, 'z') + all + std::string(1000, 'y') + "\x80", false});
    texts.push_back({std::string(1000, 'x'), true});
    for (const auto& [text, ascii] : texts) {
      SCOPED_TRACE(testing::PrintToString(text));
      EXPECT_EQ(cp.ToUtf8(text), oneByOne(text));
      // Starts from a string that is not empty, so that an AppendUtf8 that overwrote its target
      // instead of adding to it would be caught.
      std::string appended = "prefix";
      cp.Text(text).AppendUtf8(appended);
      EXPECT_EQ(appended, "prefix" + oneByOne(text));
      EXPECT_EQ(IsAscii(text), ascii);
    }
  }
}

// A text goes into ISO8859_1 straight from its code page exactly as its UTF-8 form does through
// the general conversion: the same bytes, the same count at every width, nothing written past
// the width, and the same blanks and controls trimmed from its end.
TEST(CodePage, ATextGoesToLatin1AsItsUtf8Does) {
  // Strips blanks, controls and NULs, that is, bytes up to 0x20. The cast matters: where char is
  // signed, a byte from 0x80 up is negative, would compare as less than a blank and so be cut off,
  // breaking the last character.
  auto trimRight = [](std::string s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
    return s;
  };
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::vector<std::string> texts = {"", "   ", "abc", all, all + "   ", std::string(300, 'z') + all};
  for (int b = 0; b < 256; ++b) {
    texts.push_back("abc" + std::string(1, static_cast<char>(b)));               // at the end, where trimming looks
    texts.push_back(std::string(1, static_cast<char>(b)) + "abcdefghijklmnop");  // before a run of ASCII
  }
  for (std::size_t length = 1; length <= 17; ++length)
    for (std::size_t p = 0; p < length; ++p)
      for (const int b : {0x80, 0xA0, 0xC7, 0xFF}) {
        std::string text(length, 'a');
        text[p] = static_cast<char>(b);
        texts.push_back(text);
      }
  for (const char* name : kCodePages) {
    SCOPED_TRACE(name);
    CodePage cp(name);
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::PrintToString(text));
      const std::string utf8 = cp.ToUtf8(text);
      // Trimming before the conversion to UTF-8 and trimming after it must give the same result,
      // including for the texts above that end in each of the 256 bytes.
      EXPECT_EQ(Utf8ToLatin1(trimRight(utf8)), Utf8ToLatin1(cp.Text(text).TrimmedRight().Utf8()));
      // Tries each width up to 20 and then goes on in steps of 97 to keep the long texts
      // affordable. The short texts are thereby tried at all widths from 0 to one more than their
      // length.
      for (std::size_t capacity = 0; capacity <= text.size() + 1; capacity += capacity < 20 ? 1 : 97) {
        // Eight '#' bytes follow the allowed width in both buffers. Comparing the whole buffers
        // finds a byte written past the width as well as a wrong one inside it.
        std::string expected(capacity + 8, '#'), got(capacity + 8, '#');
        const std::size_t n = Utf8ToLatin1(utf8, expected.data(), capacity);
        ASSERT_EQ(cp.Text(text).ToLatin1(got.data(), capacity), n) << capacity;
        ASSERT_EQ(got, expected) << capacity;
      }
    }
  }
}

// What each code page's bytes read as, from the code pages' published charts: the same on every
// system, whatever the system's own conversions would make of them.
TEST(CodePage, ReadsTheCharactersOfEachCodePage) {
  struct Case {
    const char* codePage;
    std::string bytes;
    std::string text;
  };
  // Some literals are split in two because a hexadecimal escape takes in all the hex digits that
  // follow it: joined to "es", the escape \xE4 would swallow the "e".
  const std::vector<Case> cases = {
      {"CP437", "\x80\x82\x81\x9C\xE1\xE3\xFB\xF1", "Çéü£ßπ√±"},
      {"CP850",
       "Importa\x87\xE4"
       "es S\xC6o Jo\xC6o \xF8\xD5\xFF",
       "Importações São João °ı\u00A0"},
      {"CP860",
       "Importa\x87\x94"
       "es \x8E\x99\x8F",
       "Importações ÃÕÂ"},
      {"CP1252",
       "Importa\xE7\xF5"
       "es \x80\x93\x94",
       "Importações €“”"},
      {"CP852",
       "\x9D\xA2"
       "d\xAB \xBD\xA2\x88\x86 \xE7\x9F\xFD",
       "Łódź Żółć ščř"},
      {"CP865", "\x9D\x9B\xAF\x92\x86", "Øø¤Æå"},
      {"CP866", "\x8F\xE0\xA8\xA2\xA5\xE2 \xF0\xF1 \xFC", "Привет Ёё №"},
      {"CP1251", "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8 \xB9", "Привет Ёё №"},
      {"CP1250",
       "\xA3\xF3"
       "d\x9F \x8Elu\x9Dou\xE8k\xFD",
       "Łódź Žluťoučký"},
      {"CP737", "\x80\x9F\xE3\xA4\x98 \x97\x96", "Αθήνα ΩΨ"},
      {"CP857", "\x98stanbul \xA7\x81\x9F\x8D", "İstanbul ğüşı"},
      {"CP861", "\xA5slenska \x8D\x8C \x97", "Íslenska Þð Ý"},
      {"CP863",
       "Qu\x82"
       "bec \x8E\x91\x86",
       "Québec ÀÈ¶"},
      {"CP1253", "\xC1\xE8\xDE\xED\xE1 \xA2\xB8", "Αθήνα ΆΈ"},
      {"CP1254", "\xDDstanbul \xF0\xFE\xFD", "İstanbul ğşı"},
      {"CP1257", "Lietuva \xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE", "Lietuva ąčęėįšųūž"},
      {"CP874", "\xC0\xD2\xC9\xD2\xE4\xB7\xC2", "ภาษาไทย"},
      {"MACINTOSH", "Caf\x8E \xC4\xB0\xAD\xB9", "Café ƒ∞≠π"},
      // Bytes the code page leaves undefined: the character of the same number, or a
      // private-use one where the code page already uses that (CP857 has Õ at 0xE5).
      {"CP1252", "\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
      {"CP1253", "\xAA\xD2\xFF", "ªÒÿ"},
      {"CP857", "\xD5\xE7\xF2", "\uF0D5\uF0E7\uF0F2"},
      {"CP874", "\xDB\xFF", "Ûÿ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(CodePage(c.codePage).ToUtf8(c.bytes), c.text);
  }
}

TEST(CodePage, EveryDriverOfTheTableIsAvailable) {
  for (int driver = 0; driver < 256; ++driver) {
    // An unknown name makes the constructor throw, as the next test shows, so this proves that
    // each of the 256 driver values leads to a page that can be built.
    EXPECT_NO_THROW(CodePage(CodePageForLanguageDriver(static_cast<std::uint8_t>(driver)))) << driver;
  }
}

TEST(CodePage, AnUnknownCodePageIsASourceError) { EXPECT_THROW(CodePage("NO-SUCH-CODEPAGE"), SourceError); }

// ---------------------------------------------------------------------------------------
// Damaged files: each must fail to open with a message naming the file, never crash or
// read outside the file (these run under AddressSanitizer in the sanitizer build).

DbfLayout TwoFields() { return {{"NOME", 'C', 10, 0}, {"VALOR", 'N', 8, 2}}; }

std::vector<std::uint8_t> ValidTable() {
  // Three records of 19 bytes after a 97-byte header and then the end mark, 155 bytes in all. The
  // damage cases count on these sizes and on the mark being the last byte.
  return BuildDbf(TwoFields(), {DbfRecord{{"ANA", "1.50"}}, DbfRecord{{"BIA", "2"}}, DbfRecord{{"CAIO", ""}}});
}

struct DamageCase {
  const char* what;
  // Changes a fresh copy of the valid table in place.
  std::function<void(std::vector<std::uint8_t>&)> damage;
  // A part of the expected message, enough to tell which check refused the file and not merely
  // that one did.
  const char* message;
};

// Each case breaks one thing in the valid table and names the complaint it must cause. Where a
// change could trip more than one check, the expected text also fixes which of them answers.
TEST(DbfFile, DamagedFilesFailToOpenWithAClearMessage) {
  using tarvo::test::PutU16;
  using tarvo::test::PutU32;
  // 32 bytes for the fixed part, 32 for each of the two descriptors and one for the terminator,
  // which therefore sits at index 96.
  const std::size_t header = tarvo::test::DbfHeaderLength(TwoFields());  // 97
  const std::vector<DamageCase> cases = {
      {"empty file", [](auto& b) { b.clear(); }, "curto demais para ter um cabeçalho (0 bytes)"},
      {"shorter than a header", [](auto& b) { b.resize(20); }, "curto demais para ter um cabeçalho (20 bytes)"},
      {"not a table",
       [](auto& b) {
         // At 38 bytes the text is long enough to pass the check of the length, so it is the first
         // byte, 'L' or 0x4C, that gets refused as a version.
         std::string t = "Lista de clientes, nada de dBase aqui.";
         b.assign(t.begin(), t.end());
       },
       "byte de versão desconhecido 0x4C"},
      {"version byte zero", [](auto& b) { b[0] = 0; }, "byte de versão desconhecido 0x00"},
      {"header length too small", [](auto& b) { PutU16(b, tarvo::test::kDbfHeaderLengthAt, 40); },
       "o cabeçalho de 40 bytes é pequeno demais"},
      {"header length past the file", [](auto& b) { PutU16(b, tarvo::test::kDbfHeaderLengthAt, 0xFFFF); },
       "é menor que o seu cabeçalho (65535 bytes)"},
      {"file cut inside the descriptors", [](auto& b) { b.resize(70); }, "é menor que o seu cabeçalho"},
      {"descriptor past the header", [](auto& b) { PutU16(b, tarvo::test::kDbfHeaderLengthAt, 80); },
       "a descrição do campo 2 passa do fim do cabeçalho"},
      {"no end mark", [header](auto& b) { b[header - 1] = 'X'; }, "a descrição do campo 3 passa do fim do cabeçalho"},
      {"end mark missing at the very end",
       [header](auto& b) {
         // With the header's length set to 96, the two descriptors fill it exactly and no byte is
         // left for a terminator. In the case before, the length stays 97 and the 'X' is taken for
         // the start of a third descriptor, hence the other message.
         b[header - 1] = 'X';
         PutU16(b, tarvo::test::kDbfHeaderLengthAt, 96);
       },
       "não termina dentro do cabeçalho"},
      {"zero fields", [](auto& b) { b[32] = 0x0D; }, "a tabela não tem campos"},
      {"zero fields, the header of the terminator alone",
       [](auto& b) {
         // The other numbers are made to agree with a table that has no fields: a 33-byte header,
         // a record of the deletion flag alone and no records. Nothing but the lack of fields is
         // left to complain about.
         b.resize(33);
         b[32] = 0x0D;
         tarvo::test::PutU16(b, tarvo::test::kDbfHeaderLengthAt, 33);
         tarvo::test::PutU16(b, tarvo::test::kDbfRecordLengthAt, 1);
         tarvo::test::PutU32(b, tarvo::test::kDbfRecordCountAt, 0);
       },
       "a tabela não tem campos"},
      {"field without a name", [](auto& b) { b[32] = 0; }, "o campo 1 não tem nome"},
      {"field of width zero", [](auto& b) { b[64 + 16] = 0; }, "o campo VALOR tem largura 0"},
      {"record length too short", [](auto& b) { PutU16(b, tarvo::test::kDbfRecordLengthAt, 5); },
       "o registro de 5 bytes não confere com os seus campos (1 + 18 bytes)"},
      {"record length zero", [](auto& b) { PutU16(b, tarvo::test::kDbfRecordLengthAt, 0); },
       "o registro de 0 bytes não confere"},
      {"record length too long", [](auto& b) { PutU16(b, tarvo::test::kDbfRecordLengthAt, 400); },
       "o registro de 400 bytes não confere"},
      {"more records counted than stored, no end mark",
       [](auto& b) {
         // Removing the end mark is what makes this an error. With a mark at the end of the data,
         // a count that is too high is accepted, as in the cases of the old systems' tables.
         b.pop_back();
         PutU32(b, tarvo::test::kDbfRecordCountAt, 1000);
       },
       "o cabeçalho conta 1000 registros, mas o arquivo tem 3"},
      {"last record cut short", [](auto& b) { b.resize(b.size() - 6); },
       "o cabeçalho conta 3 registros, mas o arquivo tem 2"},
      {"more records counted, no end mark",
       [](auto& b) {
         // The same with a count only one too high, so that a small difference is not let through
         // either.
         b.pop_back();
         PutU32(b, tarvo::test::kDbfRecordCountAt, 4);
       },
       "o cabeçalho conta 4 registros, mas o arquivo tem 3"},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = ValidTable();
    c.damage(bytes);
    auto path = dir / "DANIFICADO.DBF";
    WriteBytes(path, bytes);
    try {
      DbfFile file(path);
      ADD_FAILURE() << "opened";
    } catch (const SourceError& e) {
      // The path has to be in the message, so that whoever reads it knows which of several tables
      // is damaged.
      EXPECT_THAT(e.what(), HasSubstr(path.string()));
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

TEST(DbfFile, AFolderOrAMissingFileIsASourceErrorNamingThePath) {
  TempFolder dir;
  // The first path is the folder itself, which exists but is no file; the second names nothing at
  // all.
  for (auto path : {dir.Path(), dir / "NADA.DBF"}) {
    try {
      DbfFile file(path);
      ADD_FAILURE() << "opened " << path;
    } catch (const SourceError& e) {
      EXPECT_THAT(e.what(), HasSubstr(path.string()));
    }
  }
}

// Reads every field of every record the way TTable does; a damaged file that still opens
// must not lead a read outside the mapping.
void WalkEverything(const DbfFile& file) {
  for (std::int64_t r = file.NextLive(0); r < file.StoredRecords(); r = file.NextLive(r + 1)) {
    // The results are thrown away: only the reads matter. A SourceError goes through to the
    // caller, which decides whether it is acceptable.
    for (int f = 0; f < static_cast<int>(file.Fields().size()); ++f) {
      (void)file.IsBlank(r, f);
      (void)file.Texts().ToUtf8(file.Trimmed(r, f));
    }
  }
}

TEST(DbfFile, EveryTruncationOfAValidTableOpensOrFailsCleanly) {
  const auto valid = ValidTable();
  TempFolder dir;
  // Runs up to and including the full size, so the lengths go from the empty file through cuts in
  // the header, the descriptors and the records to the untouched table.
  for (std::size_t size = 0; size <= valid.size(); ++size) {
    std::vector<std::uint8_t> bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(size));
    WriteBytes(dir / "T.DBF", bytes);
    try {
      DbfFile file(dir / "T.DBF");
      // Either outcome is accepted, but only a SourceError is caught; another exception would fail
      // the test.
      WalkEverything(file);
    } catch (const SourceError&) {
    }
  }
}

TEST(DbfFile, RandomHeaderDamageOpensOrFailsCleanly) {
  const auto valid = ValidTable();
  const std::size_t header = tarvo::test::DbfHeaderLength(TwoFields());
  // A fixed seed, and a generator whose sequence the C++ standard defines, so a failing round
  // comes out the same on the next run.
  std::mt19937 rng(20240101);
  TempFolder dir;
  int opened = 0;
  for (int round = 0; round < 600; ++round) {
    auto bytes = valid;
    int flips = 1 + static_cast<int>(rng() % 4);
    // One to four bytes are overwritten, all of them inside the header; the records stay intact. A
    // byte may be hit twice or get its old value back, so some rounds damage less than others.
    for (int k = 0; k < flips; ++k) bytes[rng() % header] = static_cast<std::uint8_t>(rng());
    WriteBytes(dir / "T.DBF", bytes);
    try {
      DbfFile file(dir / "T.DBF");
      WalkEverything(file);
      ++opened;
    } catch (const SourceError&) {
    }
  }
  EXPECT_GT(opened, 0);  // damage to unchecked bytes (date, names) still opens
}

}  // namespace

namespace {

// The writer is what every layer's tests stand on; a typo in a field name or a value that
// does not fit must not write a table that quietly differs from what the test meant.
TEST(DbfWriter, RefusesRowsThatDoNotFitTheLayout) {
  TempFolder dir;
  using tarvo::test::DbfRow;
  // The layout has only NOME, six bytes wide, so NOMEX must be refused rather than left out of the
  // table without a word.
  EXPECT_THROW(tarvo::test::WriteTable(dir.Path(), "T.DBF", OneText(), {DbfRow{{"NOMEX", "A"}}}),
               std::invalid_argument);
  // Seven letters for a width of six: refused, not cut to "LONGES".
  EXPECT_THROW(tarvo::test::WriteTable(dir.Path(), "T.DBF", OneText(), {DbfRow{{"NOME", "LONGEST"}}}),
               std::invalid_argument);
  EXPECT_THROW(tarvo::test::WriteTable(dir.Path(), "T.DBF", OneText(), {DbfRow{{"NOME", "€"}}}),
               std::invalid_argument);  // not in 850
  // The field name is matched without regard to case, and the accented text is accepted because
  // its letters exist in the table's code page.
  EXPECT_NO_THROW(tarvo::test::WriteTable(dir.Path(), "T.DBF", OneText(), {DbfRow{{"nome", "ÇÃO"}}}));
}

}  // namespace
