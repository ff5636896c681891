/*
 * Reads a variable as UTF-8 in one of two builds. The Windows one asks for the size, fetches the
 * UTF-16 value in a loop until it fits, then converts it; the other copies what getenv returns.
 */
#include "convert/Environment.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace tarvo {

#ifdef _WIN32

std::optional<std::string> EnvironmentText(const char* name) {
  std::wstring wideName;
  for (const char* c = name; *c; ++c) wideName += static_cast<wchar_t>(static_cast<unsigned char>(*c));  // ASCII
  // A return of 0 can mean a missing variable or an empty value, so the last error is cleared
  // first and tells them apart, here and in the loop.
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value;
  for (;;) {  // the environment may change between the two calls
    value.assign(size, L'\0');
    const DWORD got = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    if (got == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // A successful call leaves the terminator out of its count, a too small buffer gets the size
    // with it: "abc" asks for 4 and then returns 3.
    if (got < size) {
      value.resize(got);
      break;
    }
    size = got;
  }
  const int length = static_cast<int>(value.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, value.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, value.data(), length, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

#else

// The environment of a Linux program is bytes, which the store's systems write as UTF-8.
std::optional<std::string> EnvironmentText(const char* name) {
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

#endif

}  // namespace tarvo
