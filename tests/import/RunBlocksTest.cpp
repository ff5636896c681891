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

// The same store written row by row and in blocks of several sizes (full blocks, a shorter last
// one, blocks larger than a stage) leaves every column of every table, the discount rows and
// the generators exactly alike: a block carries only the columns the rules set, and the others
// are NULL as in a row written alone.
TEST_F(RunBlocksTest, EveryColumnOfEveryTableIsAsRowByRow) {
  TableSetRows rows;
  for (int i = 0; i < 23; ++i)
    rows.clientes.push_back(
        {{"NOMCLIE1", "Cliente " + std::to_string(i) + "   "},
         {"ENDCLIE1", i % 3 ? "Rua " + std::to_string(i) : ""},
         {"CEPCLIE1", i % 4 ? "37410" + std::to_string(100 + i) : ""},
         {"CGCCLIE1", i % 2 ? "1234567890" + std::to_string(i % 10) : "12345678000" + std::to_string(100 + i)},
         {"TELCLIE1", i % 5 ? "3532221" + std::to_string(100 + i) : "12"},
         {"CELCLIE1", i % 2 ? "" : "3599900" + std::to_string(100 + i)}});
  for (int i = 0; i < 31; ++i)
    rows.produtos.push_back({{"CODMAT03", std::to_string(1000 + i)},
                             {"DESMAT03", "Produto " + std::to_string(i) + " com um nome longo demais para a coluna"},
                             {"CUSMAT03", i % 3 ? std::to_string(i) + ".25" : ""},
                             {"VENMAT03", std::to_string(i * 2) + ".5"},
                             {"UNISAI03", i % 2 ? "UN" : "CX"},
                             {"GRUMAT03", std::to_string(i % 4)},
                             {"CLAFIS03", i % 2 ? "30049099" : ""}});
  for (int i = 1; i <= 9; ++i)
    rows.subSecao.push_back(
        {{"CODGRU21", std::to_string(i)}, {"DESGRU21", "Grupo " + std::to_string(i)}, {"DESMAX21", i % 2 ? "5" : ""}});
  for (int i = 1; i <= 11; ++i)
    rows.fornecedores.push_back({{"CODFORN2", std::to_string(i)},
                                 {"FANFORN2", "Fornecedor " + std::to_string(i)},
                                 {"NOMFORN2", i % 2 ? "Razão " + std::to_string(i) : ""},
                                 {"CEPFORN2", i % 3 ? "37410000" : "374"},
                                 {"TELFORN2", "3532221" + std::to_string(100 + i)},
                                 {"CGCFORN2", "123456780001" + std::to_string(10 + i)}});
  for (int i = 10; i <= 17; ++i)
    rows.convenios.push_back({{"CODCON23", std::to_string(i)},
                              {"NOMCON23", "Convênio " + std::to_string(i)},
                              {"CEPCON23", i % 2 ? "37410000" : ""},
                              {"DESCON23", i % 3 ? std::to_string(i) : "0"}});
  WriteSource(rows);
  std::string rowByRow;
  for (int rowsPerBlock : {1, 2, 5, 256}) {
    SCOPED_TRACE("rows per block " + std::to_string(rowsPerBlock));
    // The run empties six tables; the discount rows of the run before stay, so each run starts
    // without them.
    Sql("DELETE FROM DESCONTOCONVENIOSUBSECAO; COMMIT;");
    view = FakeView{};
    view.folder = sourceFolder_.string();
    ImportSettings settings = Settings();
    settings.rowsPerBlock = rowsPerBlock;
    ImportRun run(view, settings);
    run.Button1Click();
    ASSERT_EQ(run.Summary().outcome, RunOutcome::Succeeded) << (view.boxes.empty() ? "" : view.boxes[0].text);
    // 5 agreements with a discount (14 is never imported), a discount row for each of the 9
    // subsections.
    EXPECT_EQ(run.Summary().steps.back().discountRows, 45);
    const std::string contents = Server().Contents(database_);
    if (rowsPerBlock == 1) rowByRow = contents;
    else EXPECT_EQ(contents, rowByRow);
  }
  EXPECT_EQ(Count("DESCONTOCONVENIOSUBSECAO"), 45);
}

}  // namespace
}  // namespace tarvo::test
