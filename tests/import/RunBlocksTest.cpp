// The run stopped by the operator, in blocks and row by row: it stops where it is and gives
// everything back; a dry run ends the same way.
#include <gtest/gtest.h>

#include <atomic>

#include "RunTestSupport.h"

namespace tarvo::test {
namespace {

// A window that asks the run to stop once it has seen `stopAfter` records of the clients stage.
// The run's watch asks too, from its own thread, while a request waits on the server.
class StoppingView : public FakeView {
 public:
  int stopAfter = 0;
  std::atomic<int> clientRecords{-1};  // the stage's first pump comes before its first record
  bool StopRequested() override { return clientRecords.load() >= stopAfter; }
  void ProcessMessages() override {
    FakeView::ProcessMessages();
    if (!statuses.empty() && statuses.back() == "Importando clientes...") ++clientRecords;
  }
};

class RunBlocksTest : public RunTest {};

TEST_F(RunBlocksTest, AStopEndsTheRunWithNothingChanged) {
  TableSetRows rows;
  for (int i = 0; i < 20; ++i) rows.clientes.push_back({{"NOMCLIE1", "Cliente " + std::to_string(i)}});
  rows.produtos = {{{"CODMAT03", "0001"}, {"DESMAT03", "Produto"}}};
  WriteSource(rows);
  Sql("INSERT INTO CLIENTES (CODIGO, NOME) VALUES (901, 'Antigo'); COMMIT;");
  const std::string before = Server().Contents(database_);
  struct Case {
    const char* name;
    bool dryRun;
    int rowsPerBlock;
    const char* text;
  };
  const Case cases[] = {
      {"import in blocks", false, 7, "Importação interrompida!!!\nNada foi alterado no banco de dados."},
      {"import row by row", false, 1, "Importação interrompida!!!\nNada foi alterado no banco de dados."},
      {"dry run", true, 7, "Simulação interrompida!!!\nNada foi gravado no banco de dados."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoppingView stopping;
    stopping.folder = sourceFolder_.string();
    stopping.stopAfter = 10;
    ImportSettings settings = Settings();
    settings.rowsPerBlock = c.rowsPerBlock;
    settings.dryRun = c.dryRun;
    ImportRun run(stopping, settings);
    run.Button1Click();
    const RunSummary& summary = run.Summary();
    EXPECT_EQ(summary.outcome, RunOutcome::Interrupted);
    ASSERT_EQ(stopping.boxes.size(), 1u);
    EXPECT_EQ(stopping.boxes[0].text, c.text);
    EXPECT_TRUE(stopping.buttonEnabled);
    ASSERT_EQ(summary.steps.size(), 1u);
    EXPECT_EQ(summary.steps[0].read, 10);
    EXPECT_EQ(Server().Contents(database_), before);
  }
}

}  // namespace
}  // namespace tarvo::test
