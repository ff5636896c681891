// The run's one transaction when the server or the link fails it: a server that stops
// answering, a stop asked while a request waits, and a row whose insert ran but whose count was
// wrong. The client library's answers are changed on the way back through the layer's own table
// of its functions.
#include <ibase.h>

#include <chrono>
#include <cstring>
#include <string>

#include "ClientHooks.h"
#include "RunTestSupport.h"
#include "import/RunReport.h"

namespace tarvo::test {
namespace {

class RunWatchTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    Sql(kSeedRows);
    Sql("SET GENERATOR GEN_CLIENTES_ID TO 901; COMMIT;");
    before_ = Server().Contents(database_);
  }
  void TearDown() override {
    Server().Resume();
    if (!Server().Running()) Server().Restart();
    RunTest::TearDown();
  }
  std::string before_;
};

// The server stops answering in the middle of the products, or the operator asks to stop while
// a request waits on it: the request is cancelled, the connection closed when even the cancel
// gets no answer, and the run ends in seconds with nothing changed.
TEST_F(RunWatchTest, AServerThatStopsAnsweringEndsTheRunWithNothingChanged) {
  struct Case {
    const char* name;
    bool stop;  // the operator asks to stop while the request waits
    RunOutcome outcome;
    const char* text;
  };
  const Case cases[] = {
      {"no answer", false, RunOutcome::FailedUnchanged,
       "O servidor do banco de dados não respondeu em 4 s: a importação foi cancelada!!!\nVerifique a rede e o "
       "servidor e execute a importação de novo. Nada foi alterado no banco de dados."},
      {"a stop while it waits", true, RunOutcome::Interrupted,
       "Importação interrompida!!!\nNada foi alterado no banco de dados."},
  };
  WriteSource({.clientes = Clientes(20), .produtos = NumberedProducts(300)});
  for (const Case& c : cases) {
    for (int rowsPerBlock : {1, 16}) {
      SCOPED_TRACE(std::string(c.name) + " in blocks of " + std::to_string(rowsPerBlock));
      struct StopView : FakeView {
        std::atomic<bool> stop{false};
        bool StopRequested() override { return stop.load(); }
      } stopping;
      stopping.folder = sourceFolder_.string();
      stopping.onProcessMessages = [&](const std::string& status) {
        if (status != "Importando Produtos..." || stopping.gauge.Progress() != 100) return;
        Server().Pause();
        if (c.stop) stopping.stop = true;
      };
      ImportSettings settings = Settings();
      settings.rowsPerBlock = rowsPerBlock;
      settings.noAnswer = std::chrono::seconds(c.stop ? 600 : 4);
      settings.cancelGrace = std::chrono::seconds(1);
      const auto start = std::chrono::steady_clock::now();
      {
        ImportRun run(stopping, settings);
        run.Button1Click();
        EXPECT_EQ(run.Summary().outcome, c.outcome);
      }
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
      Server().Resume();
      ASSERT_EQ(stopping.boxes.size(), 1u);
      EXPECT_EQ(stopping.boxes[0].text, c.text);
      EXPECT_TRUE(stopping.buttonEnabled);
      EXPECT_EQ(Server().Contents(database_), before_);
    }
  }
}

// A product whose insert ran but whose count came back wrong is left out, and nothing of it
// stays in the run's transaction: the rows around it are written, it is not.
TEST_F(RunWatchTest, AProductWhoseCountWasWrongLeavesNothingBehind) {
  WriteSource({.produtos = NumberedProducts(3)});
  using Info = decltype(FbClient::dsql_sql_info);
  static int recordsAsked;
  recordsAsked = 0;
  ClientWrapper<Info> miscount(
      &FbClient::dsql_sql_info,
      [](ISC_STATUS* status, isc_stmt_handle* statement, short itemsLength, const ISC_SCHAR* items, short bufferLength,
         ISC_SCHAR* buffer) -> ISC_STATUS {
        const ISC_STATUS r = ClientWrapper<Info>::real(status, statement, itemsLength, items, bufferLength, buffer);
        if (r != 0 || items[0] != isc_info_sql_records || ++recordsAsked != 2) return r;
        // The second product's insert: no record inserted, says the answer.
        const char none[] = {isc_info_sql_records, 7,           0, isc_info_req_insert_count, 4, 0, 0, 0, 0, 0,
                             isc_info_end,         isc_info_end};
        std::memcpy(buffer, none, sizeof none);
        return r;
      });
  ImportSettings settings = Settings();
  settings.rowsPerBlock = 1;
  ImportRun run(view, settings);
  run.Button1Click();

  ASSERT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!\n1 produto(s) não importado(s).") << OnlyBox().details;
  ASSERT_EQ(run.Summary().droppedProducts.size(), 1u);
  EXPECT_EQ(run.Summary().droppedProducts[0].codigo, "100002");
  EXPECT_EQ(run.Summary().droppedProducts[0].error, "Record was not inserted");
  EXPECT_EQ(Query("SELECT CODIGO FROM PRODUTOS ORDER BY CODIGO"), (QueryRows{{"100001"}, {"100003"}}));
}

}  // namespace
}  // namespace tarvo::test
