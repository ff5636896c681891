// The odd-text check against a wrong code page, on real Brazilian names: the IBGE's
// municipalities of five states and the 27 states, as published (mixed case) and as a store's
// old system keeps them (upper case), each table stored in CP850, CP1252 and UTF-8 (glibc's
// iconv converts them) and read in each of the three. A table read in its own code page is
// never flagged; one read in another is, with the code page it is in.
#include "dbf/CodePageGuess.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dbf/TTable.h"
#include "support/dbf/DbfWriter.h"

using namespace tarvo;

namespace {

std::string Converted(const std::string& utf8, const char* to) {
  if (std::string(to) == "UTF-8") return utf8;
  iconv_t cd = iconv_open(to, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
  std::string in = utf8, out(utf8.size() * 4, '\0');
  char* inp = in.data();
  char* outp = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  EXPECT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1)) << utf8 << " in " << to;
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

std::string Upper(const std::string& utf8) {
  // The names' letters are Latin-1 ones: ASCII and two-byte sequences whose lower case is 0x20
  // above the upper.
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 'a' && c <= 'z') out += static_cast<char>(c - 0x20);
    else if (c == 0xC3 && i + 1 < utf8.size()) {
      const auto d = static_cast<unsigned char>(utf8[++i]);
      out += static_cast<char>(c);
      out += static_cast<char>(d >= 0xA0 && d <= 0xBE && d != 0xB7 ? d - 0x20 : d);
    } else out += static_cast<char>(c);
  }
  return out;
}

// name -> texts (UTF-8)
std::map<std::string, std::vector<std::string>> Tables() {
  std::map<std::string, std::vector<std::string>> tables;
  for (const char* file : {"municipios-ibge.txt", "estados-ibge.txt"}) {
    std::ifstream in(std::string(TARVO_TEST_DATA) + "/" + file);
    EXPECT_TRUE(in) << file;
    std::string line;
    while (std::getline(in, line)) {
      const std::string uf = line.substr(0, 2), name = line.substr(3);
      const std::string stem = std::string(file).substr(0, 7);
      tables[stem + " (Brasil)"].push_back(name);
      tables[stem + " (Brasil, maiúsculas)"].push_back(Upper(name));
      if (stem == "municip") {
        tables[stem + " " + uf].push_back(name);
        tables[stem + " " + uf + " (maiúsculas)"].push_back(Upper(name));
      }
    }
  }
  return tables;
}

TEST(CodePageGuess, NamesTheCodePageOfEveryMisreadTableAndNeverFlagsOneReadRight) {
  const char* const kPages[] = {"CP850", "CP1252", "UTF-8"};
  int misread = 0, misreadFlagged = 0, misreadNamed = 0, right = 0, rightFlagged = 0;
  int byCharacterAlone = 0;  // misread tables where a character alone (HasOddCharacters) shows
  for (const auto& [name, texts] : Tables()) {
    for (const char* stored : kPages) {
      std::vector<std::string> bytes;
      for (const std::string& t : texts) bytes.push_back(Converted(t, stored));
      for (const char* read : kPages) {
        SCOPED_TRACE(name + " stored in " + stored + ", read as " + read);
        const char* guess = BetterCodePage(bytes, CodePage(read));
        if (std::string(stored) == read) {
          ++right;
          if (guess) ++rightFlagged;
          EXPECT_EQ(guess, nullptr) << guess;
        } else {
          ++misread;
          bool odd = false;
          for (const std::string& b : bytes) odd = odd || CodePage(read).HasOddCharacters(b);
          if (odd) ++byCharacterAlone;
          if (guess) ++misreadFlagged;
          if (guess && std::string(guess) == stored) ++misreadNamed;
          EXPECT_STREQ(guess, stored);
        }
      }
    }
  }
  std::printf(
      "misread tables: %d, flagged %d (%d naming the right code page; a character alone shows in %d); "
      "tables read right: %d, flagged %d\n",
      misread, misreadFlagged, misreadNamed, byCharacterAlone, right, rightFlagged);
}

// Through the reader: a clients table stored in CP850 whose header says CP1252 (a wrong
// language driver byte) names CP850, and all its texts beyond ASCII count as odd.
TEST(CodePageGuess, ATableReadInTheWrongCodePageSaysWhichOneItIsIn) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tarvo-code-page-guess";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::vector<tarvo::test::DbfRow> rows;
  for (const char* name : {"SÃO PAULO", "ÁGUAS DE SÃO PEDRO", "CONCEIÇÃO DO COITÉ", "RIO BRANCO", "MACEIÓ"})
    rows.push_back({{"CIDCLIE1", name}});
  tarvo::test::DbfOptions options;
  options.languageDriver = 0x02;  // CP850
  tarvo::test::WriteTable(folder, "CLIEN01I.DBF", tarvo::test::OrigClientesLayout(), rows, options);
  {
    std::vector<std::uint8_t> bytes;
    std::ifstream in(folder / "CLIEN01I.DBF", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    bytes[tarvo::test::kDbfLanguageDriverAt] = 0x03;  // says CP1252
    tarvo::test::WriteBytes(folder / "CLIEN01I.DBF", bytes);
  }
  for (const auto& [setting, guess] :
       std::vector<std::pair<std::string, const char*>>{{"", "CP850"}, {"CP850", nullptr}, {"UTF-8", "CP850"}}) {
    SCOPED_TRACE("code page setting '" + setting + "'");
    TTable table("OrigClientes", "CLIEN01I.DBF", folder.string());
    TField cidade(table, "CIDCLIE1", TFieldType::ftString, 25);
    table.SetCodePage(setting);
    table.Open();
    EXPECT_STREQ(table.BetterCodePageName(), guess);
    int odd = 0;
    for (table.First(); !table.Eof(); table.Next()) odd += cidade.HasOddCharacters() ? 1 : 0;
    EXPECT_EQ(odd, guess ? 4 : 0) << "every text beyond ASCII of a misread table, none of a table read right";
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
