// The program where stores install it: in a folder whose name holds accented letters and
// blanks (".../Importações Tarvo/bin"). The run finds its VALDRIM.FDB there, through the
// server and through direct local access, and reads the source tables from such a folder.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "RunTestSupport.h"

namespace tarvo::test {
namespace {

class RunFolderNameTest : public RunTest {
 protected:
  // A program folder inside `name`, with the database and the source folder in it.
  void MoveProgramInto(const std::string& name) {
    const std::filesystem::path inner = programFolder_ / name / "bin";
    std::filesystem::create_directories(inner);
    for (const auto& dir : {inner.parent_path(), inner}) std::filesystem::permissions(dir, std::filesystem::perms::all);
    std::filesystem::rename(database_, inner / "VALDRIM.FDB");
    std::filesystem::rename(sourceFolder_, inner / "DADOS ÇÃO");
    database_ = (inner / "VALDRIM.FDB").string();
    sourceFolder_ = inner / "DADOS ÇÃO";
    installed_ = inner.string() + "/";
  }
  std::string installed_;
};

TEST_F(RunFolderNameTest, TheRunFindsItsDatabaseInAFolderWithAccentsAndBlanks) {
  struct Case {
    const char* access;
    std::string server;
  };
  const Case cases[] = {{"server", Server().ServerString()}, {"direct", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    view = FakeView{};
    if (installed_.empty()) {
      MoveProgramInto("Importações çãõáé Tarvo");
      WriteSource({.clientes = {{{"NOMCLIE1", "Conceição"}}}, .produtos = {{{"CODMAT03", "1"}, {"GRUMAT03", "1"}}}});
    }
    view.folder = sourceFolder_.string();
    ImportSettings settings = Settings();
    settings.programFolder = installed_;
    settings.server = c.server;
    Press(settings);
    ASSERT_EQ(OnlyBox().text, "Importação realizada com sucesso!!!") << OnlyBox().text;
    EXPECT_EQ(Value("SELECT NOME FROM CLIENTES"), "Conceição");
    EXPECT_EQ(Count("PRODUTOS"), 1);
  }
}

// Direct access runs the engine inside this process: it takes the private server's
// configuration, security database and lock folder, so that both see the same databases.
class DirectAccessEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string root = Server().Root();
    ::setenv("FIREBIRD", root.c_str(), 1);
    ::setenv("FIREBIRD_LOCK", (root + "/lock").c_str(), 1);
    ::setenv("FIREBIRD_MSG", root.c_str(), 1);
    ::setenv("FIREBIRD_TMP", (root + "/tmp").c_str(), 1);
  }
};

}  // namespace
}  // namespace tarvo::test

// The engine reads these settings once, when the client library loads: they are set before
// the first connection of this program.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::setlocale(LC_ALL, "C");
  ::testing::AddGlobalTestEnvironment(new tarvo::test::FirebirdEnvironment);
  ::testing::AddGlobalTestEnvironment(new tarvo::test::DirectAccessEnvironment);
  return RUN_ALL_TESTS();
}
