// The reader's built-in code page tables are glibc iconv's characters, byte for byte, for every
// code page a language driver can name. Where this fails, iconv has changed or the tables were
// edited: make them again (cmake --build build --target code_page_tables) and look at the diff.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "CodePageTables.h"
#include "IconvCodePages.h"
#include "dbf/CodePage.h"

using namespace tarvo;

TEST(CodePageTables, HoldIconvsCharacterForEveryByte) {
  for (const CodePageTable& table : CodePageTables()) {
    SCOPED_TRACE(table.name);
    const std::array<char16_t, 128> iconv = tarvo::test::IconvUpperHalf(table.name);
    for (int i = 0; i < 128; ++i) {
      EXPECT_EQ(static_cast<unsigned>(table.upper[i]), static_cast<unsigned>(iconv[i])) << "byte " << 0x80 + i;
    }
  }
}

TEST(CodePageTables, AreThoseOfTheLanguageDriversNoMoreNoLess) {
  std::set<std::string> named;
  for (int driver = 0; driver < 256; ++driver)
    named.insert(CodePageForLanguageDriver(static_cast<std::uint8_t>(driver)));
  std::set<std::string> tabled;
  for (const CodePageTable& table : CodePageTables()) EXPECT_TRUE(tabled.insert(table.name).second) << table.name;
  EXPECT_EQ(tabled, named);
}
