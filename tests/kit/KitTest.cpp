// The Windows kit as a technician meets it: the programs' "Detalhes" tab and icon, and the
// installer driven page by page into a store's folder with accents (a folder without
// VALDRIM.FDB first, which its own page warns about), then the uninstaller, page by page too.
#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "WinTestSupport.h"

namespace {

using namespace wintest;

std::wstring Wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

// A value of a file's version information, in the language its translation names.
struct VersionInfo {
  WORD language = 0;
  std::vector<char> data;
  std::wstring translation;

  explicit VersionInfo(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (!size) return;
    data.resize(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) {
      data.clear();
      return;
    }
    struct Translation {
      WORD language;
      WORD codePage;
    }* first = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&first), &length) ||
        length < sizeof *first)
      return;
    language = first->language;
    wchar_t block[16];
    std::swprintf(block, 16, L"%04x%04x", first->language, first->codePage);
    translation = block;
  }
  std::wstring Value(const wchar_t* key) const {
    if (data.empty()) return {};
    const std::wstring path = L"\\StringFileInfo\\" + translation + L"\\" + key;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(const_cast<char*>(data.data()), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
        !value)
      return {};
    return value;
  }
};

UINT IconCount(const std::wstring& file) { return ExtractIconExW(file.c_str(), -1, nullptr, nullptr, 0); }

// What the technician reads in Windows' "Detalhes" tab, and the icon beside the file's name.
void ExpectDetails(const std::wstring& file, const std::wstring& description, const std::wstring& original) {
  SCOPED_TRACE(Narrow(file));
  const VersionInfo info(file);
  ASSERT_FALSE(info.data.empty()) << "no version information";
  EXPECT_EQ(info.language, 0x0416) << "Portuguese (Brazil)";
  EXPECT_EQ(info.Value(L"ProductName"), L"ImportacaoTarvo");
  EXPECT_EQ(info.Value(L"ProductVersion"), Wide(TARVO_PROJECT_VERSION));
  EXPECT_EQ(info.Value(L"FileVersion"), Wide(TARVO_PROJECT_VERSION));
  EXPECT_EQ(info.Value(L"FileDescription"), description);
  if (!original.empty()) {
    EXPECT_EQ(info.Value(L"OriginalFilename"), original);
  }
  EXPECT_GE(IconCount(file), 1u) << "no icon";
}

TEST(Details, BothProgramsCarryTheProjectsVersionAPortugueseDescriptionAndTheIcon) {
  struct Case {
    const char* program;
    const wchar_t* description;
    const wchar_t* original;
  };
  const Case cases[] = {
      {TARVO_WINDOW_PROGRAM, L"Importação dos dados do TARVO para o VALDRIM (janela)", L"ImportacaoTarvo.exe"},
      {TARVO_CONSOLE_PROGRAM, L"Importação dos dados do TARVO para o VALDRIM (console)", L"importacao-tarvo.exe"},
  };
  for (const Case& c : cases) ExpectDetails(Wide(c.program), c.description, c.original);
}

// --- The installer, page by page -------------------------------------------------------------

// The ids NSIS gives its dialog's controls: the buttons of the outer dialog, the folder's box.
constexpr int kNextButton = 1;
constexpr int kFolderBox = 1019;

struct Started {
  PROCESS_INFORMATION process{};
  ~Started() {
    if (!process.hProcess) return;
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
};

bool Start(const std::wstring& commandLine, Started& started) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring line = commandLine;
  return CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started.process) != FALSE;
}

// Every text the dialog shows: its caption and each visible control's.
std::wstring Texts(HWND dialog) {
  std::wstring texts = ControlText(dialog) + L"\n";
  for (const Child& child : ChildrenOf(dialog)) {
    if (child.visible) texts += ControlText(child.handle) + L"\n";
  }
  return texts;
}

HWND VisibleControl(HWND dialog, int id) {
  for (const Child& child : ChildrenOf(dialog)) {
    if (child.id == id && child.visible) return child.handle;
  }
  return nullptr;
}

// Waits until the dialog shows `text` somewhere.
bool Shows(HWND dialog, const std::wstring& text, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (Texts(dialog).find(text) != std::wstring::npos) return true;
    Sleep(100);
  }
  return false;
}

HWND MainDialog(DWORD process) {
  return WaitForWindow(process, L"#32770", nullptr, 30000, [](HWND w) { return GetWindow(w, GW_OWNER) == nullptr; });
}

void Press(HWND dialog, int id) {
  const HWND button = VisibleControl(dialog, id);
  ASSERT_NE(button, nullptr) << Describe(dialog);
  ASSERT_TRUE(IsWindowEnabled(button)) << Describe(dialog);
  PostMessageW(button, BM_CLICK, 0, 0);  // posted: a box the click opens must not hold the test
}

// Whether `word` stands in `text` as a word of its own ("Cancel", not the "Cancel" of "Cancelar").
bool HasWord(const std::wstring& text, const std::wstring& word) {
  for (std::size_t at = text.find(word); at != std::wstring::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !iswalpha(text[at - 1]);
    const bool ends = at + word.size() == text.size() || !iswalpha(text[at + word.size()]);
    if (starts && ends) return true;
  }
  return false;
}

// English the installer must not show: CPack's and NSIS's own words, the licence's placeholder.
void ExpectPortuguese(HWND dialog) {
  const std::wstring texts = Texts(dialog);
  for (const wchar_t* english : {L"Install", L"Uninstall", L"License", L"CPack", L"Nullsoft", L"Next", L"Cancel",
                                 L"Browse", L"Back", L"registry", L"Agree", L"Eu Concordo", L"Setup"}) {
    EXPECT_FALSE(HasWord(texts, english)) << Narrow(english) << " in:\n" << Narrow(texts);
  }
}

std::wstring ReadText(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return Wide(text.str());
}

void WriteText(const std::wstring& path, const std::string& text) {
  std::ofstream out(path.c_str(), std::ios::binary);
  out << text;
}

// The names in a folder and in its folders, sorted.
std::vector<std::wstring> Listing(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    names.push_back(name);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      for (const std::wstring& inner : Listing(folder + L"\\" + name)) names.push_back(name + L"\\" + inner);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// A dialog's caption without the blank NSIS puts after it for the page's own subcaption.
std::wstring Caption(HWND dialog) {
  std::wstring caption = ControlText(dialog);
  while (!caption.empty() && caption.back() == L' ') caption.pop_back();
  return caption;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring CommonPrograms() {
  wchar_t* path = nullptr;
  SHGetKnownFolderPath(FOLDERID_CommonPrograms, 0, nullptr, &path);
  std::wstring folder = path ? path : L"";
  CoTaskMemFree(path);
  return folder;
}

std::wstring UninstallValue(const wchar_t* name) {
  wchar_t value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ImportacaoTarvo",
                   name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size) != ERROR_SUCCESS)
    return L"";
  return value;
}

void RemoveTree(const std::wstring& folder) {
  for (const std::wstring& name : Listing(folder)) {
    const std::wstring path = folder + L"\\" + name;
    if (!(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW(path.c_str());
  }
  std::vector<std::wstring> names = Listing(folder);
  for (auto name = names.rbegin(); name != names.rend(); ++name) RemoveDirectoryW((folder + L"\\" + *name).c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST(Installer, PageByPageIntoAStoresFolderAndOutAgain) {
  const std::wstring installer = Wide(TARVO_INSTALLER);
  ExpectDetails(installer, L"Instalador do ImportacaoTarvo (importação dos dados do TARVO para o VALDRIM)", L"");

  // The store: its database and a file of its own in a folder with accents; beside it a folder
  // without the database.
  const std::wstring top = L"C:\\Farmácia São José";
  const std::wstring store = top + L"\\Valdrim";
  const std::wstring empty = top + L"\\Outra Pasta";
  RemoveTree(top);
  ASSERT_TRUE(CreateDirectoryW(top.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(store.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(empty.c_str(), nullptr));
  WriteText(store + L"\\VALDRIM.FDB", "o banco da loja");
  WriteText(store + L"\\notas.txt", "da loja");
  const std::vector<std::wstring> before = Listing(store);

  Started setup;
  ASSERT_TRUE(Start(L"\"" + installer + L"\"", setup)) << GetLastError();
  const HWND dialog = MainDialog(setup.process.dwProcessId);
  ASSERT_NE(dialog, nullptr) << "the installer showed no window";
  EXPECT_EQ(Caption(dialog), L"Instalação do ImportacaoTarvo " + Wide(TARVO_PROJECT_VERSION));

  // The first page is the folder's: no licence page before it.
  ASSERT_TRUE(Shows(dialog, L"Pasta do VALDRIM.FDB")) << Describe(dialog);
  EXPECT_TRUE(Shows(dialog, L"Escolha a pasta onde está o banco VALDRIM.FDB da loja"));
  ExpectPortuguese(dialog);
  const HWND folderBox = VisibleControl(dialog, kFolderBox);
  ASSERT_NE(folderBox, nullptr) << Describe(dialog);
  EXPECT_EQ(ControlText(folderBox), L"C:\\Valdrim");

  // A folder without VALDRIM.FDB: told on leaving the page, before anything is copied;
  // "Não" stays on the page.
  SendMessageW(folderBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(empty.c_str()));
  Press(dialog, kNextButton);
  HWND warning = WaitForWindow(setup.process.dwProcessId, L"#32770", dialog, 20000);
  ASSERT_NE(warning, nullptr) << "no warning about the folder without VALDRIM.FDB";
  const std::wstring told = Texts(warning);
  EXPECT_NE(told.find(L"não tem o banco VALDRIM.FDB"), std::wstring::npos) << Narrow(told);
  EXPECT_NE(told.find(empty), std::wstring::npos) << Narrow(told);
  EXPECT_EQ(told.find(L"--banco"), std::wstring::npos) << "a shortcut cannot take --banco: " << Narrow(told);
  Press(warning, IDNO);
  for (int waited = 0; IsWindow(warning) && waited < 10000; waited += 100) Sleep(100);
  EXPECT_TRUE(Shows(dialog, L"Pasta do VALDRIM.FDB")) << "not back on the folder's page";
  EXPECT_TRUE(Listing(empty).empty()) << "files copied before the folder was confirmed";

  // The store's folder: no warning; the files are copied; the last page says where.
  SendMessageW(folderBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(store.c_str()));
  Press(dialog, kNextButton);
  ASSERT_TRUE(Shows(dialog, L"Clique em Concluir para fechar o instalador", 60000)) << Describe(dialog);
  EXPECT_EQ(WaitForWindow(setup.process.dwProcessId, L"#32770", dialog, 500), nullptr)
      << "a box over the store's folder";
  EXPECT_TRUE(Shows(dialog, L"foi instalado em " + store));
  ExpectPortuguese(dialog);
  Press(dialog, kNextButton);
  ASSERT_EQ(WaitForSingleObject(setup.process.hProcess, 20000), WAIT_OBJECT_0);

  for (const wchar_t* file : {L"ImportacaoTarvo.exe", L"importacao-tarvo.exe", L"LEIA-ME.txt", L"GUIA.html", L"GUIA.md",
                              L"Desinstalar.exe"}) {
    EXPECT_TRUE(Exists(store + L"\\" + file)) << Narrow(file);
  }
  EXPECT_EQ(ReadText(store + L"\\VALDRIM.FDB"), L"o banco da loja");
  EXPECT_TRUE(Listing(empty).empty());
  const std::wstring shortcut = CommonPrograms() + L"\\ImportacaoTarvo.lnk";
  EXPECT_TRUE(Exists(shortcut)) << Narrow(shortcut);
  EXPECT_EQ(UninstallValue(L"UninstallString"), L"\"" + store + L"\\Desinstalar.exe\"");
  EXPECT_EQ(UninstallValue(L"DisplayIcon"), store + L"\\ImportacaoTarvo.exe");
  EXPECT_EQ(UninstallValue(L"DisplayVersion"), Wide(TARVO_PROJECT_VERSION));

  // The uninstaller, page by page. "_?=" runs it where it is (by itself it runs a copy of
  // itself from the temporary folder, whose windows would be another process's); it then
  // cannot delete its own file, which the test does.
  Started removal;
  ASSERT_TRUE(Start(L"\"" + store + L"\\Desinstalar.exe\" _?=" + store, removal)) << GetLastError();
  const HWND un = MainDialog(removal.process.dwProcessId);
  ASSERT_NE(un, nullptr) << "the uninstaller showed no window";
  EXPECT_EQ(Caption(un), L"Desinstalação do ImportacaoTarvo " + Wide(TARVO_PROJECT_VERSION));
  ASSERT_TRUE(Shows(un, L"O banco VALDRIM.FDB e todos os outros arquivos da pasta ficam como estão")) << Describe(un);
  ExpectPortuguese(un);
  Press(un, kNextButton);
  ASSERT_TRUE(Shows(un, L"O banco VALDRIM.FDB e os outros arquivos da pasta ficaram", 60000)) << Describe(un);
  ExpectPortuguese(un);
  Press(un, kNextButton);
  ASSERT_EQ(WaitForSingleObject(removal.process.hProcess, 20000), WAIT_OBJECT_0);
  DeleteFileW((store + L"\\Desinstalar.exe").c_str());

  EXPECT_EQ(Listing(store), before) << "the uninstaller left the folder otherwise than it found it";
  EXPECT_EQ(ReadText(store + L"\\VALDRIM.FDB"), L"o banco da loja");
  EXPECT_FALSE(Exists(shortcut));
  EXPECT_EQ(UninstallValue(L"UninstallString"), L"");
  RemoveTree(top);
}

}  // namespace
