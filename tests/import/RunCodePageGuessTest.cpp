// A store whose texts are in another code page than the one they are read in: the summary
// names the code page they seem to be in, for the table it judged, and the report too; a store
// read in its own code page gets no such line.
#include <fstream>
#include <string>

#include "RunTestSupport.h"
#include "import/RunReport.h"

namespace tarvo::test {
namespace {

class RunCodePageGuessTest : public RunTest {
 protected:
  // CP850 tables (the old system's) whose clients table's header says CP1252.
  void WriteStore(bool wrongHeader) {
    WriteTableSet(sourceFolder_, {.clientes = {{{"NOMCLIE1", "JOÃO"}, {"CIDCLIE1", "SÃO PAULO"}},
                                               {{"NOMCLIE1", "ANA"}, {"CIDCLIE1", "ÁGUAS DE SÃO PEDRO"}},
                                               {{"NOMCLIE1", "JOSÉ"}, {"CIDCLIE1", "CONCEIÇÃO DO COITÉ"}}}});
    if (!wrongHeader) return;
    std::fstream f(sourceFolder_ / "CLIEN01I.DBF", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(kDbfLanguageDriverAt));
    f.put('\x03');
  }
};

TEST_F(RunCodePageGuessTest, TheSummaryNamesTheCodePageTheTextsSeemToBeIn) {
  WriteStore(true);
  ImportRun run(view, Settings());
  run.Button1Click();
  ASSERT_EQ(run.Summary().outcome, RunOutcome::Succeeded);
  EXPECT_EQ(run.Summary().steps.at(0).odd, 5) << "every text beyond ASCII of the misread table";
  const Box& box = OnlyBox();
  EXPECT_NE(box.text.find("texto(s) com caracteres que não se usam em português"), std::string::npos) << box.text;
  EXPECT_NE(box.details.find("CLIEN01I.DBF: os textos parecem estar em CP850 (foram lidos como CP1252).\n"),
            std::string::npos)
      << box.details;
  const nlohmann::ordered_json report = RunReport(run.Summary(), sourceFolder_.string(), database_, "");
  EXPECT_EQ(report["steps"][0]["code_page_guess"], "CP850");
  EXPECT_FALSE(report["steps"][1].contains("code_page_guess"));
}

TEST_F(RunCodePageGuessTest, AStoreReadInItsOwnCodePageGetsNoGuess) {
  WriteStore(false);
  ImportRun run(view, Settings());
  run.Button1Click();
  ASSERT_EQ(run.Summary().outcome, RunOutcome::Succeeded);
  EXPECT_EQ(run.Summary().steps.at(0).odd, 0);
  EXPECT_EQ(OnlyBox().details.find("parecem estar em"), std::string::npos) << OnlyBox().details;
}

}  // namespace
}  // namespace tarvo::test
