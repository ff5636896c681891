// The run in blocks, stopped by the operator: it stops between blocks, keeps whole blocks and
// counts what it committed; a dry run in blocks keeps nothing.
#include <gtest/gtest.h>

#include "RunTestSupport.h"

namespace tarvo::test {
namespace {

// A window that asks the run to stop once it has seen `stopAfter` records of the clients stage.
class StoppingView : public FakeView {
 public:
  int stopAfter = 0;
  int clientRecords = -1;  // the stage's first pump comes before its first record
  bool StopRequested() override { return clientRecords >= stopAfter; }
  void ProcessMessages() override {
    FakeView::ProcessMessages();
    if (!statuses.empty() && statuses.back() == "Importando clientes...") ++clientRecords;
  }
};

class RunBlocksTest : public RunTest {};

TEST_F(RunBlocksTest, AStopEndsTheRunBetweenBlocksCountingWhatWasCommitted) {
  TableSetRows rows;
  for (int i = 0; i < 20; ++i) rows.clientes.push_back({{"NOMCLIE1", "Cliente " + std::to_string(i)}});
  rows.produtos = {{{"CODMAT03", "0001"}, {"DESMAT03", "Produto"}}};
  WriteSource(rows);
  struct Case {
    const char* name;
    bool dryRun;
    long clientsLeft;  // in the database after the run
  };
  // Asked to stop at the 10th client, in blocks of 7: the block of clients 8 to 14 is written
  // and committed, and the run stops before the next.
  const Case cases[] = {{"import", false, 14}, {"dry run", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("DELETE FROM CLIENTES; COMMIT; INSERT INTO CLIENTES (CODIGO, NOME) VALUES (901, 'Antigo'); COMMIT;");
    StoppingView stopping;
    stopping.folder = sourceFolder_.string();
    stopping.stopAfter = 10;
    ImportSettings settings = Settings();
    settings.rowsPerBlock = 7;
    settings.dryRun = c.dryRun;
    ImportRun run(stopping, settings);
    run.Button1Click();
    const RunSummary& summary = run.Summary();
    EXPECT_EQ(summary.outcome, RunOutcome::Interrupted);
    ASSERT_EQ(summary.steps.size(), 1u);
    EXPECT_EQ(summary.steps[0].read, 14);
    EXPECT_EQ(summary.steps[0].written, 14);
    EXPECT_EQ(Count("CLIENTES"), c.clientsLeft);
  }
}

}  // namespace
}  // namespace tarvo::test
