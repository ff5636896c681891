// The console program end to end: the real importacao-tarvo process against the test server,
// as a script or an operator runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleRunTest.h"
#include "convert/Currency.h"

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
      {{"NOMCLIE1", "José da Conceição"},
       {"CEPCLIE1", "37500000"},
       {"CGCCLIE1", "123.456.789-01"},
       {"TELCLIE1", "3821-1234"},
       {"CELCLIE1", "35998877665"},
       {"CIDCLIE1", "Três Corações"}},
      {{"NOMCLIE1", "Maria"}, {"CGCCLIE1", "12345678000190"}, {"TELCLIE1", "3538211234"}},
      {},
  };
  auto produto = [](std::string codigo, std::string grupo) {
    return DbfRow{{"CODMAT03", codigo}, {"DESMAT03", "Produto " + codigo},
                  {"CUSMAT03", "1.28"}, {"VENMAT03", "1.99"},
                  {"UNISAI03", "UN"},   {"GRUMAT03", grupo}};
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

// A store whose products stage runs long enough to be interrupted: the small store's clients,
// subsections, suppliers and agreements, and kBigProducts products that all import.
constexpr int kBigProducts = 20000;
TableSetRows BigStore() {
  TableSetRows rows = Store();
  rows.produtos.clear();
  for (int i = 1; i <= kBigProducts; ++i) {
    const std::string codigo = std::to_string(7890000000000LL + i);
    rows.produtos.push_back({{"CODMAT03", codigo},
                             {"DESMAT03", "Produto " + codigo},
                             {"CUSMAT03", "1.28"},
                             {"VENMAT03", "1.99"},
                             {"UNISAI03", "UN"},
                             {"GRUMAT03", "7"}});
  }
  return rows;
}

// The line the console writes, when its output is no terminal, once the clients stage is
// over: the products stage has begun.
const char* const kClientsDone = "Importando clientes... 100%";

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The server stops answering for as long as this lives.
struct PausedServer {
  PausedServer() = default;
  PausedServer(const PausedServer&) = delete;
  PausedServer& operator=(const PausedServer&) = delete;
  void Pause() {
    Server().Pause();
    paused = true;
  }
  ~PausedServer() {
    if (paused) Server().Resume();
  }
  bool paused = false;
};

class ConsoleTest : public ConsoleRunTest {
 protected:
  ConsoleResult Run(std::vector<std::string> arguments) const { return RunConsole(Call(std::move(arguments))); }

  // The call's standard input becomes a terminal on which the server's password is typed once,
  // when the program asks for it; `typed` says whether it was.
  static void TypeThePasswordWhenAsked(ConsoleCall& call, bool& typed) {
    call.environment["ISC_PASSWORD"] = std::nullopt;
    call.input = ConsoleInput::Terminal;
    call.type = [&typed](const std::string& shown) -> std::string {
      if (typed || shown.find("Senha do banco de dados") == std::string::npos) return {};
      typed = true;
      return Server().Password() + "\n";
    };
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
      dump += std::string(g) + " = " +
              *Server().QueryValue(db, std::string("SELECT GEN_ID(") + g + ", 0) FROM RDB$DATABASE") + "\n";
    return dump;
  }

  static bool HasControlCharacters(const std::string& text) {
    for (const char c : text)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\n') return true;
    return false;
  }

  // Old rows in every table and generators away from what an import sets.
  // The window's own program folder beside the console's, with a fresh VALDRIM.FDB made ready by
  // `script` (empty: as created); its path goes to `database`, and the window's run takes the
  // settings returned. It writes row by row: the reference the console's blocks are held to.
  ImportSettings WindowProgram(const std::string& script, std::string& database,
                               const std::string& name = "janela") const {
    const fs::path folder = programFolder_ / name;
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    database = Server().CreateDatabase((folder / "VALDRIM.FDB").string());
    if (!script.empty()) Server().Isql(database, script);
    ImportSettings settings = Settings();
    settings.programFolder = folder.string() + "/";
    settings.rowsPerBlock = 1;
    return settings;
  }

  void Prefill() {
    Sql(kSeedRows + std::string("SET GENERATOR GEN_CLIENTES_ID TO 901; SET GENERATOR GEN_SUBSECAO_ID TO 33;"
                                "SET GENERATOR GEN_PRODUTOS_ID TO 55; COMMIT;"));
  }
  // Only the old rows and generators of Prefill, whatever a run before left.
  void Refill() {
    Sql("DELETE FROM CLIENTES; DELETE FROM PRODUTOS; DELETE FROM SECAO; DELETE FROM SUBSECAO; DELETE FROM "
        "FORNECEDORES; DELETE FROM CONVENIOS; DELETE FROM descontoconveniosubsecao; COMMIT;");
    Prefill();
  }

  // The small store imported whole, generators set.
  void ExpectStoreImported() const {
    const std::pair<const char*, long> counts[] = {{"CLIENTES", 3}, {"PRODUTOS", 3},     {"SECAO", 1},
                                                   {"SUBSECAO", 2}, {"FORNECEDORES", 2}, {"CONVENIOS", 2}};
    for (const auto& [table, count] : counts) EXPECT_EQ(Count(table), count) << table;
    EXPECT_EQ(Generator("GEN_CLIENTES_ID"), 3);
    EXPECT_EQ(Generator("GEN_SUBSECAO_ID"), 12);
    EXPECT_EQ(Generator("GEN_CONVENIOS_ID"), 5);
  }

  // The temporary files that reports are written to before they are put in place.
  std::vector<std::string> TemporaryReports() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(programFolder_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".resumo.json.", 0) == 0) found.push_back(name);
    }
    return found;
  }
};

// The console program and the window's run (ImportRun through a stand-in of the window) leave
// the very same database behind; the console's output, not being a terminal, is plain lines.
TEST_F(ConsoleTest, FullImportGivesTheDatabaseTheWindowsImportGives) {
  WriteSource(Store());
  Prefill();

  // The window's run, on a database of its own in a program folder of its own.
  std::string windowDatabase;
  Press(WindowProgram(kSeedRows + std::string("SET GENERATOR GEN_CLIENTES_ID TO 901; SET GENERATOR "
                                              "GEN_SUBSECAO_ID TO 33; SET GENERATOR GEN_PRODUTOS_ID TO 55; COMMIT;"),
                      windowDatabase));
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
  EXPECT_NE(r.out.find("\n0001: código repetido: já existe um registro com este código\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n0004: um valor que não é um número inteiro ('A')\n"), std::string::npos) << r.out;
}

// Under a locale with a decimal comma (pt_BR), both front ends take it from the environment as
// the programs do (UseSystemDecimalSeparator): the window's run and the console program write
// the same database as ever, and both show the summary's seconds with a comma.
TEST_F(ConsoleTest, UnderACommaLocaleBothFrontEndsWriteTheSameDatabaseAndShowTheSystemsSeparator) {
  WriteSource(Store());
  const std::string comma = "pt_BR.UTF-8";
  // Whether a line of the summary ends in ", <seconds> s" with that separator before the tenths.
  auto secondsWith = [](const std::string& text, char separator) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t from = line.rfind(", ");
      if (from == std::string::npos || line.size() < from + 7 || line.compare(line.size() - 2, 2, " s") != 0) continue;
      const std::string number = line.substr(from + 2, line.size() - 2 - (from + 2));
      const std::size_t at = number.size() - 2;  // the separator, before one digit of tenths
      bool digits = at > 0;
      for (std::size_t i = 0; i < number.size(); ++i)
        if (i != at && (number[i] < '0' || number[i] > '9')) digits = false;
      if (digits && number[at] == separator) return true;
    }
    return false;
  };

  // The window's run, in this process, on a database of its own.
  std::string windowDatabase;
  const ImportSettings settings = WindowProgram({}, windowDatabase);
  ::setenv("LOCPATH", TARVO_TEST_LOCPATH, 1);
  ::setenv("LC_ALL", comma.c_str(), 1);
  UseSystemDecimalSeparator();
  const char separator = SystemDecimalSeparator();
  Press(settings);
  std::setlocale(LC_NUMERIC, "C");
  ::unsetenv("LC_ALL");
  ::unsetenv("LOCPATH");
  ASSERT_EQ(separator, ',') << "the locale " << comma << " was not found in " << TARVO_TEST_LOCPATH;
  ASSERT_EQ(OnlyBox().text, std::string(kSucesso) + "\n2 produto(s) não importado(s).");
  EXPECT_TRUE(secondsWith(OnlyBox().details, ',')) << OnlyBox().details;
  EXPECT_FALSE(secondsWith(OnlyBox().details, '.')) << OnlyBox().details;

  // The console program, its environment saying the same.
  ConsoleCall call = Call({sourceFolder_.string()});
  call.environment["LOCPATH"] = TARVO_TEST_LOCPATH;
  call.environment["LC_ALL"] = comma;
  const ConsoleResult r = RunConsole(call);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(secondsWith(r.out, ',')) << r.out;
  EXPECT_FALSE(secondsWith(r.out, '.')) << r.out;

  // Prices, margins and discounts are numbers from end to end: no separator reaches them.
  EXPECT_EQ(Dump(database_), Dump(windowDatabase));
  EXPECT_EQ(Value("SELECT CAST(PRECOVENDA AS VARCHAR(20)) FROM PRODUTOS WHERE CODIGO = '0002'"), "1.99");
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
    rows.clientes.push_back({{"NOMCLIE1", "Cliente " + std::to_string(i)},
                             {"CEPCLIE1", "3750000" + std::to_string(i % 10)},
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

// In blocks, the console program leaves the database the row-by-row run leaves, column by column
// and generators included, and reports the same products left out with the row-by-row texts,
// the same cut texts and the same counts; with one row per block, with blocks of 7 (a refused
// product in the middle and at the end of a block, a short last block, stages that fill their
// blocks exactly), and with the default; and the window's run in its own blocks leaves it too.
TEST_F(ConsoleTest, InBlocksTheDatabaseAndTheReportAreTheWindows) {
  WriteSource(BlockStore());

  std::string windowDatabase;
  ImportRun window(view, WindowProgram(kSeedRows + std::string(kPrecoMaximo), windowDatabase));
  window.Button1Click();
  const RunSummary& expected = window.Summary();
  ASSERT_EQ(expected.outcome, RunOutcome::Succeeded) << expected.error;
  ASSERT_EQ(expected.droppedProducts.size(), 3u);
  ASSERT_EQ(CutTextCount(expected), 1);
  json dropped = json::array(), cut = json::array();
  for (const DroppedProduct& p : expected.droppedProducts)
    dropped.push_back({{"codigo", p.codigo}, {"reason", p.reason}, {"error", p.error}});
  for (const CutText& c : expected.cutTexts)
    cut.push_back(
        {{"table", c.table}, {"codigo", c.key}, {"column", c.column}, {"length", c.length}, {"kept", c.kept}});
  json written = json::array();
  for (const StepSummary& step : expected.steps) {
    written.push_back({{"name", step.name},
                       {"read", step.read},
                       {"written", step.written},
                       {"dropped", step.dropped},
                       {"skipped", step.skipped},
                       {"cut", step.cut}});
    if (step.discountRows != 0) written.back()["discount_rows"] = step.discountRows;
  }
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
  // The window's own run, in its default blocks, leaves that database too.
  {
    std::string blocksDatabase;
    ImportSettings settings = WindowProgram(kSeedRows + std::string(kPrecoMaximo), blocksDatabase, "janela-blocos");
    settings.rowsPerBlock = ImportSettings::kDefaultRowsPerBlock;
    FakeView blocksView;
    blocksView.folder = sourceFolder_.string();
    ImportRun blocks(blocksView, settings);
    blocks.Button1Click();
    EXPECT_EQ(blocks.Summary().outcome, RunOutcome::Succeeded) << blocks.Summary().error;
    EXPECT_EQ(Dump(blocksDatabase), windowDump);
  }
  // The window's texts for the rows the database refused: no trace of a block in them.
  EXPECT_NE(dropped[0]["error"].get<std::string>().find("PRIMARY or UNIQUE KEY"), std::string::npos) << dropped;
  EXPECT_NE(dropped[2]["error"].get<std::string>().find("PRECO_MAXIMO"), std::string::npos) << dropped;
  EXPECT_EQ(dropped.dump().find("block"), std::string::npos) << dropped;
}

// A client the database refuses in the middle of a block ends the run as it ends row by row:
// the same message, the same counts in the report, and nothing changed; a dry run in blocks
// ends the same way.
TEST_F(ConsoleTest, ARefusedClientInABlockEndsTheRunAsRowByRow) {
  WriteSource(BlockStore());
  const char* const kRecusado =
      "ALTER TABLE CLIENTES ADD CONSTRAINT SEM_CLIENTE_10 CHECK (NOME <> 'Cliente 10'); COMMIT;";

  std::string windowDatabase;
  ImportRun window(view, WindowProgram(kSeedRows + std::string(kRecusado), windowDatabase));
  window.Button1Click();
  ASSERT_EQ(window.Summary().outcome, RunOutcome::FailedUnchanged);
  ASSERT_NE(window.Summary().error.find("SEM_CLIENTE_10"), std::string::npos) << window.Summary().error;
  ASSERT_EQ(window.Summary().steps.at(0).written, 10);
  ASSERT_EQ(window.Summary().steps.at(0).read, 10);

  Sql(kSeedRows + std::string(kRecusado));
  const std::string before = Dump(database_);
  for (const char* lote : {"7", "256"}) {
    SCOPED_TRACE(std::string("blocks of ") + lote);
    const ConsoleResult dry = Run({"--lote", lote, "--simular", sourceFolder_.string()});
    EXPECT_EQ(dry.exitCode, 2) << dry.err;
    EXPECT_EQ(Dump(database_), before);

    const ConsoleResult r = Run({"--lote", lote, "--resumo", ReportPath(), sourceFolder_.string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(window.Summary().error), std::string::npos) << r.err;
    EXPECT_EQ(Dump(database_), before);
    const json report = Report();
    EXPECT_EQ(report["error"], window.Summary().error);
    EXPECT_EQ(report["result"], "failed_unchanged");
    EXPECT_EQ(report["steps"][0]["written"], 10);
    EXPECT_EQ(report["steps"][0]["read"], 10);
  }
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
  // The spreadsheet beside the report says what the import would leave out.
  std::ifstream sheet(programFolder_ / "resumo.csv", std::ios::binary);
  const std::string sheetText((std::istreambuf_iterator<char>(sheet)), std::istreambuf_iterator<char>());
  EXPECT_NE(sheetText.find("\r\nPRODUTOS;0004;Produto 0004;;não seria importado: um valor que não é um número "
                           "inteiro ('A');;\r\n"),
            std::string::npos)
      << sheetText;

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

// --conferir compares the store's tables with the database and changes nothing: before the
// import (and, with the report of a run that found the database so, as before it), after it, and
// once the database holds something else.
TEST_F(ConsoleTest, TheComparisonCommandSaysWhatTheDatabaseHolds) {
  WriteSource(Store());
  Prefill();
  const std::string before = Dump(database_);
  const ConsoleResult dry = Run({"--simular", "--resumo", ReportPath(), sourceFolder_.string()});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  const std::string earlier = (programFolder_ / "anterior.json").string();
  std::filesystem::rename(ReportPath(), earlier);

  struct Case {
    const char* name;
    const char* sql;  // what is done to the database first
    bool withReport;
    int exitCode;
    const char* said;
  };
  const Case cases[] = {
      {"before, without the report", nullptr, false, 3,
       "O banco de dados não tem a importação destas tabelas inteira (com --anterior"},
      {"before, with the report", nullptr, true, 2, "O banco de dados está como antes da importação do relatório"},
      {"the import in full", "", true, 0, "O banco de dados tem a importação destas tabelas inteira."},
      {"something else", "UPDATE CLIENTES SET NOME = 'Outro' WHERE CODIGO = 2; COMMIT;", true, 3,
       "nem o que tinha antes da importação do relatório."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.sql) {
      if (Dump(database_) == before) {
        ASSERT_EQ(Run({sourceFolder_.string()}).exitCode, 0);
      }
      if (*c.sql) Sql(c.sql);
    }
    const std::string held = Dump(database_);
    std::vector<std::string> arguments = {"--conferir"};
    if (c.withReport) arguments.insert(arguments.end(), {"--anterior", earlier});
    arguments.push_back(sourceFolder_.string());
    const ConsoleResult r = Run(arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
    EXPECT_EQ(Dump(database_), held) << "the comparison changes nothing";
  }

  const ConsoleResult alone = Run({"--anterior", earlier, sourceFolder_.string()});
  EXPECT_EQ(alone.exitCode, 2) << alone.err;
  EXPECT_NE(alone.err.find("--anterior só vale com --conferir"), std::string::npos) << alone.err;
  std::ofstream(ReportPath()) << "{}";
  const ConsoleResult noReport = Run({"--conferir", "--anterior", ReportPath(), sourceFolder_.string()});
  EXPECT_EQ(noReport.exitCode, 4);
  EXPECT_NE(noReport.err.find("não é o resumo de uma importação"), std::string::npos) << noReport.err;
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
      {"wrong password",
       {"{pasta}"},
       {{"ISC_PASSWORD", "senha-errada-4711"}},
       false,
       2,
       "Falha ao conectar no banco de dados!!!\nISC ERROR CODE:",
       false},
      {"no server", {"{pasta}"}, {{"VALDRIM_SERVIDOR", "127.0.0.1/1"}}, false, 2, "Falha ao conectar", false},
      {"wrong folder", {"/nao/existe"}, {}, false, 2, "OrigClientes: ", false},
      {"a failure after the emptying",
       {"{pasta}"},
       {},
       true,
       2,
       "'' is not a valid integer value.\nNada foi alterado no banco de dados.",
       false},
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

// Beside the report, the spreadsheet of what was left out or cut, as a spreadsheet program in
// Portuguese opens it; the summary names it; both files are the operator's alone to read, even
// where an old report let everyone read it and the umask would.
TEST_F(ConsoleTest, BesideTheReportASpreadsheetOfWhatWasLeftOutOrCut) {
  TableSetRows store = Store();
  store.produtos[1]["DESMAT03"] = "PROTETOR SOLAR FPS 50; LOÇÃO \"HIDRATANTE\" SECA";
  store.produtos[3]["DESMAT03"] = "=1+1";  // a spreadsheet must not take it for a formula
  WriteSource(store);
  const fs::path sheet = programFolder_ / "resumo.csv";
  for (const fs::path& old : {fs::path(ReportPath()), sheet}) {
    std::ofstream(old) << "antigo";
    fs::permissions(old,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  }
  const mode_t mask = ::umask(0022);
  const ConsoleResult r = Run({"--resumo", ReportPath(), sourceFolder_.string()});
  ::umask(mask);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Planilha dos produtos não importados e dos textos cortados: " + sheet.string() + "\n"),
            std::string::npos)
      << r.out;
  std::ifstream in(sheet, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "\xEF\xBB\xBF"
            "Tabela;Código;Nome;Coluna;Motivo;Texto lido;Texto gravado\r\n"
            "PRODUTOS;0001;Produto 0001;;não importado: código repetido: já existe um registro com este código;;\r\n"
            "PRODUTOS;0004;'=1+1;;não importado: um valor que não é um número inteiro ('A');;\r\n"
            "PRODUTOS;0002;\"PROTETOR SOLAR FPS 50; LOÇÃO \"\"HIDRATANTE\"\" SECA\";PRODUTO;texto cortado: a coluna "
            "guarda 40 dos 46 caracteres;\"PROTETOR SOLAR FPS 50; LOÇÃO \"\"HIDRATANTE\"\" SECA\";\"PROTETOR SOLAR "
            "FPS 50; LOÇÃO \"\"HIDRATANTE\"\r\n");
  for (const fs::path& file : {fs::path(ReportPath()), sheet})
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << file;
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
      {"name": "Convênios", "read": 3, "written": 2, "dropped": 0, "skipped": 1, "cut": 0, "discount_rows": 2}])");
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
  EXPECT_EQ(
      report["dropped_products"][1],
      json::parse(
          R"j({"codigo": "0004", "reason": "um valor que não é um número inteiro ('A')", "error": "'A' is not a valid integer value"})j"));

  // A run that stops in the subsection stage: the report still comes, with the error and the
  // steps done so far.
  TableSetRows rows = Store();
  rows.subSecao.push_back({{"CODGRU21", ""}, {"DESGRU21", "Sem código"}});
  WriteSource(rows);
  ASSERT_EQ(Run({"--resumo", ReportPath(), sourceFolder_.string()}).exitCode, 2);
  report = Report();
  EXPECT_EQ(report["result"], "failed_unchanged");
  EXPECT_EQ(report["exit_status"], 2);
  EXPECT_EQ(report["error"], "'' is not a valid integer value.\nNada foi alterado no banco de dados.");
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
  EXPECT_EQ(report["error"].get<std::string>().rfind("Falha ao conectar no banco de dados!!!\r\nISC ERROR CODE:", 0),
            0u);
  EXPECT_EQ(report["steps"], json::array());
}

// With no password in the environment and no terminal to type it at, the program stops at once
// with a clear message; it never waits on an input that could still come.
// The database from VALDRIM_BANCO when there is no --banco (an installed package, whose program
// folder holds none), and --banco over it.
TEST_F(ConsoleTest, TheDatabaseComesFromVALDRIM_BANCOWhenNoBancoIsGiven) {
  Sql(kSeedRows);
  WriteSource(Store());
  ConsoleCall call = Call({"--resumo", ReportPath(), sourceFolder_.string()}, false);
  call.environment["VALDRIM_BANCO"] = database_;
  ConsoleResult r = RunConsole(call);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Report()["database"], database_);
  EXPECT_GT(Count("CLIENTES"), 1);

  call = Call({"--resumo", ReportPath(), sourceFolder_.string()});  // --banco first
  call.environment["VALDRIM_BANCO"] = (programFolder_ / "outro.fdb").string();
  r = RunConsole(call);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Report()["database"], database_);
}

// What the command-line library refuses is said in Portuguese, with what it refuses.
TEST_F(ConsoleTest, TheCommandLinesRefusalsAreSaidInPortuguese) {
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  };
  const Case cases[] = {
      {{}, "importacao-tarvo: falta a PASTA, a pasta das tabelas do TARVO\n"},
      {{"--simula", "DADOS"}, "importacao-tarvo: opção desconhecida: --simula\n"},
      {{"--lote", "x", "DADOS"}, "importacao-tarvo: --lote: 'x' não é um número inteiro\n"},
      {{"--lote", "1.5", "DADOS"}, "importacao-tarvo: --lote: '1.5' não é um número inteiro\n"},
      {{"--lote", "0", "DADOS"}, "importacao-tarvo: --lote: o bloco tem ao menos 1 linha\n"},
      {{"--lote", "1025", "DADOS"},
       "importacao-tarvo: --lote: o bloco tem no máximo 1024 linhas (blocos maiores custam ao servidor mais do que "
       "economizam)\n"},
      {{"DADOS", "--banco"}, "importacao-tarvo: --banco precisa de um valor\n"},
      {{"DADOS", "OUTRA"},
       "importacao-tarvo: argumento a mais: OUTRA (só uma PASTA; um caminho com espaços vai entre aspas)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const ConsoleResult r = RunConsole(Call(c.arguments, false));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, c.said + "Use importacao-tarvo --help para ver as opções.\n");
  }
}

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
  bool typed = false;
  TypeThePasswordWhenAsked(call, typed);
  const ConsoleResult r = RunConsole(call);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(typed);
  EXPECT_EQ(r.out.find(Server().Password()), std::string::npos) << "the typed password was echoed";
  EXPECT_NE(r.out.find("Importando clientes...\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\r 100%  5 de 5 registros"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(kSucesso), std::string::npos) << r.out;
  EXPECT_EQ(Count("PRODUTOS"), 3);
}

// A report replaces nothing but a report: a path that is the database (by any name), a file of
// the source folder or a folder is refused before the program connects, and nothing is touched.
TEST_F(ConsoleTest, AReportOverWhatIsNoReportIsRefusedBeforeAnythingIsTouched) {
  WriteSource(Store());
  Sql(kSeedRows);
  // The program in the program folder, whose VALDRIM.FDB is its database when --banco is not given.
  const fs::path program = programFolder_ / "importacao-tarvo";
  fs::copy_file(TARVO_CONSOLE_PROGRAM, program);
  const fs::path link = programFolder_ / "banco.json";
  fs::create_symlink(database_, link);
  const fs::path folder = programFolder_ / "resumos";
  fs::create_directories(folder);
  const fs::path table = sourceFolder_ / "CLIEN01I.DBF";
  const fs::path besideTables = sourceFolder_ / "resumo.json";

  struct Case {
    const char* name;
    std::string report;  // relative paths are taken from the program folder
    bool withDatabase;   // --banco given
    const char* err;
  };
  const Case cases[] = {
      {"the database", database_, true, "é o banco de dados"},
      {"the database through a symbolic link", link.string(), true, "é o banco de dados"},
      {"the program's own database, no --banco, a relative path", "VALDRIM.FDB", false, "é o banco de dados"},
      {"a source table", table.string(), true, "pasta das tabelas de origem"},
      {"a source table through another spelling of its folder",
       (sourceFolder_ / ".." / "DADOS" / "CLIEN01I.DBF").string(), true, "pasta das tabelas de origem"},
      {"a new file beside the source tables", besideTables.string(), true, "pasta das tabelas de origem"},
      {"a folder", folder.string(), true, "é uma pasta"},
  };
  const std::string databaseBytes = ReadBytes(database_);
  const std::string tableBytes = ReadBytes(table);
  ASSERT_GT(databaseBytes.size(), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCall call = Call({"--resumo", c.report, sourceFolder_.string()}, c.withDatabase);
    call.program = program.string();
    const std::string cwd = programFolder_.string();
    call.inChild = [&cwd] {
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    };
    const ConsoleResult r = RunConsole(call);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(ReadBytes(database_) == databaseBytes) << "the database file was written";
    EXPECT_TRUE(ReadBytes(table) == tableBytes) << "the source table was written";
    EXPECT_FALSE(fs::exists(besideTables));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_directory(folder) && fs::is_empty(folder));
  }
  EXPECT_EQ(Count("CLIENTES WHERE CODIGO = 901"), 1) << "the old rows were emptied";

  // The database is still the database: the import runs on it.
  const ConsoleResult r = Run({"--resumo", ReportPath(), sourceFolder_.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Report()["result"], "success");
  ExpectStoreImported();
}

// Standard streams that a caller closed, a reader of the output that goes away ("| head -1") or
// a file size limit on the output cost the progress text, never the import.
TEST_F(ConsoleTest, OutputThatGoesNowhereNeverHurtsTheImport) {
  WriteSource(Store());
  const std::string limitedOutput = (programFolder_ / "saida.txt").string();
  struct Case {
    const char* name;
    std::function<void()> inChild;
    bool closeOutputAfterFirstLine = false;
    bool report = true;  // --resumo (not under a file size limit, which it would not fit)
  };
  const Case cases[] = {
      // The Firebird client's socket took descriptor 1 and the progress text went into it.
      {"stdout closed (>&-)", [] { ::close(1); }},
      {"stdin and stderr closed (<&- 2>&-)", [] { ::close(0), ::close(2); }},
      // Killed by SIGPIPE at the next stage's line, four tables left empty.
      {"stdout read for one line, then closed (| head -1)", {}, true},
      {"stdout a file under a file size limit of 100 bytes (ulimit -f)",
       [&limitedOutput] {
         const int fd = ::open(limitedOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
         ::dup2(fd, 1);
         ::close(fd);
         const rlimit limit{100, 100};
         ::setrlimit(RLIMIT_FSIZE, &limit);
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Refill();
    fs::remove(ReportPath());
    std::vector<std::string> arguments = {sourceFolder_.string()};
    if (c.report) arguments.insert(arguments.begin(), {"--resumo", ReportPath()});
    ConsoleCall call = Call(arguments);
    call.inChild = c.inChild;
    call.closeOutputAfterFirstLine = c.closeOutputAfterFirstLine;
    const ConsoleResult r = RunConsole(call);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    ExpectStoreImported();
    if (c.report) {
      const json report = Report();
      EXPECT_EQ(report["result"], "success");
      EXPECT_EQ(report["steps"].size(), 6u);
      EXPECT_EQ(report["generators"]["GEN_CLIENTES_ID"], 3);
    }
    if (c.closeOutputAfterFirstLine) {
      EXPECT_EQ(r.out.rfind(kClientsDone, 0), 0u) << r.out;
    }
  }
  EXPECT_EQ(ReadBytes(limitedOutput).size(), 100u);
}

// A report that cannot be written is a failure: said on the error output, the exit status
// tells whether the database was changed, no temporary file stays and an old report is kept.
TEST_F(ConsoleTest, AReportThatCannotBeWrittenFailsTheRunAndLeavesNoTrace) {
  WriteSource(Store());
  const std::string oldReport = "{\"result\": \"success\", \"old\": true}\n";
  struct Case {
    const char* name;
    std::string report;
    bool dryRun;
    long fileSizeLimit;  // 0: none
    int exitCode;
  };
  const Case cases[] = {
      {"a full device", "/dev/full", false, 0, 1},  // was: exit 0
      {"a full device in a dry run", "/dev/full", true, 0, 2},
      {"a file beyond the file size limit, over an old report", ReportPath(), false, 200, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Refill();
    std::ofstream(ReportPath(), std::ios::binary) << oldReport;
    std::vector<std::string> arguments = {"--resumo", c.report, sourceFolder_.string()};
    if (c.dryRun) arguments.insert(arguments.begin(), "--simular");
    ConsoleCall call = Call(arguments);
    const long limit = c.fileSizeLimit;
    if (limit != 0)
      call.inChild = [limit] {
        const rlimit l{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        ::setrlimit(RLIMIT_FSIZE, &l);
      };
    const ConsoleResult r = RunConsole(call);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE(r.err.find("não foi possível gravar o resumo " + c.report), std::string::npos) << r.err;
    if (c.dryRun) {
      EXPECT_EQ(Count("CLIENTES WHERE CODIGO = 901"), 1);
    } else {
      ExpectStoreImported();
    }
    EXPECT_EQ(ReadBytes(ReportPath()), oldReport);
    EXPECT_EQ(TemporaryReports(), std::vector<std::string>{});
  }
}

// A report on a stream (/dev/stdout) is written into it, after the output: never replaced,
// also when the output is a file of its own.
TEST_F(ConsoleTest, AReportOnAStreamIsWrittenIntoIt) {
  WriteSource(Store());
  const std::string outputFile = (programFolder_ / "saida.txt").string();
  struct Case {
    const char* name;
    bool toFile;  // "> saida.txt"
  };
  for (const Case& c : {Case{"stdout a pipe", false}, Case{"stdout a file", true}}) {
    SCOPED_TRACE(c.name);
    Refill();
    fs::remove(outputFile);
    ConsoleCall call = Call({"--resumo", "/dev/stdout", sourceFolder_.string()});
    if (c.toFile)
      call.inChild = [&outputFile] {
        const int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(fd, 1);
        ::close(fd);
      };
    const ConsoleResult r = RunConsole(call);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ExpectStoreImported();
    const std::string out = c.toFile ? ReadBytes(outputFile) : r.out;
    EXPECT_EQ(out.rfind(kClientsDone, 0), 0u) << out;
    const std::size_t success = out.find(kSucesso);
    const std::size_t report = out.find("\n{\n");
    ASSERT_NE(success, std::string::npos) << out;
    ASSERT_NE(report, std::string::npos) << out;
    EXPECT_LT(success, report);
    const json parsed = json::parse(out.substr(report + 1));
    EXPECT_EQ(parsed["result"], "success");
  }
}

// An interrupt (SIGINT, SIGTERM, SIGHUP) stops the run: it gives back everything it wrote, the
// report says so and the exit status says nothing was changed, for an import as for a dry run.
// A hangup the caller ignores (nohup) changes nothing.
TEST_F(ConsoleTest, AnInterruptStopsTheRunWithNothingChanged) {
  WriteSource(BigStore());
  struct Case {
    const char* name;
    int signal;
    bool dryRun;
    bool ignored;  // the caller set the signal to be ignored
    int exitCode;
  };
  const Case cases[] = {
      {"SIGINT", SIGINT, false, false, 2},
      {"SIGTERM", SIGTERM, false, false, 2},
      {"SIGHUP", SIGHUP, false, false, 2},
      {"SIGINT in a dry run", SIGINT, true, false, 2},
      {"SIGHUP that the caller ignores", SIGHUP, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Refill();
    const std::string before = Dump(database_);
    fs::remove(ReportPath());
    std::vector<std::string> arguments = {"--resumo", ReportPath(), sourceFolder_.string()};
    if (c.dryRun) arguments.insert(arguments.begin(), "--simular");
    ConsoleCall call = Call(arguments);
    call.signals = {{kClientsDone, c.signal}};
    const int ignored = c.signal;
    if (c.ignored) call.inChild = [ignored] { ::signal(ignored, SIG_IGN); };
    const ConsoleResult r = RunConsole(call);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    const json report = Report();
    EXPECT_EQ(report["exit_status"], c.exitCode);

    if (c.ignored) {
      EXPECT_EQ(report["result"], "success");
      EXPECT_EQ(Count("PRODUTOS"), kBigProducts);
      EXPECT_EQ(Generator("GEN_CLIENTES_ID"), 3);
      continue;
    }
    EXPECT_EQ(report["result"], "interrupted");
    EXPECT_EQ(report["generators"], json::object());
    ASSERT_GE(report["steps"].size(), 2u);
    EXPECT_EQ(report["steps"][0]["written"], 3);
    EXPECT_EQ(report["steps"][1]["name"], "Produtos");
    EXPECT_LT(report["steps"][1]["written"].get<long>(), kBigProducts) << "the run did not stop";
    EXPECT_NE(r.err.find(c.dryRun ? "Simulação interrompida!!!\nNada foi gravado no banco de dados."
                                  : "Importação interrompida!!!\nNada foi alterado no banco de dados."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("shutdown"), std::string::npos) << "the client library took the interrupt: " << r.err;
    EXPECT_EQ(Dump(database_), before);
  }
}

// A program ended at once (SIGKILL; a second interrupt, here while the server hangs so that
// the first cannot stop the run) leaves an old report whole, the new one being put in place only
// when it is complete, and the database as it was: the server undoes what was never committed.
TEST_F(ConsoleTest, AProgramEndedAtOnceLeavesTheOldReportWhole) {
  WriteSource(BigStore());
  const std::string oldReport = "{\"result\": \"success\", \"old\": true}\n";
  struct Case {
    const char* name;
    bool secondInterrupt;  // else SIGKILL
  };
  for (const Case& c : {Case{"SIGKILL", false}, Case{"a second SIGINT", true}}) {
    SCOPED_TRACE(c.name);
    Refill();
    std::ofstream(ReportPath(), std::ios::binary) << oldReport;
    for (const std::string& left : TemporaryReports()) fs::remove(programFolder_ / left);  // a SIGKILL's
    ConsoleCall call = Call({"--resumo", ReportPath(), sourceFolder_.string()});
    PausedServer server;
    if (c.secondInterrupt)
      call.signals = {{kClientsDone, SIGINT, [&server] { server.Pause(); }}, {"interrupção pedida", SIGINT}};
    else call.signals = {{kClientsDone, SIGKILL}};
    call.limit = std::chrono::seconds(60);
    const std::string before = Dump(database_);
    const ConsoleResult r = RunConsole(call);
    ASSERT_FALSE(r.timedOut) << "the second interrupt did not end the program: " << r.err;
    EXPECT_EQ(r.exitCode, 128 + (c.secondInterrupt ? SIGINT : SIGKILL)) << r.out << r.err;
    const std::string report = ReadBytes(ReportPath());
    if (c.secondInterrupt) {
      // The first interrupt may have met a row boundary just before the server stopped
      // answering: then the program ended while it disconnected, its report whole.
      EXPECT_TRUE(report == oldReport || json::accept(report)) << report;
      EXPECT_EQ(TemporaryReports(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(report, oldReport);
    }
    if (server.paused) {
      Server().Resume();
      server.paused = false;
    }
    EXPECT_EQ(Dump(database_), before) << "a program ended at once leaves the database as it was";
  }
}

// At the password prompt nothing has been changed yet: an interrupt ends the program at once,
// with the terminal's echo back on; a hangup the caller ignores stays ignored there too.
TEST_F(ConsoleTest, AtThePasswordPromptAnInterruptEndsTheProgramUnlessIgnored) {
  WriteSource(Store());
  struct Case {
    const char* name;
    int signal;
    bool ignored;
    int exitCode;
  };
  const Case cases[] = {
      {"SIGINT", SIGINT, false, 128 + SIGINT},
      {"SIGHUP that the caller ignores", SIGHUP, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Refill();
    ConsoleCall call = Call({sourceFolder_.string()});
    bool typed = false;
    TypeThePasswordWhenAsked(call, typed);
    call.signals = {{"Senha do banco de dados", c.signal}};
    const int ignored = c.signal;
    if (c.ignored) call.inChild = [ignored] { ::signal(ignored, SIG_IGN); };
    const ConsoleResult r = RunConsole(call);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_EQ(r.terminalEcho, std::optional<bool>(true));
    if (c.exitCode == 0) {
      ExpectStoreImported();
    } else {
      EXPECT_EQ(Count("CLIENTES WHERE CODIGO = 901"), 1);
    }
  }
}

// The backup and the code page options reach the run; the summary and the report name the
// backup file; a code page that does not fit the tables shows as odd texts; a backup that
// fails leaves the database as it was.
TEST_F(ConsoleTest, BackupAndCodePageOptionsReachTheRunAndTheReport) {
  Prefill();
  WriteSource(Store());
  const std::string backup = (programFolder_ / "antes da importação.fbk").string();
  ConsoleResult r = Run(
      {"--resumo", ReportPath(), "--copia-de-seguranca", backup, "--pagina-de-codigo", "1252", sourceFolder_.string()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Cópia de segurança do banco de dados, feita antes da importação: " + backup), std::string::npos)
      << r.out;
  json report = Report();
  EXPECT_EQ(report["backup_file"], backup);
  // The store is CP850: read as CP1252, "José da Conceição" holds ‚ ‡ Æ.
  EXPECT_GT(report["odd_texts_total"].get<int>(), 0);
  EXPECT_EQ(report["odd_texts"][0]["table"], "CLIEN01I.DBF");
  EXPECT_EQ(report["odd_texts"][0]["field"], "NOMCLIE1");
  EXPECT_NE(r.out.find("com caracteres que não se usam em português"), std::string::npos) << r.out;

  const std::string contents = Server().Contents(database_);
  const std::string nowhere = (programFolder_ / "não existe" / "copia.fbk").string();
  r = Run({"--resumo", ReportPath(), "--copia-de-seguranca", nowhere, sourceFolder_.string()});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  report = Report();
  EXPECT_EQ(report["result"], "failed_unchanged");
  EXPECT_TRUE(report["backup_file"].is_null());
  EXPECT_EQ(report["error"], "Não foi possível fazer a cópia de segurança do banco de dados em " + nowhere +
                                 "!!!\nNada foi alterado no banco de dados.");
  EXPECT_EQ(Server().Contents(database_), contents);
}

// A console cannot ask which code page a misread table is in: it stops before changing anything,
// with the texts as read each way and the option for each page, the dry run too; told the page,
// it imports in it, and the report says who chose it.
TEST_F(ConsoleTest, AMisreadTableStopsTheRunWithTheTextsAndTheOptionForEachPage) {
  Prefill();
  WriteSource({.clientes = {{{"NOMCLIE1", "JOÃO"}, {"CIDCLIE1", "SÃO PAULO"}},
                            {{"NOMCLIE1", "ANA"}, {"CIDCLIE1", "ÁGUAS DE SÃO PEDRO"}},
                            {{"NOMCLIE1", "JOSÉ"}, {"CIDCLIE1", "CONCEIÇÃO DO COITÉ"}}}});
  {
    // CP850 texts in a table whose header says CP1252.
    std::fstream f(sourceFolder_ / "CLIEN01I.DBF", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(kDbfLanguageDriverAt));
    f.put('\x03');
  }
  const std::string contents = Server().Contents(database_);
  for (const char* dryRun : {"", "--simular"}) {
    SCOPED_TRACE(*dryRun ? "dry run" : "import");
    std::vector<std::string> arguments = {"--resumo", ReportPath(), sourceFolder_.string()};
    if (*dryRun) arguments.insert(arguments.begin(), dryRun);
    const ConsoleResult r = Run(arguments);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    for (const char* shown :
         {"falta escolher a página de código de CLIEN01I.DBF!!!",
          "como CP1252: \"SÇO PAULO\"   como CP850: \"SÃO PAULO\"", "Para ler como CP850: --pagina-de-codigo CP850",
          "Para ler como CP1252: --pagina-de-codigo CP1252", "Nada foi alterado no banco de dados."})
      EXPECT_NE(r.err.find(shown), std::string::npos) << shown << "\n" << r.err;
    EXPECT_EQ(Server().Contents(database_), contents);
    const json report = Report();
    EXPECT_EQ(report["result"], "failed_unchanged");
    EXPECT_EQ(report["code_pages"][0]["by"], "not_chosen");
    EXPECT_EQ(report["code_pages"][0]["suggested"], "CP850");
  }

  const ConsoleResult r = Run({"--resumo", ReportPath(), "--pagina-de-codigo", "CP850", sourceFolder_.string()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Query("SELECT CIDADERESIDENCIAL FROM CLIENTES ORDER BY CODIGO").at(0).at(0), "SÃO PAULO");
  const json report = Report();
  EXPECT_EQ(report["code_pages"][0]["page"], "CP850");
  EXPECT_EQ(report["code_pages"][0]["by"], "setting");
  EXPECT_TRUE(report["code_pages"][0]["suggested"].is_null()) << "not asked";
}

// A second run started while one goes on is refused before it changes anything, naming the
// first; the first runs to its end undisturbed.
TEST_F(ConsoleTest, ASecondRunIsRefusedWhileTheFirstGoesOn) {
  WriteSource(BigStore());
  Refill();
  ConsoleResult second;
  ConsoleCall first = Call({sourceFolder_.string()});
  first.signals = {{kClientsDone, 0, [&] { second = Run({"--resumo", ReportPath(), sourceFolder_.string()}); }}};
  const ConsoleResult r = RunConsole(first);

  EXPECT_EQ(second.exitCode, 2) << second.out << second.err;
  EXPECT_NE(second.err.find("O banco de dados está sendo usado por outra conexão: importacao-tarvo em 127.0.0.1!!!"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(Report()["result"], "failed_unchanged");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(kSucesso), std::string::npos) << r.out;
  EXPECT_EQ(Count("PRODUTOS"), kBigProducts);
}

// A server that stops answering in the middle of the run: the request is cancelled once it has
// waited TARVO_ESPERA_DO_SERVIDOR seconds, the program ends with status 2 and, once the server
// is back, the database is as it was.
TEST_F(ConsoleTest, AServerThatStopsAnsweringEndsTheRunWithStatusTwo) {
  WriteSource(BigStore());
  Refill();
  const std::string before = Dump(database_);
  ConsoleResult r;
  {
    PausedServer server;
    ConsoleCall call = Call({"--resumo", ReportPath(), sourceFolder_.string()});
    // Long enough for the server to prepare the blocks on a busy machine: only the pause makes
    // a request wait that long.
    call.environment["TARVO_ESPERA_DO_SERVIDOR"] = "8";
    call.signals = {{kClientsDone, 0, [&server] { server.Pause(); }}};
    call.limit = std::chrono::seconds(60);
    r = RunConsole(call);
  }
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("O servidor do banco de dados não respondeu em 8 s: a importação foi cancelada!!!"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Report()["result"], "failed_unchanged");
  EXPECT_EQ(Dump(database_), before);
}

// A backup never replaces anything: a file that exists (an earlier backup, the only copy of the
// data before a failed run), a table of the source folder, the report, the database. Each is
// refused before anything connects, with status 2 and every file as it was.
TEST_F(ConsoleTest, ABackupThatWouldReplaceSomethingIsRefusedBeforeAnythingIsTouched) {
  WriteSource(Store());
  Refill();
  const std::string before = Dump(database_);
  const fs::path earlier = programFolder_ / "antes.fbk";
  std::ofstream(earlier, std::ios::binary) << "a backup made before";
  const fs::path table = sourceFolder_ / "MATER03I.DBF";
  const std::string tableBytes = ReadBytes(table);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // before the folder
    const char* err;
  };
  const Case cases[] = {
      {"an earlier backup", {"--copia-de-seguranca", earlier.string()}, "o arquivo já existe"},
      {"a table of the source folder", {"--copia-de-seguranca", table.string()}, "é um arquivo da pasta das tabelas"},
      {"a new file in the source folder",
       {"--copia-de-seguranca", (sourceFolder_ / "copia.fbk").string()},
       "é um arquivo da pasta das tabelas"},
      {"the report",
       {"--copia-de-seguranca", (programFolder_ / "x.fbk").string(), "--resumo", (programFolder_ / "x.fbk").string()},
       "é o arquivo do resumo"},
      {"the database", {"--copia-de-seguranca", database_}, "é o banco de dados"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(sourceFolder_.string());
    const ConsoleResult r = Run(arguments);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(std::string("a cópia de segurança não pode ser gravada em ")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(earlier), "a backup made before");
    EXPECT_EQ(ReadBytes(table), tableBytes);
    EXPECT_FALSE(fs::exists(programFolder_ / "x.fbk"));
    EXPECT_FALSE(fs::exists(sourceFolder_ / "copia.fbk"));
    EXPECT_EQ(Dump(database_), before);
  }
}

}  // namespace
}  // namespace tarvo::test
