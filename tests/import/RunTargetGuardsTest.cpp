// What protects the store's database from the run itself: the target is checked before anything
// is emptied, the six tables are emptied in one step, a fault of the database is no fault of a
// product, a row whose commit failed is never committed later, and texts cut to their column
// are reported.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "SmallDisk.h"
#include "firebird/IB_Components.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;

class RunTargetGuardsTest : public RunTest {
 protected:
  // The old rows of every table and generators away from what an import sets.
  void Prefill() { Sql(kSeedRows + std::string("SET GENERATOR GEN_CLIENTES_ID TO 901; COMMIT;")); }
  void ExpectPrefillIntact() {
    for (const char* table : {"CLIENTES", "PRODUTOS", "SECAO", "SUBSECAO", "FORNECEDORES", "CONVENIOS"})
      EXPECT_EQ(Count(table), 1) << table;
    EXPECT_EQ(Count("descontoconveniosubsecao"), 1);
    EXPECT_EQ(Generator("GEN_CLIENTES_ID"), 901);
  }
};

// A target that lacks a table, a column or a generator the run uses: the run names it and
// stops before the first delete, with the database as it was and the button enabled again.
TEST_F(RunTargetGuardsTest, ATargetLackingWhatTheRunWritesIsRefusedBeforeAnythingIsEmptied) {
  struct Case {
    const char* change;
    const char* message;  // what the box must say is missing
  };
  const Case cases[] = {
      {"DROP TABLE FORNECEDORES;", "falta a tabela FORNECEDORES"},
      {"ALTER TABLE PRODUTOS DROP NCM;", "falta a coluna NCM na tabela PRODUTOS"},
      {"DROP GENERATOR GEN_FORNECEDORES_ID;", "falta o gerador GEN_FORNECEDORES_ID"},
      {"DROP TABLE descontoconveniosubsecao;", "falta a tabela DESCONTOCONVENIOSUBSECAO"},
  };
  WriteSource({.clientes = Clientes(3), .produtos = NumberedProducts(2)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    database_ = Server().CreateDatabaseNamed("sem-algo");
    Prefill();
    Sql(std::string(c.change) + " COMMIT;");
    view.boxes.clear();
    view.statuses.clear();
    ImportSettings settings = Settings();
    settings.databasePath = database_;
    Press(settings);

    const Box& box = OnlyBox();
    EXPECT_EQ(box.kind, Box::Error);
    EXPECT_EQ(box.text, std::string("O banco de dados não está pronto para a importação: ") + c.message +
                            "!!!\nNada foi alterado no banco de dados.");
    EXPECT_EQ(box.details.rfind("ISC ERROR CODE:", 0), 0u) << box.details;
    EXPECT_TRUE(view.buttonEnabled);
    EXPECT_TRUE(view.statuses.empty());
    for (const char* table : {"CLIENTES", "PRODUTOS", "SECAO", "SUBSECAO", "CONVENIOS"})
      EXPECT_EQ(Count(table), 1) << table;
    EXPECT_EQ(Generator("GEN_CLIENTES_ID"), 901);
  }
}

// Another connection holds an uncommitted change to one table (the store's system left open on
// another machine): the run names the table and leaves all six tables as they were; once the
// other connection lets go, the same run imports.
TEST_F(RunTargetGuardsTest, ATableHeldByAnotherConnectionLeavesAllSixAsTheyWere) {
  Prefill();
  WriteSource({.clientes = Clientes(3), .produtos = NumberedProducts(2)});

  TIB_Connection other;
  other.SetUsername(Server().User());
  other.SetPassword(Server().Password());
  other.SetServer(Server().ServerString());
  other.SetDatabaseName(database_);
  other.Connect();
  TIB_Transaction pending(other);
  pending.SetAutoCommit(false);
  TIB_Query update(other, pending);
  update.SQLAdd("UPDATE PRODUTOS SET PRODUTO = 'Alterado em outra máquina'");
  update.ExecSQL();

  ImportRun run(view, Settings());
  run.Button1Click();
  const Box& box = OnlyBox();
  EXPECT_EQ(box.kind, Box::Error);
  EXPECT_EQ(box.text,
            "A tabela PRODUTOS está sendo usada por outra conexão!!!\nFeche o sistema da loja em todas as máquinas e "
            "execute a importação de novo. Nada foi alterado no banco de dados.");
  EXPECT_NE(box.details.find("update conflicts with concurrent update"), std::string::npos) << box.details;
  EXPECT_EQ(run.Summary().outcome, RunOutcome::FailedUnchanged);
  EXPECT_TRUE(view.buttonEnabled);
  ExpectPrefillIntact();  // CLIENTES, emptied before PRODUTOS was refused, is back too

  pending.Rollback();
  view.boxes.clear();
  run.Button1Click();
  EXPECT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!");
  EXPECT_EQ(Count("CLIENTES"), 3);
  EXPECT_EQ(Count("PRODUTOS"), 2);
}

// The commit of a row is refused (a trigger of the database checks each commit): the product
// is left out with the database's message, the change is taken back, and the next products'
// commits do not write it. A client refused so ends the run without that client.
TEST_F(RunTargetGuardsTest, ARowWhoseCommitFailedIsNeverCommittedLater) {
  Sql("CREATE EXCEPTION E_RECUSADO 'recusado no commit';\n"
      "SET TERM ^ ;\n"
      "CREATE TRIGGER RECUSA_NO_COMMIT ON TRANSACTION COMMIT AS BEGIN\n"
      "  IF (EXISTS(SELECT 1 FROM PRODUTOS WHERE PRODUTO = 'Recusado')) THEN EXCEPTION E_RECUSADO;\n"
      "  IF (EXISTS(SELECT 1 FROM CLIENTES WHERE NOME = 'Recusado')) THEN EXCEPTION E_RECUSADO;\n"
      "END^\n"
      "SET TERM ; ^\n"
      "COMMIT;");
  TableSetRows rows{.clientes = Clientes(2), .produtos = NumberedProducts(4)};
  rows.produtos[1]["DESMAT03"] = "Recusado";
  WriteSource(rows);
  ImportRun run(view, Settings());
  run.Button1Click();

  ASSERT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!\n1 produto(s) não importado(s).") << OnlyBox().details;
  ASSERT_EQ(run.Summary().droppedProducts.size(), 1u);
  EXPECT_EQ(run.Summary().droppedProducts[0].codigo, "100002");
  EXPECT_NE(run.Summary().droppedProducts[0].error.find("recusado no commit"), std::string::npos);
  EXPECT_EQ(Query("SELECT CODIGO FROM PRODUTOS ORDER BY CODIGO"), (QueryRows{{"100001"}, {"100003"}, {"100004"}}));

  rows.produtos[1]["DESMAT03"] = "Aceito";
  rows.clientes[1]["NOMCLIE1"] = "Recusado";
  rows.clientes.push_back({{"NOMCLIE1", "Depois"}});
  WriteSource(rows);
  view.boxes.clear();
  ImportRun second(view, Settings());
  second.Button1Click();
  EXPECT_EQ(OnlyBox().kind, Box::Error);
  EXPECT_NE(OnlyBox().text.find("recusado no commit"), std::string::npos) << OnlyBox().text;
  EXPECT_EQ(second.Summary().outcome, RunOutcome::FailedUnchanged);
  EXPECT_EQ(Query("SELECT NOME FROM CLIENTES ORDER BY CODIGO"), (QueryRows{{"Cliente 1"}}));
}

// The disk of the database fills during the products: the run ends there with the server's
// message instead of leaving every later product out, and exactly the rows it counted as
// written are in the database.
TEST_F(RunTargetGuardsTest, AFullDiskEndsTheRunInsteadOfLeavingProductsOut) {
  // Room for the clients and a few hundred products, not for all of them.
  const SmallDisk disk(programFolder_ / "disco", 384 * 1024);
  if (!disk.Ready()) GTEST_SKIP() << disk.Problem();
  const std::string& database = disk.Database();

  WriteSource({.clientes = Clientes(10), .produtos = NumberedProducts(20000)});
  ImportSettings settings = Settings();
  settings.databasePath = database;
  ImportRun run(view, settings);
  run.Button1Click();

  const RunSummary& summary = run.Summary();
  EXPECT_EQ(summary.outcome, RunOutcome::FailedUnchanged);
  EXPECT_EQ(OnlyBox().kind, Box::Error);
  EXPECT_NE(OnlyBox().text.find("No space left on device"), std::string::npos) << OnlyBox().text;
  EXPECT_TRUE(summary.droppedProducts.empty()) << summary.droppedProducts.front().error;
  ASSERT_EQ(summary.steps.size(), 2u);
  EXPECT_GT(summary.steps[1].written, 0);
  EXPECT_LT(summary.steps[1].written, 20000);
  EXPECT_EQ(std::stol(*Server().QueryValue(database, "SELECT COUNT(*) FROM PRODUTOS")), summary.steps[1].written);
  EXPECT_EQ(std::stol(*Server().QueryValue(database, "SELECT COUNT(*) FROM CLIENTES")), 10);
}

}  // namespace
}  // namespace tarvo::test
