// The import window's program on Windows: "ImportacaoTarvo [PASTA]".
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "convert/Currency.h"
#include "import/ImportRun.h"
#include "import/RunSummary.h"
#include "presenter/ImportPresenter.h"
#include "presenter/WindowArguments.h"
#include "presenter/WindowHelp.h"
#include "win/UImportacaoTarvo.h"
#include "win/WinText.h"

#ifndef TARVO_VERSION
#define TARVO_VERSION "0"
#endif

using namespace tarvo;

namespace {

std::vector<std::string> Utf8Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8Of(wide[i]));
    LocalFree(wide);
  }
  return arguments;
}

// The folder of the program file, ending with the path separator.
std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = 0;
  while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) >= path.size())
    path.resize(path.size() * 2);
  path.resize(length);
  path.erase(path.find_last_of(L"\\/") + 1);
  return Utf8Of(path);
}

// Writes `text` where the program's standard output goes: a file or a pipe as UTF-8 bytes, the
// console of the command prompt that started it as UTF-16. A program of the window kind has
// no console of its own: it borrows its parent's, when there is one.
void WriteOut(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS))
    out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring wide = WideOf(text);
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

// An error nothing else caught: a box of its own, and the same text where the output goes.
void ShowUnexpectedError(const char* what) {
  const std::string text = UnexpectedErrorText(what);
  WriteOut("ImportacaoTarvo: " + text + "\n");
  MessageBoxW(nullptr, WideOf(text).c_str(), L"ImportacaoTarvo", MB_OK | MB_ICONERROR);
}

int WindowMain() {
  const std::vector<std::string> arguments = Utf8Arguments();
  // Answered without a window (the manual page is made from them).
  if (arguments.size() == 2 && (arguments[1] == "--help" || arguments[1] == "-h")) {
    WriteOut(kWindowHelp);
    return 0;
  }
  if (arguments.size() == 2 && arguments[1] == "--version") {
    WriteOut("ImportacaoTarvo " TARVO_VERSION "\n");
    return 0;
  }
  UseSystemDecimalSeparator();  // the regional settings' separator, as the console program
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  const WindowArguments given = ReadWindowArguments({arguments.begin() + 1, arguments.end()});
  if (!given.error.empty()) {
    WriteOut("ImportacaoTarvo: " + given.error + "\nUse ImportacaoTarvo --help para ver as opções.\n");
    return 2;
  }
  TFrmImportacaoTarvo FrmImportacaoTarvo(WindowSettings(given, ProgramFolder()));
  std::vector<std::string> folder{arguments.front()};
  if (!given.folder.empty()) folder.push_back(given.folder);
  FrmImportacaoTarvo.TakeArguments(folder);
  FrmImportacaoTarvo.Show();
  return FrmImportacaoTarvo.MessageLoop();
}

}  // namespace

int main() {
  try {
    return WindowMain();
  } catch (const std::exception& e) {
    ShowUnexpectedError(e.what());
  } catch (...) {
    ShowUnexpectedError(nullptr);
  }
  return kUnexpectedErrorStatus;
}
