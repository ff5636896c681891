// The code page guess on real-shaped tables of Brazilian and Portuguese stores (clients, shops,
// addresses, products, groups, agreements), each written by the fixture writer in CP850, CP860,
// CP1252 and UTF-8 and read through the reader in each: every misreading that shows in three
// texts or more is told with a page that reads the table right, and no table read right is
// told anything. Then the cases that used to slip through, one by one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "dbf/CodePageGuess.h"
#include "dbf/TTable.h"
#include "support/dbf/DbfWriter.h"
#include "support/dbf/StoreTexts.h"

using namespace tarvo;

namespace {

TEST(CodePageVerdict, TellsEveryMisreadStoreTableWithARightPageAndNothingOfOneReadRight) {
  TempFolder dir;
  for (const test::StoreTextTable& table : test::StoreTextTables()) {
    for (const char* stored : test::kStoreCodePages) {
      for (const char* read : test::kStoreCodePages) {
        SCOPED_TRACE(table.name + " stored in " + stored + ", read as " + read);
        const test::StoreTextReading r = test::ReadStoreTextTable(dir.Path(), table, stored, read);
        if (r.differing == 0) {
          EXPECT_EQ(r.verdict.suggested, nullptr) << r.verdict.suggested;
          continue;
        }
        if (r.differing < 3) continue;  // too little to go on: either answer is sound
        ASSERT_NE(r.verdict.suggested, nullptr) << r.differing << " texts read otherwise";
        EXPECT_TRUE(r.suggestedReadsRight) << r.verdict.suggested;
        EXPECT_FALSE(r.verdict.Mixed()) << "one page only";
        EXPECT_FALSE(r.verdict.examples.empty());
        for (const TextReadTwoWays& e : r.verdict.examples) EXPECT_NE(e.inUse, e.suggested);
      }
    }
  }
}

// The texts that tell the pages apart, each as the wrong page makes it and as it is: each
// character beyond ASCII judged with its neighbours.
TEST(CodePageVerdict, JudgesTheCharactersOfRealTextsWithTheirNeighbours) {
  struct Case {
    const char* text;
    int good, bad;
  };
  const Case cases[] = {
      // "Ç" after any letter but S and Ç, before A, O or U.
      {"CONFECÇÕES IRMAOS PAIM LTDA.", 2, 0},
      {"FICÇÃO", 2, 0},
      {"ACÇÃO", 2, 0},
      {"EXCEPÇÃO", 2, 0},
      {"PÇA. DA MATRIZ", 1, 0},
      {"SÇO PAULO", 0, 1},
      {"CONCEIÇÇO", 0, 2},
      // UTF-8 read as CP1252: "Â" or "Ã" and a sign.
      {"R. VINTE E UN NÂº262", 0, 2},
      {"Limão", 1, 0},
      {"LimÃ£o", 0, 2},
      {"CafÃ©", 0, 2},
      {"SÃ£O PAULO", 0, 2},
      {"ANTÃ´NIO", 0, 2},
      {"SÃO PAULO", 1, 0},
      {"IRMÃ", 1, 0},
      // Names of places, as CP850 and CP1252 misread each other.
      {"µGUAS DE SÇO PEDRO", 0, 2},
      {"ÁGUAS DE SÃO PEDRO", 2, 0},
      {"AÇÃO", 2, 0},
      {"CAF‚", 0, 1},
      {"Rua Nº 5, 1ª andar", 0, 0},
      {"D’OESTE", 0, 0},
      {"SÒo Brßs", 0, 2},
      {"LINGÜIÇA", 2, 0},
      {"ACEGU├ü", 0, 2},
      {"“Farmácia”", 1, 0},
      {"PIAÇABUÇU", 2, 0},
      {"CONCEI€ÇO", 0, 2},
      {"JOS\u00A0", 0, 1},
      // CP850 read as CP860 and the other way round.
      {"Cha Hortel╞ 40g", 0, 1},
      {"Chá Hortelã 40g", 2, 0},
      {"Limäo", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const PortugueseReading r = ReadAsPortuguese(c.text);
    EXPECT_EQ(r.good, c.good);
    EXPECT_EQ(r.bad, c.bad);
  }
}

// A laboratory's products in CP850 read as CP860: the two pages share "ó", "ç", "é" and "á",
// which most of the texts hold; only the few with "ã" read otherwise, and they decide.
TEST(CodePageVerdict, OnlyTheTextsThatReadOtherwiseDecide) {
  std::vector<std::vector<std::string>> records;
  const CodePage cp850("CP850");
  const auto stored = [](const char* utf8) {
    // CP850 bytes of the few letters the texts use.
    std::string out;
    const std::string s = utf8;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const std::string two = s.substr(i, 2);
      if (two == "ó") out += '\xA2', ++i;
      else if (two == "ç") out += '\x87', ++i;
      else if (two == "é") out += '\x82', ++i;
      else if (two == "á") out += '\xA0', ++i;
      else if (two == "í") out += '\xA1', ++i;
      else if (two == "ê") out += '\x88', ++i;
      else if (two == "ã") out += '\xC6', ++i;
      else out += s[i];
    }
    return out;
  };
  for (int i = 0; i < 600; ++i) records.push_back({stored("Creme Pós-Barba Café Açaí Pêssego é Sódio")});
  for (const char* text : {"Cha Hortelã 40g", "Limão", "Sabão de Coco", "Algodão"}) records.push_back({stored(text)});
  const CodePageVerdict v = JudgeCodePage(records, CodePage("CP860"));
  ASSERT_STREQ(v.suggested, "CP850");
  EXPECT_EQ(v.differing, 4);
  EXPECT_EQ(v.betterSuggested, 4);
  EXPECT_EQ(v.betterInUse, 0);
  ASSERT_FALSE(v.examples.empty());
  EXPECT_EQ(v.examples.size(), 3u);
  EXPECT_EQ(v.examples[0].suggested, "Cha Hortelã 40g");
  EXPECT_EQ(v.examples[0].inUse, "Cha Hortel╞ 40g");
  EXPECT_EQ(JudgeCodePage(records, cp850).suggested, nullptr) << "read right";
}

// Records written by a DOS program in CP860 beside records written later in CP1252, in one
// table read as CP1252: told as a table of two pages, with how many records read better in each.
TEST(CodePageVerdict, ATableMixingTwoPagesIsToldAsSuch) {
  test::DbfLayout layout = {{"DESCRICAO", 'C', 40, 0}};
  std::vector<test::DbfRecord> records;
  // "Relatório de Operação" in CP860 bytes, and in CP1252 bytes.
  for (int i = 0; i < 5; ++i) records.push_back({{"Relat\xA2rio de Opera\x87\x84o " + std::to_string(i)}});
  for (int i = 0; i < 7; ++i) records.push_back({{"Relat\xF3rio de Opera\xE7\xE3o " + std::to_string(i)}});
  TempFolder dir;
  test::DbfOptions options;
  options.languageDriver = 0x03;  // CP1252
  test::WriteDbf(dir / "MISTO.DBF", layout, records, options);
  TTable table("OrigMisto", "MISTO.DBF", dir.Text());
  TField descricao(table, "DESCRICAO", TFieldType::ftString, 40);
  table.Open();
  const CodePageVerdict& v = table.CodePageJudgement();
  ASSERT_STREQ(v.suggested, "CP860");
  EXPECT_TRUE(v.Mixed());
  EXPECT_EQ(v.recordsSuggested, 5);
  EXPECT_EQ(v.recordsInUse, 7);
  ASSERT_FALSE(v.examples.empty());
  EXPECT_EQ(v.examples[0].inUse.rfind("Relat¢rio de Opera‡„o", 0), 0u) << v.examples[0].inUse;
  EXPECT_EQ(v.examples[0].suggested.rfind("Relatório de Operação", 0), 0u) << v.examples[0].suggested;
  ASSERT_FALSE(v.inUseExamples.empty());
  EXPECT_EQ(v.inUseExamples[0].inUse.rfind("Relatório de Operação", 0), 0u) << v.inUseExamples[0].inUse;
}

// UTF-8 tables read in a DOS or Windows page: UTF-8 is suggested, not the other of the two.
TEST(CodePageVerdict, AUtf8TableReadAsADosOrWindowsPageGetsUtf8) {
  std::vector<std::vector<std::string>> records;
  for (const char* text : {"R. VINTE E UN Nº262", "AV. BRASIL Nº 15", "SÃO JOÃO", "Conceição", "Açúcar"})
    records.push_back({text});
  for (const char* read : {"CP850", "CP1252", "CP860"}) {
    SCOPED_TRACE(read);
    EXPECT_STREQ(JudgeCodePage(records, CodePage(read)).suggested, "UTF-8");
  }
  EXPECT_EQ(JudgeCodePage(records, CodePage("UTF-8")).suggested, nullptr);
}

}  // namespace
