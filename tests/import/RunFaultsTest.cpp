// Faults of the server and hostile values, end to end: what the operator sees, and that the
// target holds exactly what was committed before the fault.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "RunTestSupport.h"

namespace tarvo::test {
namespace {

class RunFaultsTest : public RunTest {
 protected:
  void TearDown() override {
    if (!Server().Running()) Server().Restart();
    RunTest::TearDown();
  }

  static std::vector<DbfRow> Produtos(int n) {
    std::vector<DbfRow> rows;
    for (int i = 1; i <= n; ++i)
      rows.push_back(
          {{"CODMAT03", std::to_string(100000 + i)}, {"DESMAT03", "Produto"}, {"GRUMAT03", "1"}, {"VENMAT03", "1.50"}});
    return rows;
  }

  void ExpectNoSecretShown() {
    for (const Box& box : view.boxes) {
      EXPECT_EQ(box.text.find(Server().Password()), std::string::npos) << box.text;
      EXPECT_EQ(box.details.find(Server().Password()), std::string::npos);
    }
  }
};

// The server dies in the middle of a stage: the run ends at once and says the connection was
// lost, with the client's error in the details, and once the server is back the database is exactly as it was before the run.
TEST_F(RunFaultsTest, ServerKilledInTheMiddleOfAStage) {
  struct Case {
    const char* status;
    int killAfter;
  };
  const Case cases[] = {
      {"Importando clientes...", 30},
      {"Importando Produtos...", 50},
  };
  Sql(kSeedRows);
  Sql("SET GENERATOR GEN_CLIENTES_ID TO 901; COMMIT;");
  const std::string before = Server().Contents(database_);
  WriteSource({.clientes = Clientes(80), .produtos = Produtos(200)});
  for (const Case& c : cases) {
    for (int rowsPerBlock : {1, ImportSettings::kDefaultRowsPerBlock}) {
      SCOPED_TRACE(std::string(c.status) + " in blocks of " + std::to_string(rowsPerBlock));
      view = FakeView{};
      view.folder = sourceFolder_.string();
      view.onProcessMessages = [&](const std::string& status) {
        if (status == c.status && view.gauge.Progress() == c.killAfter && Server().Running()) Server().Kill();
      };
      ImportSettings settings = Settings();
      settings.rowsPerBlock = rowsPerBlock;
      Press(settings);

      ASSERT_EQ(view.boxes.size(), 1u);
      EXPECT_EQ(view.boxes[0].kind, Box::Error);
      EXPECT_EQ(
          view.boxes[0].text,
          "A conexão com o servidor do banco de dados caiu!!!\nVerifique se o servidor Firebird está funcionando "
          "e se a rede até ele está ligada, e execute a importação de novo. Nada foi alterado no banco de dados.");
      EXPECT_EQ(view.boxes[0].details.rfind("ISC ERROR CODE:", 0), 0u) << view.boxes[0].details;
      EXPECT_EQ(view.statuses.back(), c.status) << "the run ends in the stage where the server went away";
      EXPECT_FALSE(view.closed);
      ExpectNoSecretShown();

      Server().Restart();
      EXPECT_EQ(Server().Contents(database_), before);
    }
  }
}

// The window stays after a lost connection and its button comes back: pressed again once the
// server is back, the same window imports (the dead attachment of the first press is let go).
TEST_F(RunFaultsTest, TheSameWindowImportsOnceTheServerIsBack) {
  WriteSource({.clientes = Clientes(80), .produtos = Produtos(200)});
  view.onProcessMessages = [&](const std::string& status) {
    if (status == "Importando Produtos..." && view.gauge.Progress() == 50 && Server().Running()) Server().Kill();
  };
  ImportRun run(view, Settings());
  run.Button1Click();
  ASSERT_EQ(run.Summary().outcome, RunOutcome::FailedUnchanged);
  EXPECT_TRUE(view.buttonEnabled);

  Server().Restart();
  view.onProcessMessages = nullptr;
  view.boxes.clear();
  run.Button1Click();
  EXPECT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!") << OnlyBox().details;
  EXPECT_EQ(Count("CLIENTES"), 80);
  EXPECT_EQ(Count("PRODUTOS"), 200);
}

TEST_F(RunFaultsTest, AServerThatDoesNotAnswerIsAConnectionFailure) {
  // A listener that takes connections and never says a word.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

  ImportSettings settings = Settings();
  settings.server = "127.0.0.1/" + std::to_string(ntohs(address.sin_port));
  Press(settings);
  ::close(listener);

  EXPECT_EQ(OnlyBox().text.rfind("Falha ao conectar no banco de dados!!!\r\n", 0), 0u) << OnlyBox().text;
  EXPECT_TRUE(view.buttonEnabled);
}

TEST_F(RunFaultsTest, ARowTheTargetRefusesEndsTheRunOrDropsTheProduct) {
  Sql("ALTER TABLE SUBSECAO ADD CONSTRAINT CHK_DESCONTO CHECK (DESCONTOMAXIMO <= 50);"
      "ALTER TABLE PRODUTOS ADD CONSTRAINT CHK_PRECO CHECK (PRECOVENDA < 1000); COMMIT;");
  TableSetRows rows{.clientes = Clientes(2), .produtos = Produtos(3)};
  rows.produtos[1]["VENMAT03"] = "1500";
  rows.subSecao = {{{"CODGRU21", "1"}, {"DESGRU21", "A"}, {"DESMAX21", "10"}},
                   {{"CODGRU21", "3"}, {"DESGRU21", "C"}, {"DESMAX21", "5"}}};
  WriteSource(rows);
  Press();
  ASSERT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!\n1 produto(s) não importado(s).");
  EXPECT_EQ(Query("SELECT CODIGO FROM PRODUTOS ORDER BY CODIGO"), (QueryRows{{"100001"}, {"100003"}}))
      << "the refused product is left out and the others are written";
  EXPECT_EQ(Count("CLIENTES"), 2);

  // A subsection the target refuses ends the run: nothing of it stays.
  const std::string before = Server().Contents(database_);
  rows.subSecao.insert(rows.subSecao.begin() + 1, DbfRow{{"CODGRU21", "2"}, {"DESGRU21", "B"}, {"DESMAX21", "60"}});
  WriteSource(rows);
  view.boxes.clear();
  Press();
  const Box& box = OnlyBox();
  EXPECT_EQ(box.kind, Box::Error);
  EXPECT_NE(box.text.find("CHK_DESCONTO"), std::string::npos) << box.text;
  EXPECT_EQ(Server().Contents(database_), before);
}

// A store with hundreds of products left out gets a box a screen can show: its details list
// the first few dozen and say how many more, and where all of them are; the console's output,
// which scrolls, lists every one.
TEST_F(RunFaultsTest, TheDetailsListTheFirstFewDozenProductsLeftOut) {
  const std::size_t refused = kListedInDetails + 7;
  TableSetRows rows{.produtos = Produtos(static_cast<int>(refused) + 1)};
  for (std::size_t i = 0; i < refused; ++i) rows.produtos[i]["GRUMAT03"] = "A";
  WriteSource(rows);
  for (const bool everything : {false, true}) {
    SCOPED_TRACE(everything ? "console" : "window");
    view = FakeView{};
    view.folder = sourceFolder_.string();
    ImportSettings settings = Settings();
    settings.fullDetails = everything;
    Press(settings);
    const std::string& details = OnlyBox().details;
    std::size_t listed = 0;
    for (std::size_t at = details.find(": um valor que não é um número inteiro ('A')"); at != std::string::npos;
         at = details.find(": um valor que não é um número inteiro ('A')", at + 1))
      ++listed;
    EXPECT_EQ(listed, everything ? refused : kListedInDetails) << details;
    const std::string more =
        "... e mais 7: veja o relatório desta execução e a planilha ao lado dele, que listam todos\n";
    EXPECT_EQ(details.find(more) != std::string::npos, !everything) << details;
    ASSERT_TRUE(view.ended);
    EXPECT_EQ(view.ended->droppedProducts.size(), refused);
  }
}

// The engine names the refused value in the connection's character set; the operator reads it
// as it was in the source table.
TEST_F(RunFaultsTest, ADroppedProductsErrorShowsItsAccentedValueAsItIs) {
  TableSetRows rows{.produtos = Produtos(3)};
  rows.produtos[0]["CODMAT03"] = "ÇÃO-1";
  rows.produtos[2]["CODMAT03"] = "ÇÃO-1";
  WriteSource(rows);
  Press();

  ASSERT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!\n1 produto(s) não importado(s).");
  const std::string& details = OnlyBox().details;
  EXPECT_NE(details.find("\nÇÃO-1: código repetido: já existe um registro com este código\n"), std::string::npos)
      << details;
  ASSERT_TRUE(view.ended);
  ASSERT_EQ(view.ended->droppedProducts.size(), 1u);
  const std::string& error = view.ended->droppedProducts[0].error;
  EXPECT_NE(error.find("ISC ERROR CODE:335544665\n\nISC ERROR MESSAGE:\nviolation of PRIMARY or UNIQUE KEY"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("Problematic key value is (\"CODIGO\" = 'ÇÃO-1')"), std::string::npos) << error;
  EXPECT_EQ(Query("SELECT CODIGO FROM PRODUTOS ORDER BY CODIGO"), (QueryRows{{"100002"}, {"ÇÃO-1"}}));
}

// Another program cuts the products table short while the run reads it (a copy being written
// over it): the run ends with the reader's error naming the table, the window stays, and the
// database is as it was.
TEST_F(RunFaultsTest, ASourceTableCutWhileItIsReadEndsTheRunWithTheReadersError) {
  constexpr int kProdutos = 2500;  // more than the reader's buffer holds at a time
  constexpr int kKept = 1200;
  Sql(kSeedRows);
  const std::string before = Server().Contents(database_);
  WriteSource({.clientes = Clientes(5), .produtos = Produtos(kProdutos)});
  const std::filesystem::path file = sourceFolder_ / "MATER03I.DBF";
  std::uintmax_t cutAt = 0;
  {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[12] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const unsigned headerLength = header[8] | (header[9] << 8);
    const unsigned recordLength = header[10] | (header[11] << 8);
    ASSERT_GT(std::uintmax_t{recordLength} * kProdutos, std::uintmax_t{2} << 20) << "the table must outgrow the buffer";
    cutAt = headerLength + std::uintmax_t{recordLength} * kKept;
  }
  view.onProcessMessages = [&](const std::string& status) {
    if (status != "Importando Produtos..." || view.gauge.Progress() != 300) return;
    std::thread cutter([&] { std::filesystem::resize_file(file, cutAt); });
    cutter.join();
  };
  Press();

  const Box& box = OnlyBox();
  EXPECT_EQ(box.kind, Box::Error);
  EXPECT_EQ(box.text, "OrigProdutos: '" + file.string() + "' foi cortado enquanto era lido: já não tem o registro " +
                          std::to_string(kKept + 1) + " de " + std::to_string(kProdutos) +
                          ".\nNada foi alterado no banco de dados.");
  EXPECT_EQ(view.statuses.back(), "Importando Produtos...");
  EXPECT_FALSE(view.closed) << "the window stays";
  EXPECT_TRUE(view.buttonEnabled);
  EXPECT_EQ(Server().Contents(database_), before);
}

// Source texts are data: quotes, semicolons and SQL are stored as they are, never run; texts
// too long are cut, control characters at the end dropped, characters outside ISO8859_1
// replaced.
TEST_F(RunFaultsTest, HostileTextsAreStoredAsData) {
  const std::string sql = "'; DROP TABLE CLIENTES; --";
  TableSetRows rows;
  rows.clientes = {
      {{"NOMCLIE1", sql}, {"ENDCLIE1", "Rua O'Brien \"12\"; DELETE FROM PRODUTOS"}, {"RG", ""}},
      {{"NOMCLIE1", "Tab\there and bell\x07 end\x01\x02"}, {"CIDCLIE1", "ı═╬ ok"}},
      {{"NOMCLIE1", std::string(50, 'X')}, {"ESTCLIE1", "';"}},
  };
  rows.clientes[0].erase("RG");
  rows.produtos = {{{"CODMAT03", "1'OR'1'='1"}, {"DESMAT03", ":CODIGO ?"}, {"GRUMAT03", "1"}}};
  rows.fornecedores = {{{"CODFORN2", "1"}, {"FANFORN2", "Robert'); DROP TABLE FORNECEDORES;--"}}};
  rows.convenios = {{{"CODCON23", "1"}, {"NOMCON23", "/* comentário */ SELECT"}, {"DESCON23", "1"}}};
  rows.subSecao = {{{"CODGRU21", "1"}, {"DESGRU21", "GEN_ID(GEN_CLIENTES_ID, 1000)"}}};
  WriteSource(rows);
  Press();
  // The box drawing of "ı═╬" is no character of Portuguese text: it is counted as a mark of a
  // wrong code page.
  ASSERT_EQ(OnlyBox().text,
            "Importação realizada com sucesso!!!\n1 texto(s) cortado(s) para caber na coluna (veja os detalhes).\n"
            "1 texto(s) com caracteres que não se usam em português: a página de código das tabelas pode estar errada "
            "(veja os detalhes).");
  EXPECT_NE(OnlyBox().details.find("CLIEN01I.DBF 2 CIDCLIE1: ı═╬ ok\n"), std::string::npos) << OnlyBox().details;

  EXPECT_EQ(
      Query("SELECT NOME, ENDERECORESIDENCIAL, CIDADERESIDENCIAL, ESTADORESIDENCIAL FROM CLIENTES ORDER BY CODIGO"),
      (QueryRows{{sql, "Rua O'Brien \"12\"; DELETE FROM PRODUTOS", "", ""},
                 {"Tab\there and bell\x07 end", "", "??? ok", ""},
                 {std::string(40, 'X'), "", "", "';"}}));
  EXPECT_EQ(Query("SELECT CODIGO, PRODUTO FROM PRODUTOS"), (QueryRows{{"1'OR'1'='1", ":CODIGO ?"}}));
  EXPECT_EQ(Value("SELECT NOME FROM FORNECEDORES"), "Robert'); DROP TABLE FORNECEDORES;--");
  EXPECT_EQ(Value("SELECT NOME FROM CONVENIOS"), "/* comentário */ SELECT");
  EXPECT_EQ(Value("SELECT NOME FROM SUBSECAO"), "GEN_ID(GEN_CLIENTES_ID, 1000)");
  EXPECT_EQ(Generator("GEN_CLIENTES_ID"), 3);
  EXPECT_EQ(Count("descontoconveniosubsecao"), 1);
}

}  // namespace
}  // namespace tarvo::test
