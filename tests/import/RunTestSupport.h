#pragma once
// What the run tests share: a program folder holding a fresh VALDRIM.FDB on the test server, a
// source folder for the .DBF tables, and a window stand-in wired to both.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FakeView.h"
#include "FirebirdServer.h"
#include "import/ImportRun.h"
#include "support/dbf/DbfWriter.h"

namespace tarvo::test {

// One old row in each target table, so a run that empties them (or wrongly leaves them) shows.
inline const char* const kSeedRows =
    "INSERT INTO CLIENTES (CODIGO, NOME) VALUES (901, 'Antigo');\n"
    "INSERT INTO PRODUTOS (CODIGO, PRODUTO) VALUES ('X1', 'Antigo');\n"
    "INSERT INTO SECAO (CODIGO, SECAO) VALUES (9, 'Antiga');\n"
    "INSERT INTO SUBSECAO (CODIGO, NOME) VALUES (9, 'Antiga');\n"
    "INSERT INTO FORNECEDORES (CODIGO, NOME) VALUES (9, 'Antigo');\n"
    "INSERT INTO CONVENIOS (CODIGO, NOME) VALUES (9, 'Antigo');\n"
    "INSERT INTO descontoconveniosubsecao (CONVENIO, SUBSECAO, DESCONTOVISTA, DESCONTOPRAZO) VALUES (9, 9, 0, 1.5);\n"
    "COMMIT;\n";

// n products with codes 100001, 100002... and names long enough to fill a small disk, group 1,
// sale price 1.50: rows every stage accepts.
inline std::vector<DbfRow> NumberedProducts(int n) {
  std::vector<DbfRow> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back({{"CODMAT03", std::to_string(100000 + i)},
                    {"DESMAT03", "Produto de nome comprido numero " + std::to_string(i)},
                    {"GRUMAT03", "1"},
                    {"VENMAT03", "1.50"}});
  return rows;
}

// What the reader puts between the folder's text and a table's name in its messages.
#ifdef _WIN32
inline const char* const kFolderSeparator = "\\";
#else
inline const char* const kFolderSeparator = "/";
#endif

// Sets or (nullptr) removes a variable of this program's environment, on both systems.
inline void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
  ::_putenv_s(name, value ? value : "");
#else
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
#endif
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : stem)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    programFolder_ = std::filesystem::path(Server().Root()) / "programs" / stem;
    std::filesystem::remove_all(programFolder_);
    std::filesystem::create_directories(programFolder_);
    // The server runs as its own user and must create and write the database here.
    std::filesystem::permissions(programFolder_.parent_path(), std::filesystem::perms::all);
    std::filesystem::permissions(programFolder_, std::filesystem::perms::all);
    database_ = Server().CreateDatabase((programFolder_ / "VALDRIM.FDB").string());
    sourceFolder_ = programFolder_ / "DADOS";
    std::filesystem::create_directories(sourceFolder_);
    view.folder = sourceFolder_.string();
  }

  void TearDown() override { std::filesystem::remove_all(programFolder_); }

  ImportSettings Settings() const {
    ImportSettings s;
    s.programFolder = programFolder_.string() + "/";
    s.server = Server().ServerString();
    s.password = Server().Password();
    return s;
  }

  // One press of the import button with its own window members, as a fresh program would.
  void Press(std::optional<ImportSettings> settings = std::nullopt) {
    ImportRun run(view, settings ? *settings : Settings());
    run.Button1Click();
  }

  void WriteSource(const TableSetRows& rows) { WriteTableSet(sourceFolder_, rows); }
  // n clients with nothing but a name: rows for runs that only need the stage to have some.
  static std::vector<DbfRow> Clientes(int n) {
    std::vector<DbfRow> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({{"NOMCLIE1", "Cliente " + std::to_string(i)}});
    return rows;
  }

  QueryRows Query(const std::string& select) const { return Server().Query(database_, select); }
  std::optional<std::string> Value(const std::string& select) const { return Server().QueryValue(database_, select); }
  long Count(const std::string& table) const { return std::stol(*Value("SELECT COUNT(*) FROM " + table)); }
  long Generator(const std::string& name) const {
    return std::stol(*Value("SELECT GEN_ID(" + name + ", 0) FROM RDB$DATABASE"));
  }
  void Sql(const std::string& script) const { Server().Isql(database_, script); }

  const Box& OnlyBox() const {
    EXPECT_EQ(view.boxes.size(), 1u);
    static const Box none{Box::Message, "<no box>", {}};
    return view.boxes.empty() ? none : view.boxes.front();
  }

  FakeView view;
  std::filesystem::path programFolder_;
  std::filesystem::path sourceFolder_;
  std::string database_;
};

}  // namespace tarvo::test
