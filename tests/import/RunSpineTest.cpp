// The run's frame against the real test server: connecting, checking the source folder,
// emptying the target, the stage frame, the generator reset, the success box and its failures.
#include <string>

#include "RunTestSupport.h"

namespace tarvo::test {
namespace {

// The target's tables, which hold one row each after kSeedRows. The discount table is listed
// although a successful run does not empty it, because a failed run must leave it alone too.
const char* const kTables[] = {
    "CLIENTES", "PRODUTOS", "SECAO", "SUBSECAO", "FORNECEDORES", "CONVENIOS", "descontoconveniosubsecao"};

class RunSpineTest : public RunTest {
 protected:
  // Holds only after Sql(kSeedRows): a count of 1 in every table means that nothing was emptied
  // and nothing added. It counts rows and does not compare their contents.
  void ExpectTargetUntouched() {
    for (const char* table : kTables) EXPECT_EQ(Count(table), 1) << table;
  }
};

TEST_F(RunSpineTest, WrongPasswordReportsTheFailureAndLetsTheOperatorTryAgain) {
  Sql(kSeedRows);
  WriteSource({});
  ImportSettings settings = Settings();
  settings.password = "senha-errada-4711";
  Press(settings);

  const Box& box = OnlyBox();
  // A connection failure is shown as a plain message; trouble with the source folder or inside a
  // stage comes as Box::Error.
  EXPECT_EQ(box.kind, Box::Message);
  // A backward search from position 0 can match only at the start, so the result 0 means that the
  // text begins with this heading.
  EXPECT_EQ(box.text.rfind("Falha ao conectar no banco de dados!!!\r\nISC ERROR CODE:", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("ISC ERROR MESSAGE:"), std::string::npos);
  EXPECT_EQ(box.text.find("senha-errada-4711"), std::string::npos) << "the password must never be shown";
  EXPECT_TRUE(view.buttonEnabled);
  // No status at all means that the run ended before its first stage.
  EXPECT_TRUE(view.statuses.empty());
  EXPECT_FALSE(view.closed);
  ExpectTargetUntouched();

  // A second press tries again with the same settings.
  Press(settings);
  // The view is not reset between the presses, so the second box joins the first.
  EXPECT_EQ(view.boxes.size(), 2u);
  EXPECT_TRUE(view.buttonEnabled);
}

// Nothing listens at the address (port 1 of this machine): the box says that no server
// answered here, and both ways on, a server started or the file opened without one; the
// client's own text goes to the details.
TEST_F(RunSpineTest, NoServerAtThisMachineNamesBothWaysOn) {
  Sql(kSeedRows);
  WriteSource({});
  for (const char* server : {"localhost/1", "127.0.0.1/1"}) {
    SCOPED_TRACE(server);
    // A new view for each address keeps the boxes apart, but it also drops the folder, which must
    // be set again.
    view = FakeView{};
    view.folder = sourceFolder_.string();
    ImportSettings settings = Settings();
    settings.server = server;
    Press(settings);
    const Box& box = OnlyBox();
    EXPECT_EQ(box.text.rfind("Falha ao conectar no banco de dados!!!\r\nNenhum servidor Firebird respondeu em ", 0), 0u)
        << box.text;
    EXPECT_NE(box.text.find("(este computador)"), std::string::npos) << box.text;
#ifndef _WIN32
    EXPECT_NE(box.text.find("sudo apt install firebird3.0-server"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("VALDRIM_SERVIDOR= importacao-tarvo"), std::string::npos) << box.text;
#endif
    EXPECT_NE(box.details.find("Unable to complete network request"), std::string::npos) << box.details;
    EXPECT_TRUE(view.buttonEnabled);
  }
  ExpectTargetUntouched();
}

TEST_F(RunSpineTest, MissingDatabaseFileIsAConnectionFailure) {
  ImportSettings settings = Settings();
  // Only the program folder is wrong; server and password stay good, so the failure comes from the
  // file.
  settings.programFolder += "nao-existe/";
  Press(settings);
  EXPECT_EQ(OnlyBox().text.rfind("Falha ao conectar no banco de dados!!!\r\n", 0), 0u);
  EXPECT_TRUE(view.buttonEnabled);
}

TEST_F(RunSpineTest, PasswordIsAskedWhenNotSetAndCancelEndsQuietly) {
  Sql(kSeedRows);
  WriteSource({});
  ImportSettings settings = Settings();
  // An absent password, unlike a wrong one, makes the run ask the view for it.
  settings.password.reset();

  view.password.reset();  // the operator cancels the box
  Press(settings);
  EXPECT_EQ(view.passwordPrompts, 1);
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_TRUE(view.buttonEnabled);
  ExpectTargetUntouched();

  // The settings still hold no password, so the second press asks again and the prompts go from 1
  // to 2. The cancelled press left no box, so OnlyBox below sees just the success.
  view.password = Server().Password();  // then types the right one
  Press(settings);
  EXPECT_EQ(view.passwordPrompts, 2);
  EXPECT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!");
}

TEST_F(RunSpineTest, AWrongFolderLeavesTheTargetUntouched) {
  Sql(kSeedRows);
  const std::filesystem::path empty = programFolder_ / "pasta vazia";
  std::filesystem::create_directories(empty);
  struct Case {
    std::string folder;
    std::string named;  // what the message must name
  };
  // A folder that does not exist, one that exists but holds no tables, and no folder name at all.
  const Case cases[] = {
      {(programFolder_ / "pasta-errada").string(), "pasta-errada"},
      {empty.string(), "CLIEN01I.DBF"},
      {"", "OrigClientes"},
  };
  for (const Case& c : cases) {
    view.boxes.clear();
    view.folder = c.folder;
    Press();
    const Box& box = OnlyBox();
    EXPECT_EQ(box.kind, Box::Error);
    EXPECT_EQ(box.text.rfind("OrigClientes: ", 0), 0u) << box.text;
    EXPECT_NE(box.text.find(c.named), std::string::npos) << box.text;
    EXPECT_TRUE(view.buttonEnabled);
    EXPECT_FALSE(view.closed);
    ExpectTargetUntouched();
  }
}

TEST_F(RunSpineTest, AMissingLaterTableLeavesTheTargetUntouched) {
  Sql(kSeedRows);
  WriteSource({});
  std::filesystem::remove(sourceFolder_ / "FORNE02I.DBF");
  Press();
  EXPECT_EQ(OnlyBox().text.rfind("OrigFornecedores: ", 0), 0u) << OnlyBox().text;
  EXPECT_NE(OnlyBox().text.find("FORNE02I.DBF"), std::string::npos) << OnlyBox().text;
  ExpectTargetUntouched();
}

TEST_F(RunSpineTest, ATableLackingADeclaredFieldLeavesTheTargetUntouched) {
  Sql(kSeedRows);
  WriteSource({});
  // This must follow WriteSource, which writes the whole set: the other way round the complete
  // table would replace the one lacking the field.
  WriteTable(sourceFolder_, "CONVE23I.DBF", WithoutField(OrigConveniosLayout(), "ATTCON23"), {});
  Press();

  const Box& box = OnlyBox();
  EXPECT_EQ(box.kind, Box::Error);
  // The exact text has no "Nada foi alterado no banco de dados." line, unlike the failures inside
  // a stage further down.
  EXPECT_EQ(box.text, "OrigConvenios: Field 'ATTCON23' not found.");
  EXPECT_TRUE(view.buttonEnabled);
  ExpectTargetUntouched();
}

TEST_F(RunSpineTest, EmptySourceEmptiesSixTablesKeepsDiscountsAndSucceeds) {
  // 55 is a marker: a reset of this generator would replace it.
  Sql(kSeedRows + std::string("SET GENERATOR GEN_PRODUTOS_ID TO 55; COMMIT;\n"));
  WriteSource({});
  Press();

  const Box& box = OnlyBox();
  EXPECT_EQ(box.kind, Box::Message);
  EXPECT_EQ(box.text, "Importação realizada com sucesso!!!");
  EXPECT_TRUE(view.closed);
  EXPECT_FALSE(view.buttonEnabled);
  // SECAO is not in this list because the run writes one row of its own there.
  for (const char* table : {"CLIENTES", "PRODUTOS", "SUBSECAO", "FORNECEDORES", "CONVENIOS"})
    EXPECT_EQ(Count(table), 0) << table;
  EXPECT_EQ(Count("descontoconveniosubsecao"), 1);
  EXPECT_EQ(Query("SELECT CODIGO, SECAO FROM SECAO"), (QueryRows{{"1", "CLASSE GLOBAL"}}));

  // Each of these generators ends at the highest code in its table: 0 where the table is empty, 1
  // for the single row of SECAO.
  EXPECT_EQ(Generator("GEN_CLIENTES_ID"), 0);
  EXPECT_EQ(Generator("GEN_SECAO_ID"), 1);
  EXPECT_EQ(Generator("GEN_SUBSECAO_ID"), 0);
  EXPECT_EQ(Generator("GEN_FORNECEDORES_ID"), 0);
  EXPECT_EQ(Generator("GEN_CONVENIOS_ID"), 0);
  EXPECT_EQ(Generator("GEN_PRODUTOS_ID"), 55) << "the products' generator is left alone";

  const std::vector<std::string> statuses = {"Importando clientes...",     "Importando Produtos...",
                                             "Importando Classes...",      "Importando Subclasses...",
                                             "Importando Fornecedores...", "Importando Convênios..."};
  EXPECT_EQ(view.statuses, statuses);
  // Six statuses but five gauge stages: the classes stage writes its fixed row without source
  // records to count.
  ASSERT_EQ(view.gaugeStages.size(), 5u);
  for (const auto& stage : view.gaugeStages) EXPECT_EQ(stage.max, 0);
  // With a maximum of 0 the percentage must come out as 0 instead of dividing by zero.
  EXPECT_EQ(view.gauge.PercentDone(), 0);
}

TEST_F(RunSpineTest, ANotNullColumnTheStageNeverWritesEndsTheRunAtTheFirstClient) {
  // The new column accepts no NULL and the clients' stage gives it no value, so the first insert
  // already fails.
  Sql("ALTER TABLE CLIENTES DROP EMAIL; COMMIT; ALTER TABLE CLIENTES ADD EMAIL VARCHAR(60) NOT NULL; COMMIT;");
  WriteSource({.clientes = {{{"NOMCLIE1", "Primeiro"}}, {{"NOMCLIE1", "Segundo"}}}});
  Press();

  const Box& box = OnlyBox();
  EXPECT_EQ(box.kind, Box::Error);
  EXPECT_EQ(box.text, "EMAIL is a required field.\nNada foi alterado no banco de dados.");
  EXPECT_TRUE(view.buttonEnabled) << "the database is as it was: the operator may try again";
  EXPECT_FALSE(view.closed);
  EXPECT_EQ(Count("CLIENTES"), 0);
  EXPECT_EQ(view.statuses.back(), "Importando clientes...");
}

// The conversion's message ends in a letter and gets a point; "EMAIL is a required field." in the
// test above already ends in one and gets no second.
TEST_F(RunSpineTest, ErrorReportAddsAFinalPointOnlyAfterCharactersAboveIt) {
  // An empty group code ends the run in the subsection stage with the conversion's message.
  WriteSource({.subSecao = {{{"CODGRU21", ""}, {"DESGRU21", "Sem código"}}}});
  Press();
  EXPECT_EQ(OnlyBox().text, "'' is not a valid integer value.\nNada foi alterado no banco de dados.");
  EXPECT_EQ(OnlyBox().kind, Box::Error);
}

}  // namespace
}  // namespace tarvo::test
