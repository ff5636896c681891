// The code page of the source tables: texts read in the wrong one are counted and shown with
// a hint; the setting (or its environment variable) reads them right.
#include <cstdlib>
#include <fstream>
#include <string>

#include "RunTestSupport.h"

namespace tarvo::test {
namespace {

class RunCodePageTest : public RunTest {
 protected:
  // A store whose tables were written in CP1252 by a program that left the language driver
  // byte at 0, as stores are found.
  void WriteWindowsStore() {
    WriteTableSet(sourceFolder_,
                  {.clientes = {{{"NOMCLIE1", "José Brás"}, {"CIDCLIE1", "São Brás do Suaçuí"}},
                                {{"NOMCLIE1", "Maria"}, {"CIDCLIE1", "Itaú"}},
                                {{"NOMCLIE1", "Ana"}, {"CIDCLIE1", "Lavras"}}},
                   .fornecedores = {{{"CODFORN2", "1"}, {"NOMFORN2", "Distribuidora Araújo"}}}},
                  {.languageDriver = 0x03});
    for (const char* file : {"CLIEN01I.DBF", "MATER03I.DBF", "GRUPO21I.DBF", "FORNE02I.DBF", "CONVE23I.DBF"}) {
      std::fstream f(sourceFolder_ / file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(kDbfLanguageDriverAt));
      f.put('\0');
    }
  }

  std::string Cidade(int codigo) const {
    return Value("SELECT CIDADERESIDENCIAL FROM CLIENTES WHERE CODIGO = " + std::to_string(codigo)).value_or("<null>");
  }
};

TEST_F(RunCodePageTest, TextsReadInTheWrongCodePageAreCountedWithExamplesAndAHint) {
  WriteWindowsStore();
  // Asked, the operator keeps the page the files name.
  view.onCodePageQuestion = [](const CodePageQuestion& q) { return q.choices.at(1).page; };
  ImportRun run(view, Settings());
  run.Button1Click();
  EXPECT_EQ(view.codePageQuestions.size(), 1u) << "the clients; the suppliers' one text is too little to go on";

  ASSERT_EQ(run.Summary().outcome, RunOutcome::Succeeded);
  EXPECT_EQ(Cidade(1), "SÒo Brßs do SuaþuÝ");  // read as CP850: written as read
  // Four texts: a client's name and two cities (José Brás, São Brás..., Itaú) and a supplier.
  EXPECT_EQ(OddTextCount(run.Summary()), 4);
  EXPECT_EQ(run.Summary().steps.at(0).odd, 3);
  EXPECT_EQ(run.Summary().steps.at(4).odd, 1);
  const Box& box = OnlyBox();
  EXPECT_EQ(box.text,
            "Importação realizada com sucesso!!!\n4 texto(s) com caracteres que não se usam em português: a página de "
            "código das tabelas pode estar errada (veja os detalhes).");
  EXPECT_NE(box.details.find("Clientes: 3 lido(s), 3 gravado(s), 3 texto(s) com caracteres estranhos"),
            std::string::npos)
      << box.details;
  EXPECT_NE(box.details.find("CLIEN01I.DBF 1 CIDCLIE1: SÒo Brßs do SuaþuÝ\n"), std::string::npos) << box.details;
  EXPECT_NE(box.details.find("TARVO_PAGINA_DE_CODIGO"), std::string::npos) << box.details;
  EXPECT_NE(box.details.find("--pagina-de-codigo"), std::string::npos) << box.details;
}

TEST_F(RunCodePageTest, TheSettingOrItsVariableReadsEveryTableInThatCodePage) {
  struct Case {
    const char* how;
    std::string setting;   // ImportSettings.codePage
    std::string variable;  // TARVO_PAGINA_DE_CODIGO, read by FromEnvironment
  };
  const Case cases[] = {
      {"setting", "CP1252", ""}, {"setting, number only", "1252", ""}, {"variable", "", "windows-1252"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    view.boxes.clear();
    WriteWindowsStore();
    ImportSettings settings = Settings();
    if (!c.variable.empty()) {
      SetVariable(kCodePageVariable, c.variable.c_str());
      settings.codePage = ImportSettings::FromEnvironment(settings.programFolder).codePage;
      SetVariable(kCodePageVariable, nullptr);
    } else {
      settings.codePage = c.setting;
    }
    ImportRun run(view, settings);
    run.Button1Click();
    ASSERT_EQ(run.Summary().outcome, RunOutcome::Succeeded);
    EXPECT_EQ(OddTextCount(run.Summary()), 0);
    EXPECT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!");
    EXPECT_EQ(Cidade(1), "São Brás do Suaçuí");
    EXPECT_EQ(Cidade(2), "Itaú");
    EXPECT_EQ(Value("SELECT RAZAOSOCIAL FROM FORNECEDORES"), "Distribuidora Araújo");
  }
}

TEST_F(RunCodePageTest, AnUnknownCodePageStopsTheRunWithNothingChanged) {
  Sql(kSeedRows);
  WriteWindowsStore();
  ImportSettings settings = Settings();
  settings.codePage = "latin9";
  ImportRun run(view, settings);
  run.Button1Click();
  EXPECT_EQ(run.Summary().outcome, RunOutcome::FailedUnchanged);
  const Box& box = OnlyBox();
  EXPECT_EQ(box.kind, Box::Error);
  EXPECT_EQ(box.text.rfind("A página de código latin9 não é conhecida!!!\nUse uma destas: ", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("CP1252"), std::string::npos);
  EXPECT_NE(box.text.find("UTF-8.\nNada foi alterado no banco de dados."), std::string::npos) << box.text;
  EXPECT_EQ(Count("CLIENTES"), 1);
}

}  // namespace
}  // namespace tarvo::test
