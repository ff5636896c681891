// A store whose texts seem to be in another code page than the one they would be read in: the run
// asks which page to read them in before anything is changed, and reads them as answered; nothing
// is asked when the run was told the page, or when the texts read right. Cancelled, it ends with
// nothing changed and says how to name each page.
#include <fstream>
#include <string>

#include "RunTestSupport.h"
#include "import/ExitStatus.h"
#include "import/RunReport.h"

namespace tarvo::test {
namespace {

// A test writes the store with WriteStore, sets the operator's answer with Answer unless no
// question is expected, runs the import, and reads the rows back with Clients. The decoded city
// names show which page was really used, whatever the summary claims.
class RunCodePageGuessTest : public RunTest {
 protected:
  // CP850 tables (the old system's) whose clients table's header says CP1252.
  void WriteStore(bool wrongHeader) {
    // The accents are what tells the pages apart: Ã is byte 0xC7 in CP850, and 0xC7 is Ç in
    // CP1252, so SÃO PAULO comes out as SÇO PAULO when the wrong header is followed.
    WriteTableSet(sourceFolder_, {.clientes = {{{"NOMCLIE1", "JOÃO"}, {"CIDCLIE1", "SÃO PAULO"}},
                                               {{"NOMCLIE1", "ANA"}, {"CIDCLIE1", "ÁGUAS DE SÃO PEDRO"}},
                                               {{"NOMCLIE1", "JOSÉ"}, {"CIDCLIE1", "CONCEIÇÃO DO COITÉ"}}}});
    if (!wrongHeader) return;
    // Opening with both in and out keeps the file's contents; out alone would truncate the table.
    std::fstream f(sourceFolder_ / "CLIEN01I.DBF", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(kDbfLanguageDriverAt));
    // Only the header byte changes. The texts stay in CP850, so header and data now disagree. The
    // stream closes on return, which flushes the byte before a run opens the table.
    f.put('\x03');
  }

  // Answers the question with `page`, checking that nothing was changed and no stage began.
  void Answer(std::optional<std::string> page) {
    // Seeds once, since a test may call this again on the same database, and the callback expects
    // the old client to be there exactly once.
    if (Count("CLIENTES") == 0) Sql(kSeedRows);
    // `page` is captured by value because the callback runs later, inside Button1Click, when this
    // function's parameter is gone.
    view.onCodePageQuestion = [this, page](const CodePageQuestion&) {
      EXPECT_TRUE(view.statuses.empty()) << "asked before the first stage";
      EXPECT_EQ(Query("SELECT CODIGO, NOME FROM CLIENTES"), (QueryRows{{"901", "Antigo"}})) << "nothing changed yet";
      return page;
    };
  }

  // Ordered by code, the rows follow the source records, so at(0).at(1) is the first client's
  // city, SÃO PAULO when read right.
  QueryRows Clients() const { return Query("SELECT NOME, CIDADERESIDENCIAL FROM CLIENTES ORDER BY CODIGO"); }
};

TEST_F(RunCodePageGuessTest, AMisreadTableIsPutToTheOperatorBeforeAnythingChangesAndReadAsAnswered) {
  WriteStore(true);
  Answer("CP850");
  ImportRun run(view, Settings());
  run.Button1Click();
  ASSERT_EQ(view.codePageQuestions.size(), 1u) << "one table seems misread";
  const CodePageQuestion& q = view.codePageQuestions[0];
  EXPECT_EQ(q.table, "CLIEN01I.DBF");
  // rfind from position 0 can match only at the start, so a result of 0 means the text begins with
  // these words.
  EXPECT_EQ(q.text.rfind("Os textos de CLIEN01I.DBF parecem estar em CP850, e não em CP1252", 0), 0u) << q.text;
  EXPECT_NE(q.text.find("como CP1252: \"SÇO PAULO\"   como CP850: \"SÃO PAULO\""), std::string::npos) << q.text;
  ASSERT_EQ(q.choices.size(), 2u);
  // The suggested page comes first and the one the file's header names second.
  EXPECT_EQ(q.choices[0].page, "CP850");
  EXPECT_EQ(q.choices[0].label, "Ler como CP850");
  EXPECT_EQ(q.choices[1].page, "CP1252");
  EXPECT_NE(q.details.find("se leem melhor em CP850"), std::string::npos) << q.details;

  ASSERT_EQ(run.Summary().outcome, RunOutcome::Succeeded) << OnlyBox().text;
  EXPECT_EQ(Clients(),
            (QueryRows{{"JOÃO", "SÃO PAULO"}, {"ANA", "ÁGUAS DE SÃO PEDRO"}, {"JOSÉ", "CONCEIÇÃO DO COITÉ"}}));
  EXPECT_EQ(run.Summary().steps.at(0).odd, 0) << "read right";
  const Box& box = OnlyBox();
  EXPECT_EQ(box.details.find("parecem estar em"), std::string::npos) << "no warning after the commit";
  EXPECT_NE(box.details.find("CLIEN01I.DBF: lido como CP850, escolhido na pergunta (CP850 sugerida; seria lido como "
                             "CP1252).\n"),
            std::string::npos)
      << box.details;
  const nlohmann::ordered_json report = RunReport(run.Summary(), sourceFolder_.string(), database_, "");
  ASSERT_EQ(report["code_pages"].size(), 5u);
  // ordered_json compares its keys in order too, so this also fixes the order in which the report
  // writes them.
  EXPECT_EQ(report["code_pages"][0],
            nlohmann::ordered_json::parse(R"({"table": "CLIEN01I.DBF", "page": "CP850", "by": "operator",
                                              "suggested": "CP850", "file_page": "CP1252"})"));
  // A table nobody was asked about is listed too, with the page its own header gives and no
  // suggestion.
  EXPECT_EQ(report["code_pages"][1],
            nlohmann::ordered_json::parse(R"({"table": "MATER03I.DBF", "page": "CP850", "by": "file",
                                              "suggested": null})"));
}

TEST_F(RunCodePageGuessTest, ThePageTheFileNamesIsTheOperatorsToChooseToo) {
  WriteStore(true);
  // The answer goes against the suggestion, so a run that simply took the suggested page would
  // fail here.
  Answer("CP1252");
  ImportRun run(view, Settings());
  run.Button1Click();
  ASSERT_EQ(run.Summary().outcome, RunOutcome::Succeeded) << OnlyBox().text;
  EXPECT_EQ(Clients().at(0).at(1), "SÇO PAULO") << "read as chosen";
  const nlohmann::ordered_json report = RunReport(run.Summary(), sourceFolder_.string(), database_, "");
  EXPECT_EQ(report["code_pages"][0]["page"], "CP1252");
  EXPECT_EQ(report["code_pages"][0]["by"], "operator");
}

TEST_F(RunCodePageGuessTest, CancelledTheRunEndsWithNothingChangedAndSaysHowToNameEachPage) {
  WriteStore(true);
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "import");
    // Both passes share one view, whose boxes and questions pile up; without clearing, the second
    // pass would count those of the first.
    view.boxes.clear();
    view.codePageQuestions.clear();
    Answer(std::nullopt);
    ImportSettings settings = Settings();
    settings.dryRun = dryRun;
    ImportRun run(view, settings);
    run.Button1Click();
    EXPECT_EQ(view.codePageQuestions.size(), 1u) << "a dry run shows the same evidence";
    EXPECT_EQ(run.Summary().outcome, RunOutcome::FailedUnchanged);
    EXPECT_EQ(ExitStatusOf(run.Summary()), kExitUnchanged);
    const Box& box = OnlyBox();
    // Cancelling is shown as a plain message, not an error, although the outcome is
    // FailedUnchanged.
    EXPECT_EQ(box.kind, Box::Message);
    EXPECT_EQ(box.text.rfind("A importação não foi feita: falta escolher a página de código de CLIEN01I.DBF!!!\n"
                             "Os textos de CLIEN01I.DBF parecem estar em CP850",
                             0),
              0u)
        << box.text;
    EXPECT_NE(box.text.find("Para ler como CP850: --pagina-de-codigo CP850"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Para ler como CP1252: --pagina-de-codigo CP1252"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Nada foi alterado no banco de dados."), std::string::npos) << box.text;
    EXPECT_TRUE(view.buttonEnabled);
    EXPECT_TRUE(view.statuses.empty());
    EXPECT_EQ(Query("SELECT CODIGO, NOME FROM CLIENTES"), (QueryRows{{"901", "Antigo"}}));
    const nlohmann::ordered_json report = RunReport(run.Summary(), sourceFolder_.string(), database_, box.text);
    EXPECT_EQ(report["code_pages"].size(), 1u) << "the tables after it were not opened";
    EXPECT_EQ(report["code_pages"][0]["by"], "not_chosen");
    EXPECT_TRUE(report["code_pages"][0]["page"].is_null());
  }
}

TEST_F(RunCodePageGuessTest, ARunToldThePageOrAStoreReadRightIsNotAsked) {
  WriteStore(true);
  ImportSettings told = Settings();
  told.codePage = "CP850";
  Press(told);
  // No answer is set in this test, so a question would be recorded and answered as Cancel, and the
  // run would not import.
  EXPECT_TRUE(view.codePageQuestions.empty());
  EXPECT_EQ(Clients().at(0).at(1), "SÃO PAULO");

  // The variable tells it too (the window's way).
  SetVariable(kCodePageVariable, "cp1252");
  ImportSettings fromVariable = ImportSettings::FromEnvironment(Settings().programFolder);
  // Cleared as soon as the settings are read, so the variable cannot reach the later run, which
  // must go by the file's header.
  SetVariable(kCodePageVariable, nullptr);
  fromVariable.server = Settings().server;
  fromVariable.password = Settings().password;
  view.boxes.clear();
  Press(fromVariable);
  EXPECT_TRUE(view.codePageQuestions.empty());
  // CP1252 is the misreading page, yet there is no question: an explicit page is followed even
  // when the texts look wrong in it.
  EXPECT_EQ(Clients().at(0).at(1), "SÇO PAULO") << "read as told";

  // Writes the tables afresh with the header left at CP850, so the header and the texts agree and
  // nothing looks misread.
  WriteStore(false);
  view.boxes.clear();
  ImportRun run(view, Settings());
  run.Button1Click();
  EXPECT_TRUE(view.codePageQuestions.empty());
  ASSERT_EQ(run.Summary().outcome, RunOutcome::Succeeded);
  EXPECT_EQ(run.Summary().steps.at(0).odd, 0);
  EXPECT_EQ(Clients().at(0).at(1), "SÃO PAULO");
}

}  // namespace
}  // namespace tarvo::test
