// A commit whose answer is lost, settled by the run itself: it connects again, reads what the
// database holds and ends with the truth of it (the import in full, or the rows of before with
// the generators put back), or, when it cannot reach the database in its time, with the command
// that compares the store with the database. The comparison itself, a stop asked during the
// generators, and a connection lost before the commit.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "ClientHooks.h"
#include "RunTestSupport.h"
#include "import/RunReport.h"

namespace tarvo::test {
namespace {

using Commit = decltype(FbClient::commit_transaction);
using Prepare = decltype(FbClient::dsql_prepare);
using Attach = decltype(FbClient::attach_database);

const char* const kNotWritten =
    "A conexão com o servidor caiu enquanto a importação era confirmada: a importação não foi gravada!!!\nO programa "
    "falou de novo com o servidor e conferiu o banco de dados: ele está como antes da importação (os geradores "
    "também). Verifique a rede e o servidor e execute a importação de novo. Nada foi alterado no banco de dados.";
const char* const kConnectionLost =
    "A conexão com o servidor do banco de dados caiu!!!\nVerifique se o servidor Firebird está funcionando e se a "
    "rede até ele está ligada, e execute a importação de novo. Nada foi alterado no banco de dados.";

// The generators at values the import does not give them, none below its table's keys.
const char* const kGeneratorsBefore =
    "SET GENERATOR GEN_CLIENTES_ID TO 901; SET GENERATOR GEN_SECAO_ID TO 9; SET GENERATOR GEN_SUBSECAO_ID TO 9;"
    "SET GENERATOR GEN_FORNECEDORES_ID TO 9; SET GENERATOR GEN_CONVENIOS_ID TO 9; COMMIT;";
// The values the import gives them: what a commit that failed after its generator statements
// took effect leaves behind.
const char* const kGeneratorsOfTheImport =
    "SET GENERATOR GEN_CLIENTES_ID TO 3; SET GENERATOR GEN_SECAO_ID TO 1; SET GENERATOR GEN_SUBSECAO_ID TO 2;"
    "SET GENERATOR GEN_FORNECEDORES_ID TO 7; SET GENERATOR GEN_CONVENIOS_ID TO 4; COMMIT;";

// What became of the run's commit, and what the test does to the database at that moment.
enum class AtTheCommit {
  Landed,              // carried out, its answer lost
  NotLanded,           // never carried out
  GeneratorsMoved,     // never carried out, yet the generators took the import's values
  ServerKilledAfter,   // carried out, then the server killed and started again before the answer
  ServerKilledBefore,  // the server killed and started again before the commit reached it
  ServerGone,          // never carried out, and the server refuses every attach afterwards
};

// Read by the client's replacements, which are plain functions.
AtTheCommit atTheCommit = AtTheCommit::Landed;
std::atomic<int> commits{0};
std::atomic<bool> serverGone{false};
std::string database;

ISC_STATUS LoseTheRunsCommit(ISC_STATUS* status, isc_tr_handle* tr) {
  // Only the run's commit: the commits of what the run does afterwards are answered.
  if (++commits != 1) return ClientWrapper<Commit>::real(status, tr);
  switch (atTheCommit) {
    case AtTheCommit::Landed:
      ClientWrapper<Commit>::real(status, tr);
      break;
    case AtTheCommit::NotLanded:
      break;
    case AtTheCommit::GeneratorsMoved:
      Server().Isql(database, kGeneratorsOfTheImport);
      break;
    case AtTheCommit::ServerKilledAfter:
      ClientWrapper<Commit>::real(status, tr);
      Server().Kill();
      Server().Restart();
      break;
    case AtTheCommit::ServerKilledBefore:
      Server().Kill();
      ClientWrapper<Commit>::real(status, tr);
      Server().Restart();
      break;
    case AtTheCommit::ServerGone:
      serverGone = true;
      break;
  }
  LoseTheAnswer(status);
  return status[1];
}

ISC_STATUS RefuseWhenGone(ISC_STATUS* status, short length, const ISC_SCHAR* name, isc_db_handle* db, short dpbLength,
                          const ISC_SCHAR* dpb) {
  if (!serverGone) return ClientWrapper<Attach>::real(status, length, name, db, dpbLength, dpb);
  LoseTheAnswer(status);
  return status[1];
}

class RunDoubtTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    Sql(kSeedRows);
    Sql(kGeneratorsBefore);
    before_ = Server().Contents(database_);
    WriteSource(Store());
    database = database_;
    commits = 0;
    serverGone = false;
  }
  void TearDown() override {
    if (!Server().Running()) Server().Restart();
    RunTest::TearDown();
  }

  // A store with a row in every table and an agreement with a discount (two discount rows).
  static TableSetRows Store() {
    return {.clientes = Clientes(3),
            .produtos = NumberedProducts(2),
            .subSecao = {{{"CODGRU21", "1"}, {"DESGRU21", "A"}}, {{"CODGRU21", "2"}, {"DESGRU21", "B"}}},
            .fornecedores = {{{"CODFORN2", "7"}, {"FANFORN2", "Fornecedor"}}},
            .convenios = {{{"CODCON23", "4"}, {"NOMCON23", "Convênio"}, {"DESCON23", "5"}}}};
  }

  ImportSettings QuickSettings() const {
    ImportSettings settings = Settings();
    settings.reconnectFor = std::chrono::seconds(20);
    settings.reconnectEvery = std::chrono::milliseconds(300);
    return settings;
  }

  void ExpectTheImportInFull() const {
    EXPECT_EQ(Count("CLIENTES"), 3);
    EXPECT_EQ(Count("PRODUTOS"), 2);
    EXPECT_EQ(Count("descontoconveniosubsecao"), 3) << "the old discount row and the two of the import";
    EXPECT_EQ(Generator("GEN_CLIENTES_ID"), 3);
    EXPECT_EQ(Generator("GEN_SECAO_ID"), 1);
    EXPECT_EQ(Generator("GEN_SUBSECAO_ID"), 2);
    EXPECT_EQ(Generator("GEN_FORNECEDORES_ID"), 7);
    EXPECT_EQ(Generator("GEN_CONVENIOS_ID"), 4);
  }

  // A comparison of the database with the store's tables; `earlier`: what the report of an
  // earlier run says the database held before it.
  RunSummary Check(const TargetContents& earlier = {}) {
    ImportSettings settings = Settings();
    settings.check = true;
    settings.checkBefore = earlier;
    FakeView checking;
    checking.folder = sourceFolder_.string();
    ImportRun run(checking, settings);
    run.Button1Click();
    checkBox_ = checking.boxes.empty() ? Box{Box::Message, "<no box>", {}} : checking.boxes.back();
    return run.Summary();
  }

  std::string before_;
  Box checkBox_;
};

// The commit's answer lost, whatever became of the commit: the run reads the database again
// and its last word, its exit status and the database (every table, every generator) agree.
TEST_F(RunDoubtTest, ACommitWhoseAnswerIsLostEndsWithWhatTheDatabaseHolds) {
  struct Case {
    const char* name;
    AtTheCommit at;
    bool landed;
  };
  const Case cases[] = {
      {"landed", AtTheCommit::Landed, true},
      {"not landed", AtTheCommit::NotLanded, false},
      {"not landed, the generators moved", AtTheCommit::GeneratorsMoved, false},
#ifndef _WIN32
      {"the server killed after the commit", AtTheCommit::ServerKilledAfter, true},
      {"the server killed before the commit", AtTheCommit::ServerKilledBefore, false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("DELETE FROM CLIENTES; DELETE FROM PRODUTOS; DELETE FROM SECAO; DELETE FROM SUBSECAO; DELETE FROM "
        "FORNECEDORES; DELETE FROM CONVENIOS; DELETE FROM descontoconveniosubsecao; COMMIT;");
    Sql(kSeedRows);
    Sql(kGeneratorsBefore);
    ASSERT_EQ(Server().Contents(database_), before_);
    atTheCommit = c.at;
    commits = 0;
    view = FakeView{};
    view.folder = sourceFolder_.string();
    RunSummary summary;
    {
      ClientWrapper<Commit> lose(&FbClient::commit_transaction, LoseTheRunsCommit);
      ImportRun run(view, QuickSettings());
      run.Button1Click();
      summary = run.Summary();
    }
    EXPECT_TRUE(summary.answerLost);
    ASSERT_EQ(view.boxes.size(), 1u);
    if (c.landed) {
      EXPECT_EQ(summary.outcome, RunOutcome::Succeeded);
      EXPECT_EQ(ExitStatusOf(summary), 0);
      EXPECT_EQ(view.boxes[0].kind, Box::Message);
      EXPECT_EQ(view.boxes[0].text, "Importação realizada com sucesso!!!");
      EXPECT_NE(view.boxes[0].details.find("conferiu: a importação está gravada inteira"), std::string::npos)
          << view.boxes[0].details;
      EXPECT_TRUE(view.closed);
      ExpectTheImportInFull();
    } else {
      EXPECT_EQ(summary.outcome, RunOutcome::FailedUnchanged);
      EXPECT_EQ(ExitStatusOf(summary), 2);
      EXPECT_EQ(view.boxes[0].kind, Box::Error);
      EXPECT_EQ(view.boxes[0].text, kNotWritten);
      EXPECT_TRUE(view.buttonEnabled);
      EXPECT_EQ(Server().Contents(database_), before_) << "the rows and the generators of before";
    }
    EXPECT_EQ(summary.generatorsPutBack.empty(), c.at != AtTheCommit::GeneratorsMoved);
  }
}

// The server cannot be reached again in the run's time: the run says it cannot know, names the
// command that compares the store with the database, and warns that a re-run over an import that
// did land doubles its discount rows. Once the server is back, that comparison tells.
TEST_F(RunDoubtTest, ADatabaseThatCannotBeReachedAgainLeavesTheQuestionToTheComparison) {
  atTheCommit = AtTheCommit::ServerGone;
  ImportSettings settings = QuickSettings();
  settings.reconnectFor = std::chrono::seconds(2);
  RunSummary summary;
  {
    ClientWrapper<Commit> lose(&FbClient::commit_transaction, LoseTheRunsCommit);
    ClientWrapper<Attach> refuse(&FbClient::attach_database, RefuseWhenGone);
    ImportRun run(view, settings);
    const auto start = std::chrono::steady_clock::now();
    run.Button1Click();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    summary = run.Summary();
  }
  EXPECT_EQ(summary.outcome, RunOutcome::InDoubt);
  EXPECT_EQ(ExitStatusOf(summary), 3);
  EXPECT_STREQ(ResultName(summary.outcome), "in_doubt");
  const Box& box = OnlyBox();
  EXPECT_EQ(box.kind, Box::Error);
  EXPECT_NE(box.text.find("não foi possível saber se a importação foi gravada!!!"), std::string::npos) << box.text;
  EXPECT_NE(box.text.find("importacao-tarvo --conferir --banco \"" + Settings().DatabaseFile() + "\" \"" +
                          sourceFolder_.string() + "\""),
            std::string::npos)
      << box.text;
  EXPECT_NE(box.text.find("descontoconveniosubsecao"), std::string::npos) << box.text;
  EXPECT_NE(box.text.find("em dobro"), std::string::npos) << box.text;
  EXPECT_EQ(box.text.find("sucesso"), std::string::npos);
  EXPECT_NE(box.details.find("Unable to complete network request"), std::string::npos) << box.details;
  EXPECT_FALSE(view.closed);
  EXPECT_FALSE(view.buttonEnabled) << "no second run before someone looked";
  EXPECT_NE(std::find_if(view.statuses.begin(), view.statuses.end(),
                         [](const std::string& s) { return s.find("conectando de novo") != std::string::npos; }),
            view.statuses.end());

  // The commit never reached the server here: with the run's report, the comparison says the
  // database is as it was before the run.
  const nlohmann::json report = nlohmann::json::parse(RunReport(summary, "", "", "").dump());
  const RunSummary check = Check(ContentsBeforeIn(report));
  EXPECT_EQ(check.check, CheckVerdict::AsBefore);
  EXPECT_EQ(ExitStatusOf(check), 2);
  EXPECT_EQ(checkBox_.text,
            "O banco de dados está como antes da importação do relatório: ela não foi gravada, e pode ser feita de "
            "novo.");
  EXPECT_EQ(Server().Contents(database_), before_) << "the comparison changes nothing";
}

// The comparison on the store's import in full, on another store's import, and on a database as
// it was before (told only with the report of the run that found it so).
TEST_F(RunDoubtTest, TheComparisonTellsTheImportInFullFromAnythingElse) {
  const RunSummary beforeAny = Check();
  EXPECT_EQ(beforeAny.check, CheckVerdict::SomethingElse);
  EXPECT_EQ(ExitStatusOf(beforeAny), 3);
  EXPECT_EQ(checkBox_.text,
            "O banco de dados não tem a importação destas tabelas inteira (com --anterior e o relatório da "
            "importação, diz também se ele está como antes dela).");
  const TargetContents asItWas = beforeAny.before;

  Press();
  ASSERT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!");
  const std::string imported = Server().Contents(database_);
  RunSummary check = Check(asItWas);
  EXPECT_EQ(check.check, CheckVerdict::ImportInFull);
  EXPECT_EQ(ExitStatusOf(check), 0);
  EXPECT_EQ(checkBox_.text, "O banco de dados tem a importação destas tabelas inteira.");
  EXPECT_EQ(Server().Contents(database_), imported) << "the comparison changes nothing";

  // One value of one row differs: no longer this import in full, though every count is the same.
  Sql("UPDATE PRODUTOS SET PRECOVENDA = 2 WHERE CODIGO = '100002'; COMMIT;");
  EXPECT_EQ(Check(asItWas).check, CheckVerdict::SomethingElse);
  Sql("UPDATE PRODUTOS SET PRECOVENDA = 1.5 WHERE CODIGO = '100002'; COMMIT;");
  EXPECT_EQ(Check(asItWas).check, CheckVerdict::ImportInFull);

  // Another store's tables, compared with this store's import.
  TableSetRows other = Store();
  other.clientes = Clientes(4);
  WriteSource(other);
  check = Check(asItWas);
  EXPECT_EQ(check.check, CheckVerdict::SomethingElse);
  EXPECT_EQ(ExitStatusOf(check), 3);
  EXPECT_EQ(checkBox_.text,
            "O banco de dados não tem a importação destas tabelas inteira nem o que tinha antes da importação do "
            "relatório.");
}

// A generator below its table's largest key, as a commit that failed after its generators took
// effect leaves it: a run says so in its details before it changes anything, then resets it.
TEST_F(RunDoubtTest, ARunTellsAGeneratorBelowItsKeysBeforeItStarts) {
  Sql("SET GENERATOR GEN_SECAO_ID TO 1; SET GENERATOR GEN_CLIENTES_ID TO 5; COMMIT;");
  ImportRun run(view, Settings());
  run.Button1Click();
  ASSERT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!");
  EXPECT_NE(OnlyBox().details.find("Geradores abaixo da maior chave da sua tabela antes da importação:\n"
                                   "GEN_CLIENTES_ID = 5, maior CLIENTES.CODIGO = 901\n"
                                   "GEN_SECAO_ID = 1, maior SECAO.CODIGO = 9\n"),
            std::string::npos)
      << OnlyBox().details;
  const auto report = RunReport(run.Summary(), "", "", "");
  EXPECT_EQ(report["contents_before"]["generators"]["GEN_SECAO_ID"]["value"], 1);
  EXPECT_EQ(report["contents_before"]["generators"]["GEN_SECAO_ID"]["largest_key"], 9);
  ExpectTheImportInFull();
}

// A stop asked while the generators are set is obeyed before the commit: nothing is changed.
TEST_F(RunDoubtTest, AStopAskedDuringTheGeneratorsEndsTheRunWithNothingChanged) {
  static std::atomic<bool> stop;
  stop = false;
  struct StopView : FakeView {
    bool StopRequested() override { return stop.load(); }
  } stopping;
  stopping.folder = sourceFolder_.string();
  ClientWrapper<Prepare> watch(
      &FbClient::dsql_prepare,
      [](ISC_STATUS* status, isc_tr_handle* tr, isc_stmt_handle* statement, unsigned short length, const ISC_SCHAR* sql,
         unsigned short dialect, XSQLDA* out) -> ISC_STATUS {
        if (std::strncmp(sql, "SET GENERATOR GEN_SECAO_ID", 26) == 0) stop = true;
        return ClientWrapper<Prepare>::real(status, tr, statement, length, sql, dialect, out);
      });
  ImportRun run(stopping, Settings());
  run.Button1Click();
  EXPECT_TRUE(stop.load()) << "the generator step was reached";
  EXPECT_EQ(run.Summary().outcome, RunOutcome::Interrupted);
  EXPECT_EQ(ExitStatusOf(run.Summary()), 2);
  ASSERT_EQ(stopping.boxes.size(), 1u);
  EXPECT_EQ(stopping.boxes[0].text, "Importação interrompida!!!\nNada foi alterado no banco de dados.");
  EXPECT_EQ(Server().Contents(database_), before_);
}

// The connection lost while the statements are prepared is no table the database lacks: the
// box says the connection was lost, that nothing was changed, and what to check.
TEST_F(RunDoubtTest, AConnectionLostDuringTheChecksIsToldAsALostConnection) {
  ClientWrapper<Prepare> lose(
      &FbClient::dsql_prepare,
      [](ISC_STATUS* status, isc_tr_handle* tr, isc_stmt_handle* statement, unsigned short length, const ISC_SCHAR* sql,
         unsigned short dialect, XSQLDA* out) -> ISC_STATUS {
        if (std::strstr(sql, "FROM FORNECEDORES") == nullptr)
          return ClientWrapper<Prepare>::real(status, tr, statement, length, sql, dialect, out);
        LoseTheAnswer(status);
        return status[1];
      });
  Press();
  EXPECT_EQ(OnlyBox().kind, Box::Error);
  EXPECT_EQ(OnlyBox().text, kConnectionLost);
  EXPECT_NE(OnlyBox().details.find("Unable to complete network request"), std::string::npos) << OnlyBox().details;
  EXPECT_TRUE(view.buttonEnabled);
  EXPECT_EQ(Server().Contents(database_), before_);
}

}  // namespace
}  // namespace tarvo::test
