// The console program under Wine against the real test server, installed as a store installs
// it: importacao-tarvo.exe with fbclient.dll (the test bridge's placeholder) and VALDRIM.FDB
// beside it, the source folder typed as a drive path with accents.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "RunTestSupport.h"

#ifndef TARVO_CONSOLE_PROGRAM
#error "TARVO_CONSOLE_PROGRAM must name the console program"
#endif
#ifndef TARVO_CLIENT_PLACEHOLDER
#error "TARVO_CLIENT_PLACEHOLDER must name the bridge's fbclient.dll"
#endif

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;

struct Ended {
  DWORD status = 0;
  std::string output;  // standard output and standard error
};

std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  for (wchar_t c : argument) {
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

// Something to do while the program runs, once its output holds `when`.
struct WhileRunning {
  std::string when;
  std::function<void()> then;
};

// Runs program with arguments, its outputs into a file, its input from nowhere, the
// environment this program has; waits two minutes at most.
Ended RunProgram(const fs::path& program, const std::vector<std::wstring>& arguments, const fs::path& outputFile,
                 const std::optional<WhileRunning>& whileRunning = std::nullopt) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = ::CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) throw std::runtime_error("no output file");
  std::wstring commandLine = Quoted(program.wstring());
  for (const std::wstring& a : arguments) commandLine += L" " + Quoted(a);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
  ::CloseHandle(output);
  ::CloseHandle(input);
  if (!started) throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()));
  const auto read = [&outputFile] {
    std::ifstream in(outputFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  bool done = !whileRunning;
  const ULONGLONG deadline = ::GetTickCount64() + 120000;
  while (::WaitForSingleObject(process.hProcess, done ? 1000 : 20) == WAIT_TIMEOUT) {
    if (::GetTickCount64() > deadline) {
      ::TerminateProcess(process.hProcess, 99);
      ::WaitForSingleObject(process.hProcess, INFINITE);
      break;
    }
    if (!done && read().find(whileRunning->when) != std::string::npos) {
      whileRunning->then();
      done = true;
    }
  }
  Ended ended;
  ::GetExitCodeProcess(process.hProcess, &ended.status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  ended.output = read();
  return ended;
}

// A store of every stage, with accents in its texts.
TableSetRows Store() {
  return {
      .clientes = {{{"NOMCLIE1", "José da Conceição"}, {"CIDCLIE1", "Três Corações"}}, {{"NOMCLIE1", "Ana"}}},
      .produtos = {{{"CODMAT03", "0001"}, {"DESMAT03", "Dipirona"}, {"VENMAT03", "4"}, {"GRUMAT03", "7"}}},
      .subSecao = {{{"CODGRU21", "7"}, {"DESGRU21", "Genéricos"}}},
      .fornecedores = {{{"CODFORN2", "3"}, {"FANFORN2", "Drogas Araújo"}}},
      .convenios = {{{"CODCON23", "5"}, {"NOMCON23", "Prefeitura"}, {"DESCON23", "2.5"}}},
  };
}

class ConsoleImportTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    // The program's folder as a store's: the program, the client and VALDRIM.FDB side by side.
    program_ = programFolder_ / "importacao-tarvo.exe";
    fs::copy_file(TARVO_CONSOLE_PROGRAM, program_);
    fs::copy_file(TARVO_CLIENT_PLACEHOLDER, programFolder_ / "fbclient.dll");
    store_ = programFolder_ / "Importações" / "Importação KELDAN Tarvo" / "DADOS";
    WriteTableSet(store_, Store());
    SetVariable("VALDRIM_SERVIDOR", Server().ServerString().c_str());
    SetVariable("ISC_PASSWORD", Server().Password().c_str());
  }
  void TearDown() override {
    SetVariable("VALDRIM_SERVIDOR", nullptr);
    SetVariable("ISC_PASSWORD", nullptr);
    RunTest::TearDown();
  }

  // The folder as the operator types it: backslashes.
  std::wstring StoreArgument() const { return fs::path(store_).make_preferred().wstring(); }
  Ended Import(std::vector<std::wstring> more = {}, const std::optional<WhileRunning>& whileRunning = std::nullopt) {
    more.insert(more.begin(), StoreArgument());
    return RunProgram(program_, more, programFolder_ / "saida.txt", whileRunning);
  }

  fs::path program_;
  fs::path store_;
};

TEST_F(ConsoleImportTest, ImportsTheStoreIntoTheDatabaseBesideIt) {
  Sql(kSeedRows);
  const Ended ended = Import();
  ASSERT_EQ(ended.status, 0u) << ended.output;
  EXPECT_NE(ended.output.find("Importação realizada com sucesso!!!"), std::string::npos) << ended.output;
  EXPECT_EQ(Query("SELECT CODIGO, NOME, CIDADERESIDENCIAL FROM CLIENTES ORDER BY CODIGO"),
            (QueryRows{{"1", "José da Conceição", "Três Corações"}, {"2", "Ana", ""}}));
  EXPECT_EQ(Query("SELECT CODIGO, PRODUTO, PRECOVENDA, SUBSECAO FROM PRODUTOS"),
            (QueryRows{{"0001", "Dipirona", "4.00", "7"}}));
  EXPECT_EQ(Query("SELECT CODIGO, NOME FROM FORNECEDORES"), (QueryRows{{"3", "Drogas Araújo"}}));
  EXPECT_EQ(Generator("GEN_CLIENTES_ID"), 2);
}

// The backup request names the files with drive paths; the server writes the backup where the
// program said, and it restores to the database as the run found it.
TEST_F(ConsoleImportTest, TheBackupGoesWhereTheProgramSaid) {
  Sql(kSeedRows);
  const fs::path backup = programFolder_ / "Cópia de segurança.fbk";
  const Ended ended = Import({L"--copia-de-seguranca", fs::path(backup).make_preferred().wstring()});
  ASSERT_EQ(ended.status, 0u) << ended.output;
  ASSERT_TRUE(fs::exists(backup)) << ended.output;
  const std::string restored = (programFolder_ / "RESTAURADO.FDB").string();
  Server().Restore(backup.string(), restored);
  EXPECT_EQ(Server().QueryValue(restored, "SELECT NOME FROM CLIENTES"), "Antigo");
}

// Ctrl-C reaches the program as Windows delivers it, after the client has connected: the run
// stops as the operator asked, between rows, before the products are all written (the Linux
// client's own handlers, installed at its first attach, would shut the connection down
// instead, and the run would end with "connection shutdown").
TEST_F(ConsoleImportTest, CtrlCStopsTheRunAsTheOperatorAsked) {
  constexpr int kProducts = 5000;
  TableSetRows store = Store();
  store.produtos.clear();
  for (int i = 1; i <= kProducts; ++i)
    store.produtos.push_back(
        {{"CODMAT03", std::to_string(100000 + i)}, {"DESMAT03", "Produto"}, {"GRUMAT03", "7"}, {"VENMAT03", "1.99"}});
  WriteTableSet(store_, store);
  int interrupted = 0;
  const Ended ended =
      Import({L"--lote", L"1"},
             WhileRunning{"Importando clientes", [&] { interrupted = Server().InterruptProgram(program_.string()); }});
  EXPECT_EQ(interrupted, 1) << "one process runs the program";
  EXPECT_NE(ended.status, 0u) << ended.output;
  EXPECT_NE(ended.output.find("Importação interrompida!!!"), std::string::npos) << ended.output;
  EXPECT_EQ(ended.output.find("shutdown"), std::string::npos) << ended.output;
  EXPECT_LT(Count("PRODUTOS"), kProducts);
}

// The database named by VALDRIM_BANCO in a folder with accents, as the store's installer puts
// it: the variable reaches the program in UTF-16, as Windows keeps it, and the run imports into
// that very file.
TEST_F(ConsoleImportTest, ADatabaseWithAccentsInValdrimBancoIsTheOneImportedInto) {
  const fs::path folder = programFolder_ / u8"Farmácia São José" / "Valdrim";
  fs::create_directories(folder);
  for (const fs::path& f : {folder.parent_path(), folder}) fs::permissions(f, fs::perms::all);
  fs::rename(fs::path(database_), folder / "VALDRIM.FDB");
  database_ = (folder / "VALDRIM.FDB").string();
  Sql(kSeedRows);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"VALDRIM_BANCO", fs::path(folder / "VALDRIM.FDB").make_preferred().c_str()));
  const Ended ended = Import();
  ::SetEnvironmentVariableW(L"VALDRIM_BANCO", nullptr);
  ASSERT_EQ(ended.status, 0u) << ended.output;
  EXPECT_NE(ended.output.find("Importação realizada com sucesso!!!"), std::string::npos) << ended.output;
  EXPECT_EQ(Query("SELECT NOME FROM CLIENTES ORDER BY CODIGO"), (QueryRows{{"José da Conceição"}, {"Ana"}}));
}

// The commit's answer lost on its way back through the client: the program connects again,
// finds the import in full and ends with its success, the database and the status agreeing.
TEST_F(ConsoleImportTest, ACommitWhoseAnswerIsLostIsSettledByTheProgram) {
  Sql(kSeedRows);
  SetVariable("TARVO_PONTE_PERDE_CONFIRMACAO", "1");
  const Ended ended = Import();
  SetVariable("TARVO_PONTE_PERDE_CONFIRMACAO", nullptr);
  EXPECT_EQ(ended.status, 0u) << ended.output;
  EXPECT_NE(ended.output.find("Importação realizada com sucesso!!!"), std::string::npos) << ended.output;
  EXPECT_NE(ended.output.find("conferiu: a importação está gravada inteira"), std::string::npos) << ended.output;
  EXPECT_EQ(Count("CLIENTES"), 2);
  EXPECT_EQ(Generator("GEN_CLIENTES_ID"), 2);
}

TEST_F(ConsoleImportTest, AWrongPasswordIsAConnectionFailureWithNothingChanged) {
  Sql(kSeedRows);
  SetVariable("ISC_PASSWORD", "errada");
  const Ended ended = Import();
  EXPECT_EQ(ended.status, 2u) << ended.output;
  EXPECT_NE(ended.output.find("Falha ao conectar no banco de dados!!!"), std::string::npos) << ended.output;
  EXPECT_EQ(ended.output.find("not installed"), std::string::npos) << ended.output;
  EXPECT_EQ(Count("CLIENTES"), 1);
}

}  // namespace
}  // namespace tarvo::test
