// The console program end to end: the real importacao-tarvo process against the test server,
// as a script or an operator runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleProcess.h"
#include "RunTestSupport.h"

#ifndef TARVO_CONSOLE_PROGRAM
#error "TARVO_CONSOLE_PROGRAM must name the console program"
#endif

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const char* const kSucesso = "Importação realizada com sucesso!!!";

// A small store with something for every rule: formatted clients, products of which two fail
// (a code used twice, a group that is no number), subsections, suppliers, and agreements with
// discounts and the excluded code 14.
TableSetRows Store() {
  TableSetRows rows;
  rows.clientes = {
      {{"NOMCLIE1", "José da Conceição"}, {"CEPCLIE1", "37500000"}, {"CGCCLIE1", "123.456.789-01"},
       {"TELCLIE1", "3821-1234"}, {"CELCLIE1", "35998877665"}, {"CIDCLIE1", "Três Corações"}},
      {{"NOMCLIE1", "Maria"}, {"CGCCLIE1", "12345678000190"}, {"TELCLIE1", "3538211234"}},
      {},
  };
  auto produto = [](std::string codigo, std::string grupo) {
    return DbfRow{{"CODMAT03", codigo}, {"DESMAT03", "Produto " + codigo}, {"CUSMAT03", "1.28"},
                  {"VENMAT03", "1.99"}, {"UNISAI03", "UN"}, {"GRUMAT03", grupo}};
  };
  rows.produtos = {produto("0001", "7"), produto("0002", "12"), produto("0001", "7"), produto("0004", "A"),
                   produto("0005", "0")};
  rows.subSecao = {{{"CODGRU21", "7"}, {"DESGRU21", "Genéricos"}, {"DESMAX21", "12.5"}},
                   {{"CODGRU21", "12"}, {"DESGRU21", "Perfumaria"}}};
  rows.fornecedores = {{{"CODFORN2", "12"}, {"NOMFORN2", "Distribuidora Araújo"}, {"CEPFORN2", "37500000"}},
                       {{"CODFORN2", "3"}, {"NOMFORN2", "Outra"}}};
  rows.convenios = {{{"CODCON23", "5"}, {"NOMCON23", "Prefeitura"}, {"DESCON23", "2.5"}},
                    {{"CODCON23", "14"}, {"NOMCON23", "Nunca importado"}, {"DESCON23", "1"}},
                    {{"CODCON23", "2"}, {"NOMCON23", "Sem desconto"}}};
  return rows;
}

class ConsoleTest : public RunTest {
 protected:
  // A call of the console program with the test server's settings and the test's database.
  ConsoleCall Call(std::vector<std::string> arguments, bool withDatabase = true) const {
    ConsoleCall call;
    call.program = TARVO_CONSOLE_PROGRAM;
    if (withDatabase) arguments.insert(arguments.begin(), {"--banco", database_});
    call.arguments = std::move(arguments);
    call.environment = {{"VALDRIM_SERVIDOR", Server().ServerString()}, {"ISC_PASSWORD", Server().Password()}};
    return call;
  }

  ConsoleResult Run(std::vector<std::string> arguments) const { return RunConsole(Call(std::move(arguments))); }

  std::string ReportPath() const { return (programFolder_ / "resumo.json").string(); }
  json Report() const {
    std::ifstream in(ReportPath());
    return json::parse(in);
  }

  // Everything the import touches in a database: every column of the seven tables, row by
  // row in key order (texts of blobs, not their ids), and the six generators.
  std::string Dump(const std::string& db) const {
    const char* const tables[][2] = {
        {"CLIENTES", "CODIGO"},
        {"PRODUTOS", "CODIGO"},
        {"SECAO", "CODIGO"},
        {"SUBSECAO", "CODIGO"},
        {"FORNECEDORES", "CODIGO"},
        {"CONVENIOS", "CODIGO"},
        {"DESCONTOCONVENIOSUBSECAO", "CONVENIO, SUBSECAO, DESCONTOVISTA, DESCONTOPRAZO"},
    };
    std::string dump;
    for (const auto& [table, order] : tables) {
      std::string columns;
      for (const QueryRow& c : Server().Query(db, std::string("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE "
                                                              "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                                                              "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE "
                                                              "RF.RDB$RELATION_NAME = '") +
                                                      table + "' ORDER BY RF.RDB$FIELD_POSITION")) {
        if (!columns.empty()) columns += ", ";
        columns += *c[1] == "261" ? "CAST(" + *c[0] + " AS VARCHAR(8000))" : *c[0];
      }
      dump += std::string(table) + "\n";
      for (const QueryRow& row : Server().Query(db, "SELECT " + columns + " FROM " + table + " ORDER BY " + order)) {
        for (const auto& value : row) dump += (value ? *value : "<null>") + "|";
        dump += "\n";
      }
    }
    for (const char* g : {"GEN_CLIENTES_ID", "GEN_PRODUTOS_ID", "GEN_SECAO_ID", "GEN_SUBSECAO_ID",
                          "GEN_FORNECEDORES_ID", "GEN_CONVENIOS_ID"})
      dump += std::string(g) + " = " + *Server().QueryValue(db, std::string("SELECT GEN_ID(") + g + ", 0) FROM RDB$DATABASE") + "\n";
    return dump;
  }

  static bool HasControlCharacters(const std::string& text) {
    for (const char c : text)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\n') return true;
    return false;
  }

  // Old rows in every table and generators away from what an import sets.
  void Prefill() {
    Sql(kSeedRows + std::string("SET GENERATOR GEN_CLIENTES_ID TO 901; SET GENERATOR GEN_SUBSECAO_ID TO 33;"
                                "SET GENERATOR GEN_PRODUTOS_ID TO 55; COMMIT;"));
  }
};

// The console program and the window's run (ImportRun through a stand-in of the window) leave
// the very same database behind; the console's output, not being a terminal, is plain lines.
TEST_F(ConsoleTest, FullImportGivesTheDatabaseTheWindowsImportGives) {
  WriteSource(Store());
  Prefill();

  // The window's run, on a database of its own in a program folder of its own.
  const fs::path windowFolder = programFolder_ / "janela";
  fs::create_directories(windowFolder);
  ::chmod(windowFolder.c_str(), 0777);
  const std::string windowDatabase = Server().CreateDatabase((windowFolder / "VALDRIM.FDB").string());
  Server().Isql(windowDatabase, kSeedRows + std::string("SET GENERATOR GEN_CLIENTES_ID TO 901; SET GENERATOR "
                                                         "GEN_SUBSECAO_ID TO 33; SET GENERATOR GEN_PRODUTOS_ID TO 55; COMMIT;"));
  ImportSettings settings = Settings();
  settings.programFolder = windowFolder.string() + "/";
  Press(settings);
  ASSERT_EQ(OnlyBox().text, std::string(kSucesso) + "\n2 produto(s) não importado(s).");

  // The console program, copied into the program folder: its database is VALDRIM.FDB beside it.
  const fs::path program = programFolder_ / "importacao-tarvo";
  fs::copy_file(TARVO_CONSOLE_PROGRAM, program);
  ConsoleCall call = Call({sourceFolder_.string()}, false);
  call.program = program.string();
  const ConsoleResult r = RunConsole(call);

  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Dump(database_), Dump(windowDatabase));
  EXPECT_EQ(Generator("GEN_CLIENTES_ID"), 3) << "the run's own checks: the import did happen";
  EXPECT_EQ(Count("PRODUTOS"), 3);

  // One line per stage at its end, then the success message with the summary and each product
  // left out; nothing a terminal would interpret.
  EXPECT_FALSE(HasControlCharacters(r.out)) << r.out;
  std::istringstream lines(r.out);
  std::vector<std::string> stageLines;
  for (std::string line; std::getline(lines, line) && line.rfind("Importando", 0) == 0;) stageLines.push_back(line);
  ASSERT_EQ(stageLines.size(), 6u) << r.out;
  EXPECT_EQ(stageLines[0].rfind("Importando clientes... 100%  3 de 3 registros", 0), 0u) << stageLines[0];
  EXPECT_EQ(stageLines[1].rfind("Importando Produtos... 100%  5 de 5 registros", 0), 0u) << stageLines[1];
  EXPECT_EQ(stageLines[2], "Importando Classes...");
  EXPECT_EQ(stageLines[5].rfind("Importando Convênios... 100%  3 de 3 registros", 0), 0u) << stageLines[5];
  EXPECT_NE(r.out.find(std::string(kSucesso) + "\n2 produto(s) não importado(s).\n\nResumo da importação\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Produtos: 5 lido(s), 3 gravado(s), 2 não importado(s)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n0001: ISC ERROR CODE:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n0004: 'A' is not a valid integer value"), std::string::npos) << r.out;
}

// A store for blocks of 7 rows. Products: 16 records; the one whose group is no number never
// reaches a block, so the blocks hold records 0-6, 7-8 and 10-14, and 15 alone (a last, short
// block). The database refuses record 3 (a code used twice: the middle of a block) and record 14
// (a price its check refuses: the last row of a block); record 5's name is cut to its column.
// Clients (14) and suppliers (7) fill their blocks exactly.
TableSetRows BlockStore() {
  TableSetRows rows = Store();
  rows.clientes.clear();
  for (int i = 0; i < 14; ++i)
    rows.clientes.push_back({{"NOMCLIE1", "Cliente " + std::to_string(i)}, {"CEPCLIE1", "3750000" + std::to_string(i % 10)},
                             {"TELCLIE1", "3538211" + std::to_string(100 + i)}});
  rows.produtos.clear();
  for (int i = 0; i < 16; ++i) {
    const std::string codigo = i == 3 ? "P00" : "P" + std::to_string(i / 10) + std::to_string(i % 10);
    rows.produtos.push_back({{"CODMAT03", codigo},
                             {"DESMAT03", i == 5 ? std::string(50, 'N') : "Produto " + codigo},
                             {"CUSMAT03", i % 2 ? "1.28" : "0"},
                             {"VENMAT03", i == 14 ? "5000" : "1.99"},
                             {"UNISAI03", "CX"},
                             {"GRUMAT03", i == 9 ? "A" : std::to_string(i % 3 + 6)}});
  }
  rows.fornecedores.clear();
  for (int i = 1; i <= 7; ++i)
    rows.fornecedores.push_back({{"CODFORN2", std::to_string(i * 3)}, {"NOMFORN2", "Fornecedor " + std::to_string(i)}});
  return rows;
}

// What both the window's and the console's databases get before the import: old rows, and a
// check that refuses one product's price.
const char* const kPrecoMaximo = "ALTER TABLE PRODUTOS ADD CONSTRAINT PRECO_MAXIMO CHECK (PRECOVENDA < 1000); COMMIT;";

json StepsWithoutTime(json steps) {
  for (json& step : steps) step.erase("seconds");
  return steps;
}

// In blocks, the console program leaves the database the window's row-by-row run leaves, column
// by column and generators included, and reports the same products left out with the window's
// own texts, the same cut texts and the same counts; with one row per block, with blocks of 7
// (a refused product in the middle and at the end of a block, a short last block, stages that
// fill their blocks exactly), and with the default.
TEST_F(ConsoleTest, InBlocksTheDatabaseAndTheReportAreTheWindows) {
  WriteSource(BlockStore());

  const fs::path windowFolder = programFolder_ / "janela";
  fs::create_directories(windowFolder);
  ::chmod(windowFolder.c_str(), 0777);
  const std::string windowDatabase = Server().CreateDatabase((windowFolder / "VALDRIM.FDB").string());
  Server().Isql(windowDatabase, kSeedRows + std::string(kPrecoMaximo));
  ImportSettings settings = Settings();
  settings.programFolder = windowFolder.string() + "/";
  ImportRun window(view, settings);
  window.Button1Click();
  const RunSummary& expected = window.Summary();
  ASSERT_EQ(expected.outcome, RunOutcome::Succeeded) << expected.error;
  ASSERT_EQ(expected.droppedProducts.size(), 3u);
  ASSERT_EQ(CutTextCount(expected), 1);
  json dropped = json::array(), cut = json::array();
  for (const DroppedProduct& p : expected.droppedProducts) dropped.push_back({{"codigo", p.codigo}, {"error", p.error}});
  for (const CutText& c : expected.cutTexts)
    cut.push_back({{"table", c.table}, {"codigo", c.key}, {"column", c.column}, {"length", c.length}, {"kept", c.kept}});
  json written = json::array();
  for (const StepSummary& step : expected.steps)
    written.push_back({{"name", step.name}, {"read", step.read}, {"written", step.written}, {"dropped", step.dropped},
                       {"skipped", step.skipped}, {"cut", step.cut}});
  const std::string windowDump = Dump(windowDatabase);

  for (const char* lote : {"1", "7", ""}) {
    SCOPED_TRACE(std::string("--lote ") + lote);
    const std::string db = Server().CreateDatabaseNamed(std::string("lote") + lote);
    Server().Isql(db, kSeedRows + std::string(kPrecoMaximo));
    std::vector<std::string> arguments = {"--banco", db, "--resumo", ReportPath()};
    if (*lote) arguments.insert(arguments.end(), {"--lote", lote});
    arguments.push_back(sourceFolder_.string());
    ConsoleCall call = Call(arguments, false);
    const ConsoleResult r = RunConsole(call);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Dump(db), windowDump);
    const json report = Report();
    EXPECT_EQ(report["dropped_products"], dropped);
    EXPECT_EQ(report["cut_texts"], cut);
    EXPECT_EQ(StepsWithoutTime(report["steps"]), written);
    EXPECT_FALSE(report.contains("error")) << report["error"];
  }
  // The window's texts for the rows the database refused: no trace of a block in them.
  EXPECT_NE(dropped[0]["error"].get<std::string>().find("PRIMARY or UNIQUE KEY"), std::string::npos) << dropped;
  EXPECT_NE(dropped[2]["error"].get<std::string>().find("PRECO_MAXIMO"), std::string::npos) << dropped;
  EXPECT_EQ(dropped.dump().find("block"), std::string::npos) << dropped;
}

// A client the database refuses in the middle of a block ends the run as the window's run ends:
// the same message, every client before it committed and none after it; a dry run in blocks
// changes nothing.
TEST_F(ConsoleTest, ARefusedClientInABlockEndsTheRunAsRowByRow) {
  WriteSource(BlockStore());
  const char* const kRecusado = "ALTER TABLE CLIENTES ADD CONSTRAINT SEM_CLIENTE_10 CHECK (NOME <> 'Cliente 10'); COMMIT;";

  const fs::path windowFolder = programFolder_ / "janela";
  fs::create_directories(windowFolder);
  ::chmod(windowFolder.c_str(), 0777);
  const std::string windowDatabase = Server().CreateDatabase((windowFolder / "VALDRIM.FDB").string());
  Server().Isql(windowDatabase, kSeedRows + std::string(kRecusado));
  ImportSettings settings = Settings();
  settings.programFolder = windowFolder.string() + "/";
  ImportRun window(view, settings);
  window.Button1Click();
  ASSERT_EQ(window.Summary().outcome, RunOutcome::FailedAfterChanges);
  ASSERT_NE(window.Summary().error.find("SEM_CLIENTE_10"), std::string::npos) << window.Summary().error;
  ASSERT_EQ(window.Summary().steps.at(0).written, 10);

  Sql(kSeedRows + std::string(kRecusado));
  const std::string before = Dump(database_);
  const ConsoleResult dry = Run({"--lote", "7", "--simular", sourceFolder_.string()});
  EXPECT_EQ(dry.exitCode, 2) << dry.err;
  EXPECT_EQ(Dump(database_), before);

  const ConsoleResult r = Run({"--lote", "7", "--resumo", ReportPath(), sourceFolder_.string()});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(window.Summary().error), std::string::npos) << r.err;
  EXPECT_EQ(Dump(database_), Dump(windowDatabase));
  const json report = Report();
  EXPECT_EQ(report["error"], window.Summary().error);
  EXPECT_EQ(report["steps"][0]["written"], 10);
}

// A dry run over a filled database changes nothing, and tells exactly what the real import
// that follows it then does.
TEST_F(ConsoleTest, DryRunLeavesEverythingAsItWasAndForetellsTheImport) {
  WriteSource(Store());
  Prefill();
  const std::string before = Dump(database_);

  const ConsoleResult dry = Run({"--simular", "--resumo", ReportPath(), sourceFolder_.string()});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_EQ(Dump(database_), before);
  EXPECT_NE(dry.out.find("Nada foi gravado no banco de dados."), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("Produtos: 5 lido(s), 3 seria(m) gravado(s), 2 não seria(m) importado(s)"), std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("GEN_CLIENTES_ID = 3\n"), std::string::npos) << dry.out;
  const json dryReport = Report();
  EXPECT_EQ(dryReport["dry_run"], true);
  EXPECT_EQ(dryReport["result"], "success");

  const ConsoleResult real = Run({"--resumo", ReportPath(), sourceFolder_.string()});
  EXPECT_EQ(real.exitCode, 0) << real.err;
  EXPECT_NE(Dump(database_), before);
  const json realReport = Report();
  EXPECT_EQ(realReport["dry_run"], false);
  ASSERT_EQ(realReport["steps"].size(), dryReport["steps"].size());
  for (std::size_t i = 0; i < realReport["steps"].size(); ++i) {
    json a = dryReport["steps"][i], b = realReport["steps"][i];
    a.erase("seconds");
    b.erase("seconds");
    EXPECT_EQ(a, b);
  }
  EXPECT_EQ(dryReport["generators"], realReport["generators"]);
  EXPECT_EQ(dryReport["dropped_products"], realReport["dropped_products"]);
  EXPECT_EQ(Generator("GEN_CLIENTES_ID"), realReport["generators"]["GEN_CLIENTES_ID"]);
}

// The exit status tells a script whether the database was changed.
TEST_F(ConsoleTest, ExitStatusTellsWhetherTheDatabaseWasChanged) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // "{pasta}" stands for the source folder
    std::map<std::string, std::optional<std::string>> environment;
    bool breakSubsection = false;  // a group code that is no number: the run stops in the subsection stage
    int exitCode;
    std::string err;  // what the error output must hold
    bool changed;     // the old rows are gone
  };
  const Case cases[] = {
      {"success", {"{pasta}"}, {}, false, 0, "", true},
      {"no folder", {}, {}, false, 2, "PASTA", false},
      {"unknown option", {"--depressa", "{pasta}"}, {}, false, 2, "--depressa", false},
      {"wrong password", {"{pasta}"}, {{"ISC_PASSWORD", "senha-errada-4711"}}, false, 2,
       "Falha ao conectar no banco de dados!!!\nISC ERROR CODE:", false},
      {"no server", {"{pasta}"}, {{"VALDRIM_SERVIDOR", "127.0.0.1/1"}}, false, 2, "Falha ao conectar", false},
      {"wrong folder", {"/nao/existe"}, {}, false, 2, "OrigClientes: ", false},
      {"stopped after emptying", {"{pasta}"}, {}, true, 1, "'' is not a valid integer value.", true},
      {"dry run that stops", {"--simular", "{pasta}"}, {}, true, 2, "'' is not a valid integer value.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("DELETE FROM CLIENTES; DELETE FROM SUBSECAO; COMMIT;"
        "INSERT INTO CLIENTES (CODIGO, NOME) VALUES (901, 'Antigo'); INSERT INTO SUBSECAO (CODIGO, NOME) VALUES (9, "
        "'Antiga'); COMMIT;");
    TableSetRows rows = Store();
    if (c.breakSubsection) rows.subSecao.push_back({{"CODGRU21", ""}, {"DESGRU21", "Sem código"}});
    WriteSource(rows);
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) arguments.push_back(a == "{pasta}" ? sourceFolder_.string() : a);
    ConsoleCall call = Call(arguments, !c.arguments.empty());
    for (const auto& [name, value] : c.environment) call.environment[name] = value;
    const ConsoleResult r = RunConsole(call);

    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.exitCode != 0) {
      EXPECT_EQ(r.out.find(kSucesso), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.out.find(Server().Password()), std::string::npos);
    EXPECT_EQ(r.err.find(Server().Password()), std::string::npos);
    EXPECT_EQ(r.err.find("senha-errada-4711"), std::string::npos) << "a password is never shown";
    EXPECT_EQ(Count("CLIENTES WHERE CODIGO = 901"), c.changed ? 0 : 1);
    EXPECT_EQ(Count("SUBSECAO WHERE CODIGO = 9"), c.changed ? 0 : 1);
  }
}

TEST_F(ConsoleTest, JsonReportOfASuccessfulAndOfAFailedRun) {
  WriteSource(Store());
  ASSERT_EQ(Run({"--resumo", ReportPath(), sourceFolder_.string()}).exitCode, 0);
  json report = Report();
  EXPECT_EQ(report["dry_run"], false);
  EXPECT_EQ(report["result"], "success");
  EXPECT_EQ(report["exit_status"], 0);
  EXPECT_FALSE(report.contains("error"));
  const json steps = json::parse(R"([
      {"name": "Clientes", "read": 3, "written": 3, "dropped": 0, "skipped": 0, "cut": 0},
      {"name": "Produtos", "read": 5, "written": 3, "dropped": 2, "skipped": 0, "cut": 0},
      {"name": "Seção global", "read": 0, "written": 1, "dropped": 0, "skipped": 0, "cut": 0},
      {"name": "Subseções", "read": 2, "written": 2, "dropped": 0, "skipped": 0, "cut": 0},
      {"name": "Fornecedores", "read": 2, "written": 2, "dropped": 0, "skipped": 0, "cut": 0},
      {"name": "Convênios", "read": 3, "written": 2, "dropped": 0, "skipped": 1, "cut": 0}])");
  ASSERT_EQ(report["steps"].size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    json step = report["steps"][i];
    EXPECT_TRUE(step["seconds"].is_number());
    EXPECT_GE(step["seconds"].get<double>(), 0.0);
    step.erase("seconds");
    EXPECT_EQ(step, steps[i]);
  }
  EXPECT_EQ(report["generators"], json::parse(R"({"GEN_CLIENTES_ID": 3, "GEN_SECAO_ID": 1, "GEN_SUBSECAO_ID": 12,
                                                  "GEN_FORNECEDORES_ID": 12, "GEN_CONVENIOS_ID": 5})"));
  ASSERT_EQ(report["dropped_products"].size(), 2u);
  EXPECT_EQ(report["dropped_products"][0]["codigo"], "0001");
  EXPECT_EQ(report["dropped_products"][0]["error"].get<std::string>().rfind("ISC ERROR CODE:", 0), 0u);
  EXPECT_EQ(report["dropped_products"][1], json::parse(R"({"codigo": "0004", "error": "'A' is not a valid integer value"})"));

  // A run that stops in the subsection stage: the report still comes, with the error and the
  // steps done so far.
  TableSetRows rows = Store();
  rows.subSecao.push_back({{"CODGRU21", ""}, {"DESGRU21", "Sem código"}});
  WriteSource(rows);
  ASSERT_EQ(Run({"--resumo", ReportPath(), sourceFolder_.string()}).exitCode, 1);
  report = Report();
  EXPECT_EQ(report["result"], "failed_after_changes");
  EXPECT_EQ(report["exit_status"], 1);
  EXPECT_EQ(report["error"], "'' is not a valid integer value.");
  ASSERT_EQ(report["steps"].size(), 4u);
  EXPECT_EQ(report["steps"][3]["name"], "Subseções");
  EXPECT_EQ(report["steps"][3]["written"], 2);
  EXPECT_EQ(report["generators"], json::object());

  // A connection that fails: nothing changed.
  ConsoleCall call = Call({"--resumo", ReportPath(), sourceFolder_.string()});
  call.environment["ISC_PASSWORD"] = "senha-errada-4711";
  ASSERT_EQ(RunConsole(call).exitCode, 2);
  report = Report();
  EXPECT_EQ(report["result"], "failed_unchanged");
  EXPECT_EQ(report["error"].get<std::string>().rfind("Falha ao conectar no banco de dados!!!\r\nISC ERROR CODE:", 0), 0u);
  EXPECT_EQ(report["steps"], json::array());
}

// With no password in the environment and no terminal to type it at, the program stops at once
// with a clear message; it never waits on an input that could still come.
TEST_F(ConsoleTest, NoTerminalAndNoPasswordIsAClearErrorAtOnce) {
  Sql(kSeedRows);
  WriteSource(Store());
  ConsoleCall call = Call({"--resumo", ReportPath(), sourceFolder_.string()});
  call.environment["ISC_PASSWORD"] = std::nullopt;
  call.input = ConsoleInput::OpenPipe;
  call.limit = std::chrono::seconds(60);
  const ConsoleResult r = RunConsole(call);
  EXPECT_FALSE(r.timedOut) << "the program waited for a password";
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("ISC_PASSWORD"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
  EXPECT_EQ(Count("CLIENTES"), 1);
  EXPECT_EQ(Report()["result"], "cancelled");
}

// On a terminal: the password is asked without echo, each stage shows its status text and a
// progress line redrawn in place.
TEST_F(ConsoleTest, OnATerminalThePasswordIsTypedUnseenAndProgressIsRedrawnInPlace) {
  WriteSource(Store());
  ConsoleCall call = Call({sourceFolder_.string()});
  call.environment["ISC_PASSWORD"] = std::nullopt;
  call.input = ConsoleInput::Terminal;
  bool typed = false;
  call.type = [&](const std::string& shown) -> std::string {
    if (typed || shown.find("Senha do banco de dados") == std::string::npos) return {};
    typed = true;
    return Server().Password() + "\n";
  };
  const ConsoleResult r = RunConsole(call);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(typed);
  EXPECT_EQ(r.out.find(Server().Password()), std::string::npos) << "the typed password was echoed";
  EXPECT_NE(r.out.find("Importando clientes...\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\r 100%  5 de 5 registros"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(kSucesso), std::string::npos) << r.out;
  EXPECT_EQ(Count("PRODUTOS"), 3);
}

}  // namespace
}  // namespace tarvo::test
