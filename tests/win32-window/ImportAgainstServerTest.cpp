// The Windows programs against the real test server, installed as a store installs them: a
// folder with accents holding the program, fbclient.dll (the test bridge's placeholder) and
// VALDRIM.FDB. The window, ImportacaoTarvo.exe, is driven from this process as an operator
// works it: the folder typed, "Importar Dados" pressed, the password typed in its box, the
// success box's details opened and OK pressed. The console program imports the same store,
// and the native build's console program too (on the host): the three databases are the same.
//
// With TARVO_WIN_SCREENSHOTS naming a folder of the host, the window's states are taken as
// pictures of the screen there, for the guide (scripts/guide-pictures-windows.sh).
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "FirebirdServer.h"
#include "ImportWindowTable.h"
#include "RunTestSupport.h"
#include "WinTestSupport.h"
#include "support/dbf/DbfWriter.h"
#include "win/Boxes.h"
#include "win/UImportacaoTarvo.h"
#include "win/WinText.h"

#ifndef TARVO_WINDOW_PROGRAM
#error "TARVO_WINDOW_PROGRAM must name ImportacaoTarvo.exe"
#endif
#ifndef TARVO_CONSOLE_PROGRAM
#error "TARVO_CONSOLE_PROGRAM must name importacao-tarvo.exe"
#endif
#ifndef TARVO_CLIENT_PLACEHOLDER
#error "TARVO_CLIENT_PLACEHOLDER must name the bridge's fbclient.dll"
#endif
#ifndef TARVO_NATIVE_CONSOLE
#error "TARVO_NATIVE_CONSOLE must name the native build's console program (a path of the host)"
#endif

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;
using wintest::Child;
using wintest::ChildrenOf;
using wintest::ControlText;
using wintest::Describe;
using wintest::WaitForWindow;

constexpr int kWait = 60000;  // ms: the longest a step of the operator waits for the window

std::string Utf8(const fs::path& path) { return Utf8Of(path.wstring()); }

// How much of a gauge's bar is filled (navy) as the screen shows it, along a line near its top
// (the percentage is written in its middle).
double FilledShare(HWND gauge) {
  RECT area{};
  GetWindowRect(gauge, &area);
  const int width = area.right - area.left;
  const wintest::Picture shown = wintest::Drawn(width, 8, [&](HDC memory) {
    const HDC screen = GetDC(nullptr);
    BitBlt(memory, 0, 0, width, 8, screen, area.left, area.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
  });
  const int navy = shown.Count(RECT{0, 4, width, 5}, RGB(0, 0, 128));
  return width > 0 ? static_cast<double>(navy) / width : 0;
}

bool IsPasswordBox(HWND box) { return GetDlgItem(box, kPasswordEditId) != nullptr; }
bool IsMessageBox(HWND box) { return !IsPasswordBox(box); }

// Types `text` into a control of another process, as keys would: what it held selected first.
void TypeInto(HWND control, const std::wstring& text) {
  SendMessageW(control, EM_SETSEL, 0, -1);
  SendMessageW(control, WM_CHAR, VK_BACK, 1);
  for (const wchar_t ch : text) SendMessageW(control, WM_CHAR, ch, 1);
}

// A store of every stage, with accents in its texts: clients, products (two of them left out:
// a code used twice, a group that is no number), groups, suppliers and agreements with their
// discounts; `moreProducts` numbered products after them.
TableSetRows Store(int moreProducts = 0) {
  TableSetRows rows{
      .clientes = {{{"NOMCLIE1", "José da Conceição"},
                    {"ENDCLIE1", "Rua São João, 12"},
                    {"CIDCLIE1", "Três Corações"},
                    {"CEPCLIE1", "37410000"},
                    {"TELCLIE1", "3532311234"}},
                   {{"NOMCLIE1", "Ana Lúcia"}, {"CGCCLIE1", "12345678909"}},
                   {{"NOMCLIE1", "Drogaria Irmãos Araújo"}}},
      .produtos = {{{"CODMAT03", "0001"},
                    {"DESMAT03", "Dipirona Sódica 500 mg"},
                    {"CUSMAT03", "1.28"},
                    {"VENMAT03", "4"},
                    {"GRUMAT03", "7"}},
                   {{"CODMAT03", "0002"}, {"DESMAT03", "Água Oxigenada"}, {"VENMAT03", "1.99"}, {"GRUMAT03", "8"}},
                   {{"CODMAT03", "0001"}, {"DESMAT03", "Repetido"}, {"GRUMAT03", "7"}},
                   {{"CODMAT03", "0004"}, {"DESMAT03", "Sem grupo"}, {"GRUMAT03", "A"}}},
      .subSecao = {{{"CODGRU21", "7"}, {"DESGRU21", "Genéricos"}}, {{"CODGRU21", "8"}, {"DESGRU21", "Higiene"}}},
      .fornecedores = {{{"CODFORN2", "3"}, {"FANFORN2", "Drogas Araújo"}, {"CGCFORN2", "12345678000195"}}},
      .convenios = {{{"CODCON23", "5"}, {"NOMCON23", "Prefeitura de São Tomé"}, {"DESCON23", "2.5"}},
                    {{"CODCON23", "6"}, {"NOMCON23", "Sindicato"}}},
  };
  for (DbfRow& row : NumberedProducts(moreProducts)) rows.produtos.push_back(std::move(row));
  return rows;
}

// A program ended: its status and output (standard output and error together).
struct Ended {
  DWORD status = 0;
  std::string output;
};

class ImportAgainstServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(WideOf(Server().Root())) / L"Importações" / WideOf(info->name());
    fs::remove_all(root_);
    store_ = root_ / L"Orbisoft" / L"Importações" / L"Importação KELDAN Tarvo" / L"DADOS";
    fs::create_directories(store_);
    SetVariable("VALDRIM_SERVIDOR", Server().ServerString().c_str());
    SetVariable("ISC_PASSWORD", nullptr);  // the window asks for it
  }
  void TearDown() override {
    SetVariable("VALDRIM_SERVIDOR", nullptr);
    fs::remove_all(root_);
  }

  // A folder of this test with a fresh VALDRIM.FDB, old rows in every table.
  fs::path FolderWithDatabase(const wchar_t* name) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    const std::string database = Utf8(folder / "VALDRIM.FDB");
    Server().CreateDatabase(database);
    Server().Isql(database, kSeedRows);
    return folder;
  }
  // A program's folder as a store's: `program` with the client and VALDRIM.FDB beside it.
  // Answers the program's path there.
  fs::path Install(const wchar_t* folder, const char* program) {
    const fs::path where = FolderWithDatabase(folder);
    const fs::path installed = where / fs::path(program).filename();
    fs::copy_file(program, installed);
    fs::copy_file(TARVO_CLIENT_PLACEHOLDER, where / "fbclient.dll");
    return installed;
  }
  static std::string Database(const fs::path& program) { return Utf8(program.parent_path() / "VALDRIM.FDB"); }
  static std::wstring Shown(const fs::path& path) { return fs::path(path).make_preferred().wstring(); }

  // Takes a picture of a rectangle of the screen (the window, and its box when given) into the
  // folder TARVO_WIN_SCREENSHOTS names, when it names one.
  static void Picture(const char* name, HWND window, HWND box = nullptr) {
    wchar_t folder[MAX_PATH] = {}, display[64] = {};
    if (!GetEnvironmentVariableW(L"TARVO_WIN_SCREENSHOTS", folder, MAX_PATH) ||
        !GetEnvironmentVariableW(L"DISPLAY", display, 64))
      return;
    Sleep(300);  // the last paint reaches the screen
    RECT area{};
    GetWindowRect(window, &area);
    if (box) {
      RECT more{};
      GetWindowRect(box, &more);
      UnionRect(&area, &area, &more);
    }
    constexpr int kMargin = 8;
    const int left = std::max(0L, area.left - kMargin), top = std::max(0L, area.top - kMargin);
    const fs::path onZ = std::wstring(L"Z:") + folder;  // a folder of the host
    fs::create_directories(onZ);
    Server().Screenshot(Utf8Of(display), Utf8(onZ / name) + ".png", left, top, area.right + kMargin - left,
                        area.bottom + kMargin - top);
  }

  // What the operator's session with the window showed.
  struct Session {
    DWORD status = 99;
    std::wstring boxText;  // the texts the box shows, one a line
    std::wstring details;  // empty: the box had none
    std::wstring passwordLabel;
  };

  // Starts the window's program and works it: types `folder`, presses "Importar Dados", types
  // the password in its box and confirms it, waits for the run's box, opens its details and
  // presses OK; closes the window when the run leaves it open. Takes the guide's picture of the
  // box as `boxPicture`, and with `windowPictures` those of the window, empty and importing.
  Session DriveWindow(const fs::path& program, const std::wstring& folder, const char* boxPicture = nullptr,
                      bool windowPictures = false) {
    Session session;
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &child)) {
      ADD_FAILURE() << "CreateProcessW: " << GetLastError();
      return session;
    }
    const auto finish = [&] {
      if (WaitForSingleObject(child.hProcess, 20000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the program did not end";
        TerminateProcess(child.hProcess, 98);
        WaitForSingleObject(child.hProcess, INFINITE);
      }
      GetExitCodeProcess(child.hProcess, &session.status);
      CloseHandle(child.hThread);
      CloseHandle(child.hProcess);
    };
    WaitForInputIdle(child.hProcess, 10000);
    const DWORD pid = child.dwProcessId;
    const HWND window = WaitForWindow(pid, TFrmImportacaoTarvo::kWindowClass, nullptr, kWait);
    if (!window) {
      ADD_FAILURE() << "no window";
      TerminateProcess(child.hProcess, 97);
      finish();
      return session;
    }
    const HWND label1 = GetDlgItem(window, TFrmImportacaoTarvo::kLabel1Id);
    const HWND edit = GetDlgItem(window, TFrmImportacaoTarvo::kEdit1Id);
    const HWND button = GetDlgItem(window, TFrmImportacaoTarvo::kButton1Id);
    EXPECT_EQ(Utf8Of(ControlText(window)), importwindow::kCaption);
    EXPECT_EQ(Utf8Of(ControlText(label1)), importwindow::kControls[0].text);
    EXPECT_EQ(Utf8Of(ControlText(edit)), importwindow::kControls[3].text) << "Edit1's default folder";
    EXPECT_EQ(Utf8Of(ControlText(button)), importwindow::kControls[4].text);
    if (windowPictures) Picture("windows-janela-vazia", window);

    TypeInto(edit, folder);
    EXPECT_EQ(ControlText(edit), folder);
    PostMessageW(button, BM_CLICK, 0, 0);  // posted: the run goes on inside the click

    // ISC_PASSWORD is not set: the run asks for the password first.
    if (const HWND password = WaitForWindow(pid, L"#32770", window, kWait)) {
      if (IsPasswordBox(password)) {
        EXPECT_EQ(ControlText(password), L"Importacaotarvo") << "the application title";
        session.passwordLabel = ControlText(GetDlgItem(password, kPasswordLabelId));
        TypeInto(GetDlgItem(password, kPasswordEditId), WideOf(Server().Password()));
        PostMessageW(GetDlgItem(password, IDOK), BM_CLICK, 0, 0);
        WaitForSingleObject(child.hProcess, 200);  // the box goes
      }
    }

    // Halfway through the products (a run that reaches them), once the gauge shows nearly half of
    // its bar or more, the program is held still for the picture: its one thread suspended, the
    // screen as it last painted it.
    bool shot = false;
    const HWND gauge = GetDlgItem(window, TFrmImportacaoTarvo::kGauge1Id);
    for (int waited = 0; windowPictures && waited < kWait; waited += 5) {
      if (ControlText(label1) == L"Importando Produtos...") {
        // The screen alone from here: the window answers a message only when it passes its loop.
        const ULONGLONG until = GetTickCount64() + 30000;
        while (!shot && GetTickCount64() < until && !WaitForWindow(pid, L"#32770", window, 1, IsMessageBox)) {
          if (FilledShare(gauge) < 0.45) continue;
          SuspendThread(child.hThread);
          Sleep(300);
          const double filled = FilledShare(gauge);
          if (filled < 0.95) Picture("windows-janela-importando", window);
          ResumeThread(child.hThread);
          EXPECT_LT(filled, 0.95) << "no picture of the gauge halfway through the products";
          shot = true;
        }
        break;
      }
      if (WaitForWindow(pid, L"#32770", window, 1, IsMessageBox)) break;
      Sleep(5);
    }
    if (windowPictures) {
      EXPECT_TRUE(shot) << "the run showed no products";
    }

    const HWND box = WaitForWindow(pid, L"#32770", window, kWait, IsMessageBox);
    if (!box) {
      ADD_FAILURE() << "no box after the run\n" << Describe(window);
      TerminateProcess(child.hProcess, 96);
      finish();
      return session;
    }
    EXPECT_EQ(ControlText(box), L"Importacaotarvo") << "the application title";
    EXPECT_FALSE(IsWindowEnabled(window)) << "the box is modal";
    for (const Child& c : ChildrenOf(box)) {
      const std::wstring shown = ControlText(c.handle);
      if (c.visible) session.boxText += shown + L"\n";
      if (shown == kShowDetailsText) SendMessageW(c.handle, BM_CLICK, 0, 0);
    }
    Sleep(200);
    for (const Child& c : ChildrenOf(box)) {
      const std::wstring shown = ControlText(c.handle);
      if (IsWindowVisible(c.handle) && shown.find(WideOf(importwindow::kReportLinePrefix)) != std::wstring::npos)
        session.details = shown;
    }
    if (boxPicture) Picture(boxPicture, window, box);
    SendMessageW(box, TDM_CLICK_BUTTON, IDOK, 0);
    // After a success the window closes itself; after a failure the operator closes it.
    if (WaitForSingleObject(child.hProcess, 3000) == WAIT_TIMEOUT) PostMessageW(window, WM_CLOSE, 0, 0);
    finish();
    return session;
  }

  // Runs the console program with `arguments`, its input from nowhere, its outputs into a file.
  Ended RunConsole(const fs::path& program, const std::vector<std::wstring>& arguments) {
    const fs::path outputFile = program.parent_path() / L"saída.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    for (const std::wstring& a : arguments) commandLine += L" \"" + a + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(output);
    CloseHandle(input);
    Ended ended;
    if (!started) {
      ADD_FAILURE() << "CreateProcessW: " << GetLastError();
      return ended;
    }
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    GetExitCodeProcess(process.hProcess, &ended.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::ifstream in(outputFile, std::ios::binary);
    ended.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return ended;
  }

  std::string Value(const std::string& database, const std::string& select) const {
    return Server().QueryValue(database, select).value_or("<null>");
  }

  fs::path root_;
  fs::path store_;
};

TEST_F(ImportAgainstServerTest, TheWindowImportsTheStoreAsTheOperatorWorksIt) {
  WriteTableSet(store_, Store(10000));
  const fs::path program = Install(L"Farmácia São José", TARVO_WINDOW_PROGRAM);
  const std::string database = Database(program);

  const Session session = DriveWindow(program, Shown(store_), nullptr, true);
  EXPECT_EQ(session.status, 0u) << "the window closes itself after a success";
  EXPECT_EQ(Utf8Of(session.passwordLabel), importwindow::kPasswordLabel);
  EXPECT_NE(session.boxText.find(L"Importação realizada com sucesso!!!\r\n2 produto(s) não importado(s)."),
            std::wstring::npos)
      << Utf8Of(session.boxText);
  EXPECT_EQ(session.details.rfind(L"Resumo da importação", 0), 0u) << Utf8Of(session.details);
  EXPECT_NE(session.details.find(L"Produtos: 10004 lido(s), 10002 gravado(s), 2 não importado(s)"), std::wstring::npos)
      << Utf8Of(session.details);
  // The seconds with the system's separator: the test's system is a Brazilian one.
  EXPECT_TRUE(
      std::regex_search(session.details, std::wregex(L"Clientes: 3 lido\\(s\\), 3 gravado\\(s\\), [0-9]+,[0-9] s")))
      << Utf8Of(session.details);

  EXPECT_EQ(Value(database, "SELECT COUNT(*) FROM PRODUTOS"), "10002");
  EXPECT_EQ(
      Server().Query(database, "SELECT CODIGO, NOME, CIDADERESIDENCIAL FROM CLIENTES ORDER BY CODIGO"),
      (QueryRows{
          {"1", "José da Conceição", "Três Corações"}, {"2", "Ana Lúcia", ""}, {"3", "Drogaria Irmãos Araújo", ""}}));
  EXPECT_EQ(Value(database, "SELECT PRODUTO FROM PRODUTOS WHERE CODIGO = '0002'"), "Água Oxigenada");
  EXPECT_EQ(Value(database, "SELECT NOME FROM CONVENIOS WHERE CODIGO = 5"), "Prefeitura de São Tomé");
  EXPECT_EQ(Value(database, "SELECT COUNT(*) FROM CLIENTES WHERE NOME = 'Antigo'"), "0") << "the old rows are gone";
  EXPECT_EQ(Value(database, "SELECT GEN_ID(GEN_CLIENTES_ID, 0) FROM RDB$DATABASE"), "3");
}

// A folder that does not exist: the error box, and the database as the run found it.
TEST_F(ImportAgainstServerTest, AFolderThatDoesNotExistIsAnErrorBoxWithNothingChanged) {
  const fs::path program = Install(L"Farmácia São José", TARVO_WINDOW_PROGRAM);
  const std::string database = Database(program);
  const std::string before = Server().Contents(database);

  const Session session =
      DriveWindow(program, L"C:\\Orbisoft\\Importações\\Loja que não existe\\DADOS", "windows-caixa-erro");
  EXPECT_EQ(session.status, 0u) << "closed by the operator";
  EXPECT_NE(session.boxText.find(
                L"OrigClientes: A pasta 'C:\\Orbisoft\\Importações\\Loja que não existe\\DADOS' não existe."),
            std::wstring::npos)
      << Utf8Of(session.boxText);
  EXPECT_EQ(Server().Contents(database), before);
}

// The same store imported by the window, by the console program and by the native build's
// console program on the host: every row, every column and every generator the same.
TEST_F(ImportAgainstServerTest, TheWindowTheConsoleAndTheLinuxConsoleWriteTheSameDatabase) {
  const std::string native = TARVO_NATIVE_CONSOLE;
  if (!fs::exists("Z:" + native))
    GTEST_SKIP() << "no native console program at " << native << " (scripts/test.sh builds it before this stage)";
  WriteTableSet(store_, Store(40));
  const fs::path window = Install(L"Janela", TARVO_WINDOW_PROGRAM);
  const fs::path console = Install(L"Console", TARVO_CONSOLE_PROGRAM);
  const std::string onTheHost = Utf8(FolderWithDatabase(L"Linux") / "VALDRIM.FDB");

  const Session session = DriveWindow(window, Shown(store_));
  ASSERT_EQ(session.status, 0u) << Utf8Of(session.boxText);

  SetVariable("ISC_PASSWORD", Server().Password().c_str());
  const Ended ended = RunConsole(console, {Shown(store_)});
  SetVariable("ISC_PASSWORD", nullptr);
  ASSERT_EQ(ended.status, 0u) << ended.output;

  const FirebirdServer::HostRun onLinux = Server().RunOnHost({native, "--banco", onTheHost, Utf8(store_)});
  ASSERT_EQ(onLinux.status, 0) << onLinux.output;
  EXPECT_NE(onLinux.output.find("Importação realizada com sucesso!!!"), std::string::npos) << onLinux.output;

  const std::string expected = Server().Contents(onTheHost);
  EXPECT_NE(expected.find("José da Conceição"), std::string::npos) << expected;
  EXPECT_EQ(Server().Contents(Database(window)), expected);
  EXPECT_EQ(Server().Contents(Database(console)), expected);
}

// The host's path of a path of this system, as Wine maps its drives.
std::string HostPathOf(const std::wstring& path) {
  using UnixFileName = char*(CDECL*)(LPCWSTR);
  // Through void*: a function of another type than FARPROC's, as Wine exports it.
  const auto convert = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return {};
  char* unix = convert(path.c_str());
  if (!unix) return {};
  std::string host = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return host;
}

// The guide's picture of the success box: the demo store (the one scripts/demo.sh imports) in a
// store's folder, imported by a technician of the store: the report's line names the
// technician's profile, not the account the tests run as.
TEST_F(ImportAgainstServerTest, TheGuidesSuccessPictureIsOfTheDemoStore) {
  const std::string storeMaker = TARVO_NATIVE_GERA_LOJA;
  if (storeMaker.empty() || !fs::exists("Z:" + storeMaker))
    GTEST_SKIP() << "no demo store maker at '" << storeMaker
                 << "' (the native build's gera_loja; the windows preset names it)";
  const std::wstring top = L"C:\\Tarvo";
  const std::wstring folder = top + L"\\DADOS";
  fs::remove_all(top);
  fs::create_directories(folder);
  const FirebirdServer::HostRun made = Server().RunOnHost({storeMaker, "--demo", HostPathOf(folder)});
  ASSERT_EQ(made.status, 0) << made.output;

  // The technician's application data folder, for this test alone.
  const wchar_t* shellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  wchar_t before[MAX_PATH] = {};
  DWORD size = sizeof before;
  const bool had = RegGetValueW(HKEY_CURRENT_USER, shellFolders, L"AppData", RRF_RT_ANY | RRF_NOEXPAND, nullptr, before,
                                &size) == ERROR_SUCCESS;
  const std::wstring technician = L"C:\\users\\tecnico\\AppData\\Roaming";
  fs::create_directories(technician);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, shellFolders, L"AppData", REG_EXPAND_SZ, technician.c_str(),
                            static_cast<DWORD>((technician.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const fs::path program = Install(L"Farmácia São José", TARVO_WINDOW_PROGRAM);
  // A store's database keeps its generators at its largest keys, as its system leaves them.
  Server().Isql(Database(program),
                "SET GENERATOR GEN_CLIENTES_ID TO 901; SET GENERATOR GEN_SECAO_ID TO 9; "
                "SET GENERATOR GEN_SUBSECAO_ID TO 9; SET GENERATOR GEN_FORNECEDORES_ID TO 9; "
                "SET GENERATOR GEN_CONVENIOS_ID TO 9; COMMIT;");
  const Session session = DriveWindow(program, folder, "windows-caixa-sucesso");
  if (had) {
    RegSetKeyValueW(HKEY_CURRENT_USER, shellFolders, L"AppData", REG_EXPAND_SZ, before,
                    static_cast<DWORD>((wcslen(before) + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, shellFolders, L"AppData");
  }
  fs::remove_all(top);

  EXPECT_EQ(session.status, 0u) << Utf8Of(session.boxText);
  EXPECT_NE(session.details.find(L"Clientes: 40 lido(s), 40 gravado(s)"), std::wstring::npos)
      << Utf8Of(session.details);
  EXPECT_EQ(session.details.find(L"abaixo da maior chave"), std::wstring::npos) << Utf8Of(session.details);
  EXPECT_NE(session.details.find(technician + L"\\ImportacaoTarvo\\relatorios\\"), std::wstring::npos)
      << Utf8Of(session.details);
}

}  // namespace
}  // namespace tarvo::test
