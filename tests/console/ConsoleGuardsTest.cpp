// The console program against a database it must not make worse: a target that lacks what the
// run writes, a table another connection holds, a disk that fills, texts longer than their
// columns. The real importacao-tarvo process against the test server.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ConsoleRunTest.h"
#include "SmallDisk.h"
#include "firebird/IB_Components.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class ConsoleGuardsTest : public ConsoleRunTest {
 protected:
  ConsoleResult Run(std::vector<std::string> arguments, const std::string& database) const {
    arguments.insert(arguments.begin(), {"--banco", database, "--resumo", ReportPath()});
    arguments.push_back(sourceFolder_.string());
    return RunConsole(Call(std::move(arguments), false));
  }
  ConsoleResult Run(std::vector<std::string> arguments = {}) const { return Run(std::move(arguments), database_); }
};

// A target without what the run writes, or with a table another connection holds: status 2,
// the reason on the error output, the server's text after it, and every old row in place.
TEST_F(ConsoleGuardsTest, ADatabaseTheRunCannotFinishIsLeftAsItWas) {
  WriteSource({.clientes = {{{"NOMCLIE1", "Novo"}}}, .produtos = NumberedProducts(3)});
  struct Case {
    const char* name;
    const char* change;  // run on the database before the program
    bool holdProdutos;   // another connection holds an uncommitted change to PRODUTOS
    const char* err;
  };
  const Case cases[] = {
      {"a column missing", "ALTER TABLE PRODUTOS DROP NCM; COMMIT;", false,
       "O banco de dados não está pronto para a importação: falta a coluna NCM na tabela PRODUTOS!!!\n"
       "Nada foi alterado no banco de dados.\n\nISC ERROR CODE:"},
      {"a table missing", "DROP TABLE CONVENIOS; COMMIT;", false,
       "O banco de dados não está pronto para a importação: falta a tabela CONVENIOS!!!"},
      {"a table held", "", true,
       "O banco de dados está sendo usado por outra conexão: console_guard_tests em 127.0.0.1!!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string database = Server().CreateDatabaseNamed("guarda");
    Server().Isql(database, kSeedRows);
    if (*c.change) Server().Isql(database, c.change);

    TIB_Connection other;
    TIB_Transaction pending(other);
    TIB_Query update(other, pending);
    if (c.holdProdutos) {
      other.SetUsername(Server().User());
      other.SetPassword(Server().Password());
      other.SetServer(Server().ServerString());
      other.SetDatabaseName(database);
      other.Connect();
      pending.SetAutoCommit(false);
      update.SQLAdd("UPDATE PRODUTOS SET PRODUTO = 'Alterado em outra máquina'");
      update.ExecSQL();
    }
    const ConsoleResult r = Run({}, database);

    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(Report()["result"], "failed_unchanged");
    for (const char* table : {"CLIENTES", "PRODUTOS", "SECAO", "SUBSECAO", "FORNECEDORES"})
      EXPECT_EQ(*Server().QueryValue(database, std::string("SELECT COUNT(*) FROM ") + table), "1") << table;
  }
}

// The disk of the database fills in the products: the run ends with the server's message and
// status 2, leaves no product out, and the database is as it was.
TEST_F(ConsoleGuardsTest, AFullDiskEndsTheRunWithNothingChanged) {
  // Room for a few hundred products, not for all of them.
  const SmallDisk disk(programFolder_ / "disco", 384 * 1024);
  if (!disk.Ready()) GTEST_SKIP() << disk.Problem();
  const std::string& database = disk.Database();
  Server().Isql(database, kSeedRows);
  const std::string before = Server().Contents(database);

  WriteSource({.clientes = {{{"NOMCLIE1", "Novo"}}}, .produtos = NumberedProducts(20000)});
  const ConsoleResult r = Run({}, database);

  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Nada foi alterado no banco de dados."), std::string::npos) << r.err;
  const json report = Report();
  EXPECT_EQ(report["result"], "failed_unchanged");
  EXPECT_EQ(report["dropped_products"], json::array());
  EXPECT_EQ(Server().Contents(database), before);
}

// Texts longer than their columns are cut as before, and now counted and listed: in the dry run
// first, where a technician should learn it, then in the import's output and report.
TEST_F(ConsoleGuardsTest, CutTextsAreReportedByTheDryRunAndTheImport) {
  TableSetRows rows;
  rows.clientes = {
      {{"NOMCLIE1", "Nome curto"}},
      {{"NOMCLIE1", "Maria Aparecida dos Santos Magalhães Ribeiro Filha"}, {"ENDCLIE1", std::string(50, 'R')}}};
  rows.produtos = NumberedProducts(2);
  rows.produtos[1]["DESMAT03"] = "Protetor solar FPS 50 loção hidratante 200 ml";
  WriteSource(rows);

  const ConsoleResult dry = Run({"--simular"});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_NE(dry.out.find("3 texto(s) seria(m) cortado(s) para caber na coluna (veja os detalhes)."), std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("Clientes: 2 lido(s), 2 seria(m) gravado(s), 2 texto(s) seria(m) cortado(s)"),
            std::string::npos)
      << dry.out;
  EXPECT_EQ(Count("CLIENTES"), 0);

  const ConsoleResult real = Run();
  EXPECT_EQ(real.exitCode, 0) << real.err;
  EXPECT_NE(real.out.find("3 texto(s) cortado(s) para caber na coluna (veja os detalhes)."), std::string::npos)
      << real.out;
  EXPECT_NE(real.out.find("\nCLIENTES 2 NOME: 50 -> 40\nCLIENTES 2 ENDERECORESIDENCIAL: 50 -> 45\n"
                          "PRODUTOS 100002 PRODUTO: 45 -> 40\n"),
            std::string::npos)
      << real.out;
  const json report = Report();
  EXPECT_EQ(report["cut_texts_total"], 3);
  EXPECT_EQ(report["steps"][0]["cut"], 2);
  EXPECT_EQ(report["cut_texts"][2],
            json::parse(R"({"table": "PRODUTOS", "codigo": "100002", "column": "PRODUTO", "length": 45, "kept": 40})"));
  EXPECT_EQ(*Value("SELECT NOME FROM CLIENTES WHERE CODIGO = 2"), "Maria Aparecida dos Santos Magalhães Rib");
}

}  // namespace
}  // namespace tarvo::test
