// The window's program, ImportacaoTarvo.exe, driven from another process as a test or an
// operator's script drives it: its window found by its class, its controls by their IDs, all
// through the controls' standard messages.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "WinTestSupport.h"
#include "win/Boxes.h"
#include "win/UImportacaoTarvo.h"
#include "win/WinText.h"

using namespace tarvo;

namespace {

using namespace wintest;

// Answers an empty string when the folder can't be had, since the path pointer then stays null.
std::wstring RoamingAppData() {
  wchar_t* path = nullptr;
  SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path);
  std::wstring folder = path ? path : L"";
  // The caller frees the buffer whether or not the call succeeded; CoTaskMemFree takes null.
  CoTaskMemFree(path);
  return folder;
}

// One run from start to exit: a failed connection must show its box, leave a report on disk, give
// the window back and still end with status 0.
TEST(DriveTheProgram, FolderButtonBoxWithDetailsAndCloseThroughStandardMessages) {
  const std::wstring program = WideOf(TARVO_WINDOW_PROGRAM);
  // Both paths are quoted because the folder holds a space; the string isn't const because
  // CreateProcessW may write into its command line buffer.
  std::wstring commandLine = L"\"" + program + L"\" \"D:\\Importações\\loja três\\DADOS\"";
  SetEnvironmentVariableW(L"ISC_PASSWORD", L"segredo");  // no password box: the connect fails first
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &child))
      << GetLastError();
  // The child got its own copy of the environment when it was created, so clearing the variable
  // here changes only this process.
  SetEnvironmentVariableW(L"ISC_PASSWORD", nullptr);
  WaitForInputIdle(child.hProcess, 10000);

  const HWND window = WaitForWindow(child.dwProcessId, TFrmImportacaoTarvo::kWindowClass, nullptr, 20000);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ControlText(window), L"Importação do Sistema TARVO");
  const HWND edit = GetDlgItem(window, TFrmImportacaoTarvo::kEdit1Id);
  const HWND button = GetDlgItem(window, TFrmImportacaoTarvo::kButton1Id);
  EXPECT_EQ(ControlText(edit), L"D:\\Importações\\loja três\\DADOS") << "the folder of the command line";
  EXPECT_EQ(ControlText(GetDlgItem(window, TFrmImportacaoTarvo::kLabel1Id)), L"Importação de Dados");
  EXPECT_EQ(ControlText(button), L"Importar Dados");

  const std::wstring folder = L"C:\\Importações\\DADOS";
  // The system carries WM_SETTEXT's string across processes, so a pointer of this process works
  // here.
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
  EXPECT_EQ(ControlText(edit), folder);
  PostMessageW(button, BM_CLICK, 0, 0);  // posted: the run goes on inside the click

  const HWND box = WaitForWindow(child.dwProcessId, L"#32770", window, 20000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(ControlText(box), L"Importacaotarvo") << "the application title";
  EXPECT_FALSE(IsWindowEnabled(window)) << "the box is modal";
  std::wstring text, details;
  for (const Child& c : ChildrenOf(box)) {
    const std::wstring shown = ControlText(c.handle);
    // rfind from position 0 tests for a prefix.
    if (shown.rfind(L"Falha ao conectar no banco de dados!!!\r\n", 0) == 0) text = shown;
    if (shown == kShowDetailsText) SendMessageW(c.handle, BM_CLICK, 0, 0);
  }
  Sleep(100);
  // The children are walked again because the opened details change what is visible.
  for (const Child& c : ChildrenOf(box)) {
    const std::wstring shown = ControlText(c.handle);
    // The report's line is the last of the details (the places the client was looked for come first).
    const std::size_t line = shown.find(L"Relatório desta execução: ");
    if (IsWindowVisible(c.handle) && line != std::wstring::npos) details = shown.substr(line);
  }
  EXPECT_NE(text.find(L"\r\nO cliente do Firebird 3 de 64 bits (fbclient.dll) não foi encontrado"), std::wstring::npos)
      << Utf8Of(text);
  const std::wstring reports = RoamingAppData() + L"\\ImportacaoTarvo\\relatorios\\importacao-";
  // The label "Relatório desta execução: " has 26 characters, so the path starts at 26. It is an
  // ASSERT because substr(26) throws on a shorter string, such as details left empty.
  ASSERT_EQ(details.find(reports), 26u) << Utf8Of(details) << "\n" << Describe(box);
  const std::wstring report = details.substr(26);
  EXPECT_NE(GetFileAttributesW(report.c_str()), INVALID_FILE_ATTRIBUTES) << Utf8Of(report);
  DeleteFileW(report.c_str());

  SendMessageW(box, TDM_CLICK_BUTTON, IDOK, 0);
  // Asks every 20 ms for at most 5 s, as the posted click's run may still be finishing after OK.
  for (int waited = 0; waited < 5000 && !IsWindowEnabled(button); waited += 20) Sleep(20);
  EXPECT_TRUE(IsWindowEnabled(button)) << "after a failed connection the button comes back";

  PostMessageW(window, WM_CLOSE, 0, 0);
  // The exit code is final only once the process has ended; before that it reads STILL_ACTIVE.
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 10000), WAIT_OBJECT_0) << "the program ends when its window closes";
  // Starts at 1 so that a failed GetExitCodeProcess can't pass for success.
  DWORD status = 1;
  GetExitCodeProcess(child.hProcess, &status);
  EXPECT_EQ(status, 0u);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
}

}  // namespace
