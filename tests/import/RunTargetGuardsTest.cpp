// What protects the store's database from the run itself: the target is checked before anything
// is emptied, another connection is refused by name, a fault of the database is no fault of a
// product, and a commit the database refuses takes everything back.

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

// A table the database refuses to empty (a trigger of the store's system): the run names that
// table, and nothing of the emptying of the others stays.
TEST_F(RunTargetGuardsTest, ATableTheDatabaseRefusesToEmptyIsNamed) {
  WriteSource({.clientes = Clientes(3), .produtos = NumberedProducts(2)});
  Prefill();
  Sql("CREATE EXCEPTION NAO_APAGA 'fornecedores guardados'; COMMIT;"
      "SET TERM ^; CREATE TRIGGER GUARDA FOR FORNECEDORES BEFORE DELETE AS BEGIN EXCEPTION NAO_APAGA; END^ "
      "SET TERM ;^ COMMIT;");
  Press();
  const Box& box = OnlyBox();
  EXPECT_EQ(box.text,
            "O banco de dados recusou esvaziar a tabela FORNECEDORES!!!\nNada foi alterado no banco de dados.");
  EXPECT_NE(box.details.find("fornecedores guardados"), std::string::npos) << box.details;
  ExpectPrefillIntact();
}

// Another connection to the database (the store's system left open on another machine): the
// run names it and stops before anything changes, whether that connection holds a pending
// change of one of the tables (an insert that the emptying could not see, an update) or only
// reads; once it has gone, the same run imports.
TEST_F(RunTargetGuardsTest, AnotherConnectionIsNamedAndNothingIsChanged) {
  struct Case {
    const char* name;
    const char* pending;  // what the other connection leaves uncommitted; empty: nothing
  };
  const Case cases[] = {
      {"a pending update", "UPDATE PRODUTOS SET PRODUTO = 'Alterado em outra máquina'"},
      {"a pending insert of a client the store has", "INSERT INTO CLIENTES (CODIGO, NOME) VALUES (1, 'Outro')"},
      {"a pending insert of a subsection", "INSERT INTO SUBSECAO (CODIGO, NOME) VALUES (1, 'Outra')"},
      {"a pending insert of a product", "INSERT INTO PRODUTOS (CODIGO, PRODUTO) VALUES ('100001', 'Outro')"},
      {"only attached", ""},
  };
  WriteSource({.clientes = Clientes(3), .produtos = NumberedProducts(2), .subSecao = {DbfRow{{"CODGRU21", "1"}}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database_ = Server().CreateDatabaseNamed("outra-conexao");
    Prefill();
    ImportSettings settings = Settings();
    settings.databasePath = database_;
    const std::string before = Server().Contents(database_);
    {
      TIB_Connection other;
      other.SetUsername(Server().User());
      other.SetPassword(Server().Password());
      other.SetServer(Server().ServerString());
      other.SetDatabaseName(database_);
      other.Connect();
      TIB_Transaction pending(other);
      pending.SetAutoCommit(false);
      TIB_Query change(other, pending);
      if (*c.pending) {
        change.SQLAdd(c.pending);
        change.ExecSQL();
      }
      view.boxes.clear();
      ImportRun run(view, settings);
      run.Button1Click();
      const Box& box = OnlyBox();
      EXPECT_EQ(box.kind, Box::Error);
      // The program's file as its client names it: with its extension on Windows.
#ifdef _WIN32
      const std::string program = "run_fault_tests.exe";
#else
      const std::string program = "run_fault_tests";
#endif
      EXPECT_EQ(
          box.text,
          "O banco de dados está sendo usado por outra conexão: " + program +
              " em 127.0.0.1!!!\nFeche o "
              "sistema da loja em todas as máquinas (e qualquer outro programa ligado ao banco de dados) e execute "
              "a importação de novo. Nada foi alterado no banco de dados.");
      EXPECT_EQ(run.Summary().outcome, RunOutcome::FailedUnchanged);
      EXPECT_TRUE(view.buttonEnabled);
      EXPECT_TRUE(run.Summary().steps.empty());
      pending.Rollback();
    }
    EXPECT_EQ(Server().Contents(database_), before);

    view.boxes.clear();
    Press(settings);
    EXPECT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!");
    EXPECT_EQ(Count("CLIENTES"), 3);
    EXPECT_EQ(Count("PRODUTOS"), 2);
  }
}

// The database refuses the commit (a trigger of the database checks it): the run ends with the
// database's message and everything it wrote is taken back.
TEST_F(RunTargetGuardsTest, ACommitTheDatabaseRefusesLeavesEverythingAsItWas) {
  Prefill();
  Sql("CREATE EXCEPTION E_RECUSADO 'recusado no commit';\n"
      "SET TERM ^ ;\n"
      "CREATE TRIGGER RECUSA_NO_COMMIT ON TRANSACTION COMMIT AS BEGIN\n"
      "  IF (EXISTS(SELECT 1 FROM PRODUTOS WHERE PRODUTO = 'Recusado')) THEN EXCEPTION E_RECUSADO;\n"
      "END^\n"
      "SET TERM ; ^\n"
      "COMMIT;");
  const std::string before = Server().Contents(database_);
  TableSetRows rows{.clientes = Clientes(2), .produtos = NumberedProducts(4)};
  rows.produtos[1]["DESMAT03"] = "Recusado";
  WriteSource(rows);
  ImportRun run(view, Settings());
  run.Button1Click();

  EXPECT_EQ(OnlyBox().kind, Box::Error);
  EXPECT_NE(OnlyBox().text.find("recusado no commit"), std::string::npos) << OnlyBox().text;
  EXPECT_NE(OnlyBox().text.find("\nNada foi alterado no banco de dados."), std::string::npos) << OnlyBox().text;
  EXPECT_EQ(run.Summary().outcome, RunOutcome::FailedUnchanged);
  EXPECT_FALSE(view.closed);
  EXPECT_EQ(Server().Contents(database_), before);
}

// The disk of the database fills during the products: the run ends there with the server's
// message instead of leaving every later product out, and the database is as it was.
TEST_F(RunTargetGuardsTest, AFullDiskEndsTheRunInsteadOfLeavingProductsOut) {
  // Room for the clients and a few hundred products, not for all of them.
  const SmallDisk disk(programFolder_ / "disco", 384 * 1024);
  if (!disk.Ready()) GTEST_SKIP() << disk.Problem();
  const std::string& database = disk.Database();
  Server().Isql(database, kSeedRows);
  const std::string before = Server().Contents(database);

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
  EXPECT_LT(summary.steps[1].written, 20000);
  EXPECT_EQ(Server().Contents(database), before);
}

}  // namespace
}  // namespace tarvo::test
