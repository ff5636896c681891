// The backup made before the run empties anything: it restores to the database as the run
// found it, and a backup that fails stops the run before anything is changed.
#include <string>

#include "RunTestSupport.h"

namespace tarvo::test {
namespace {

class RunBackupTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    Sql(kSeedRows);
    // Generators away from what the run sets them to, so a restore that lost them shows.
    Sql("SET GENERATOR GEN_CLIENTES_ID TO 901;\nSET GENERATOR GEN_PRODUTOS_ID TO 77;\nCOMMIT;");
    WriteSource(
        {.clientes = {{{"NOMCLIE1", "Cliente Novo"}}},
         .produtos =
             {{{"CODMAT03", "7891000000001"}, {"DESMAT03", "Produto Novo"}, {"GRUMAT03", "1"}, {"VENMAT03", "2.50"}}},
         .subSecao = {{{"CODGRU21", "1"}, {"DESGRU21", "Subseção"}}},
         .fornecedores = {{{"CODFORN2", "1"}, {"NOMFORN2", "Fornecedor Novo"}}},
         .convenios = {{{"CODCON23", "3"}, {"NOMCON23", "Convênio Novo"}}}});
  }

  ImportSettings WithBackup(const std::string& file) const {
    ImportSettings s = Settings();
    s.backupFile = file;
    return s;
  }
};

TEST_F(RunBackupTest, TheBackupRestoresToTheDatabaseAsTheRunFoundIt) {
  const std::string before = Server().Contents(database_);
  const std::string backup = (programFolder_ / "antes da importação.fbk").string();

  ImportRun run(view, WithBackup(backup));
  run.Button1Click();

  ASSERT_EQ(run.Summary().outcome, RunOutcome::Succeeded) << OnlyBox().text << OnlyBox().details;
  EXPECT_EQ(run.Summary().backupFile, backup);
  EXPECT_NE(OnlyBox().details.find("Cópia de segurança do banco de dados, feita antes da importação: " + backup),
            std::string::npos)
      << OnlyBox().details;
  // The server writes the backup with its own user's umask: the details say when others than
  // its owner may read it (the server is this machine, so the program sees the file).
#ifndef _WIN32
  const auto perms = std::filesystem::status(std::filesystem::path(backup)).permissions();
  const bool open = (perms & (std::filesystem::perms::group_read | std::filesystem::perms::others_read)) !=
                    std::filesystem::perms::none;
  EXPECT_EQ(run.Summary().backupOpenToOthers, open);
  EXPECT_EQ(
      OnlyBox().details.find("Atenção: a cópia de segurança pode ser lida por outros usuários deste computador") !=
          std::string::npos,
      open)
      << OnlyBox().details;
#endif
  ASSERT_GE(view.statuses.size(), 2u);
  EXPECT_EQ(view.statuses[0], "Fazendo a cópia de segurança do banco de dados...");
  EXPECT_EQ(view.statuses[1], "Importando clientes...");
  ASSERT_NE(Server().Contents(database_), before) << "the run must have changed the database";

  const std::string restored = Server().NewDatabasePath("restaurado");
  Server().Restore(backup, restored);
  EXPECT_EQ(Server().Contents(restored), before);
}

TEST_F(RunBackupTest, AFailedBackupStopsTheRunWithNothingChanged) {
  const std::string before = Server().Contents(database_);
  const std::string cases[] = {
      (programFolder_ / "pasta que não existe" / "copia.fbk").string(),
      programFolder_.string(),  // a folder, not a file
  };
  for (const std::string& backup : cases) {
    SCOPED_TRACE(backup);
    view.boxes.clear();
    view.statuses.clear();
    ImportRun run(view, WithBackup(backup));
    run.Button1Click();

    EXPECT_EQ(run.Summary().outcome, RunOutcome::FailedUnchanged);
    EXPECT_TRUE(run.Summary().backupFile.empty());
    const Box& box = OnlyBox();
    EXPECT_EQ(box.kind, Box::Error);
    EXPECT_EQ(box.text, "Não foi possível fazer a cópia de segurança do banco de dados em " + backup +
                            "!!!\nNada foi alterado no banco de dados.");
    // The server's own words say why.
    EXPECT_NE(box.details.find("ISC ERROR MESSAGE:"), std::string::npos) << box.details;
    EXPECT_EQ(box.details.find(Server().Password()), std::string::npos) << "the password must never be shown";
    EXPECT_TRUE(view.buttonEnabled);
    EXPECT_EQ(Server().Contents(database_), before);
  }
}

}  // namespace
}  // namespace tarvo::test
