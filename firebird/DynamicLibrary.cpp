/*
 * Finds and loads the Firebird client library at run time, with one implementation for Windows and
 * one built on dlopen. On Windows, the folders from Places combined with the two file names give
 * the full paths to try. OpenLibrary records how each load ended under the name it was given, and
 * ClientLibrarySearchReport rebuilds the same paths to look those results up, so it can explain a
 * failure only after the attempts were made. Elsewhere the system's loader does the searching and
 * the texts are fixed.
 */
#include "DynamicLibrary.h"

#ifdef _WIN32
#include <windows.h>

#include <map>
#include <mutex>
#include <optional>
#include <vector>
#else
#include <dlfcn.h>
#endif

namespace tarvo::firebird {

#ifdef _WIN32
namespace {

// The first call only counts the characters and the second fills the buffer. The length is passed
// explicitly, so no terminating NUL is counted; empty text gives an empty result.
std::wstring Wide(const std::string& utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

// An empty folder stays empty, because callers read that as "no such place"; a lone separator
// would turn it into the root of the current drive.
std::wstring WithSeparator(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A path that does not fit is cut and the buffer's full size is returned, so only a smaller
    // count proves the path whole; otherwise the buffer doubles and the call is repeated.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  // Keeps the last separator: in C:\App\x.exe it is at index 6, so the first 7 characters,
  // C:\App\, are returned.
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

constexpr const wchar_t* kInstancesKey = L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances";

// The folder of the Firebird installation that the registry names (its 64-bit view, where a
// 64-bit installation writes), or nothing.
std::optional<std::wstring> RegisteredFolder() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstancesKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring value(MAX_PATH, L'\0');
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  LSTATUS status =
      ::RegQueryValueExW(key, L"DefaultInstance", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
  // The failed call left the needed size in bytes. The extra character covers an odd byte count
  // and leaves room to spare: 600 bytes give 301 characters.
  if (status == ERROR_MORE_DATA) {
    value.resize(bytes / sizeof(wchar_t) + 1);
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    status = ::RegQueryValueExW(key, L"DefaultInstance", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
  }
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  // The registry stores a string with or without its terminating NUL, so the size is cut to what
  // was read and trailing NULs are dropped.
  value.resize(bytes / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  if (type == REG_EXPAND_SZ) {
    std::wstring expanded(32768, L'\0');
    const DWORD n = ::ExpandEnvironmentStringsW(value.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
    // The count includes the terminating NUL, hence the minus one. If the expansion fails or does
    // not fit, the value stays unexpanded.
    if (n > 0 && n <= expanded.size()) value = expanded.substr(0, n - 1);
  }
  if (value.empty()) return std::nullopt;
  return WithSeparator(value);
}

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  // Zero means failure, and a count of MAX_PATH or more is the size that would have been needed;
  // both give an empty folder.
  return n > 0 && n < MAX_PATH ? WithSeparator(std::wstring(folder, n)) : std::wstring();
}

// A place where the client is looked for, in the words of the search report.
struct Place {
  std::string what;     // "a pasta do programa"
  std::wstring folder;  // empty: nothing to look in (no installation registered)
};

// The order here is both the order of the attempts and the order in the report.
std::vector<Place> Places() {
  std::vector<Place> places;
  places.push_back({"a pasta do programa", ProgramFolder()});
  places.push_back(
      {"a pasta da instalação do Firebird indicada no registro (HKLM\\SOFTWARE\\Firebird Project\\"
       "Firebird Server\\Instances, valor DefaultInstance)",
       RegisteredFolder().value_or(std::wstring())});
  places.push_back({"a pasta do sistema", SystemFolder()});
  return places;
}

constexpr const wchar_t* kLibraryFiles[] = {L"fbclient.dll", L"gds32.dll"};

// Held while the load results are written or read, since loads and reports may come from different
// threads.
std::mutex searchLock;
// What each load of a library by name ended with: 0, or the system's error code.
std::map<std::string, DWORD>& LoadResults() {
  static std::map<std::string, DWORD> results;
  return results;
}

}  // namespace

void* OpenLibrary(const std::string& name) {
  const std::wstring path = Wide(name);
  // A full path: the folder of the library is searched for the libraries it needs, as well as
  // the program's and the system's folders; the current folder never.
  const bool full = path.size() > 2 && (path[1] == L':' || (path[0] == L'\\' && path[1] == L'\\'));
  const DWORD flags =
      full ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS : LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
  HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, flags);
  // The error code is read straight after the load, before another system call can replace it.
  const DWORD error = library ? 0 : ::GetLastError();
  std::lock_guard<std::mutex> guard(searchLock);
  // A later load of the same name replaces the earlier result.
  LoadResults()[name] = error;
  return reinterpret_cast<void*>(library);
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

const char* const* DefaultClientLibraryNames() {
  static std::vector<std::string> names;
  static std::vector<const char*> pointers;
  static std::once_flag made;
  std::call_once(made, [] {
    const std::vector<Place> places = Places();
    // The file name is the outer loop, so fbclient.dll is tried in each folder before gds32.dll is
    // tried in the first.
    for (const wchar_t* file : kLibraryFiles)
      for (const Place& place : places)
        if (!place.folder.empty()) names.push_back(Utf8(place.folder + file));
    // Pointers are taken only once the list of names is complete: a growing vector moves its
    // strings, which would leave earlier pointers dangling. Both vectors are static, so the
    // returned array stays valid between calls.
    for (const std::string& name : names) pointers.push_back(name.c_str());
    pointers.push_back(nullptr);
  });
  return pointers.data();
}

std::string ClientLibrarySearchReport() {
  std::string report = "O programa não encontrou o cliente do Firebird (fbclient.dll). Procurou, nesta ordem:\n";
  const std::vector<Place> places = Places();
  std::lock_guard<std::mutex> guard(searchLock);
  for (const wchar_t* file : kLibraryFiles) {
    for (const Place& place : places) {
      report += "- " + place.what + ": ";
      if (place.folder.empty()) {
        report += "nenhuma instalação indicada\n";
        continue;
      }
      // Built exactly as in DefaultClientLibraryNames, because this text is the key under which
      // OpenLibrary stored the result.
      const std::string path = Utf8(place.folder + file);
      report += path;
      const auto result = LoadResults().find(path);
      const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
      // Existence is checked before the load result: a file that is absent can also fail with
      // ERROR_MOD_NOT_FOUND, which below is reported as a missing dependency.
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        report += " (não existe)\n";
      } else if (result == LoadResults().end()) {
        report += " (existe)\n";
      } else if (result->second == 0) {
        // It loaded, and a function of the client was missing from it.
        report += " (existe, mas não é o cliente do Firebird 3: faltam funções)\n";
      } else if (result->second == ERROR_BAD_EXE_FORMAT) {
        report += " (existe, mas não é de 64 bits)\n";
      } else if (result->second == ERROR_MOD_NOT_FOUND) {
        report += " (existe, mas falta uma DLL de que ele precisa)\n";
      } else {
        report += " (existe, mas não pôde ser carregado: erro " + std::to_string(result->second) + ")\n";
      }
    }
  }
  report +=
      "Instale o cliente do Firebird 3 de 64 bits: o instalador do Firebird 3 para Windows de 64 bits (x64), com o "
      "servidor ou só com o cliente, ou copie o fbclient.dll do Firebird 3 de 64 bits para a pasta do programa.";
  return report;
}

std::string ClientLibraryMissingAdvice() {
  return "O cliente do Firebird 3 de 64 bits (fbclient.dll) não foi encontrado neste computador: instale o Firebird 3 "
         "para Windows de 64 bits (x64), com o servidor ou só com o cliente, ou copie o fbclient.dll dele para a pasta "
         "do programa.";
}
#else
// RTLD_NOW resolves the library's undefined symbols at once, so an unusable one fails here and not
// at a later call; RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded afterwards.
void* OpenLibrary(const std::string& name) { return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* LibrarySymbol(void* library, const char* name) { return ::dlsym(library, name); }
const char* const* DefaultClientLibraryNames() {
  // Names without a folder leave the search to the system's loader; the null pointer ends the list
  // for the caller's loop.
  static const char* const names[] = {"libfbclient.so.2", "libfbclient.so", nullptr};
  return names;
}
std::string ClientLibrarySearchReport() {
  return "O programa não encontrou o cliente do Firebird (libfbclient.so.2, libfbclient.so) nas pastas de "
         "bibliotecas do sistema.\nInstale o cliente do Firebird 3 (no Debian, o pacote libfbclient2).";
}

std::string ClientLibraryMissingAdvice() {
  return "O cliente do Firebird 3 de 64 bits (libfbclient.so.2) não foi encontrado neste computador: instale o "
         "cliente do Firebird 3 (no Debian, o pacote libfbclient2).";
}
#endif

}  // namespace tarvo::firebird
