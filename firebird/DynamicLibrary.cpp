#include "DynamicLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tarvo::firebird {

#ifdef _WIN32
void* OpenLibrary(const std::string& name) { return reinterpret_cast<void*>(::LoadLibraryA(name.c_str())); }
void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}
const char* const* DefaultClientLibraryNames() {
  static const char* const names[] = {"fbclient.dll", nullptr};
  return names;
}
#else
void* OpenLibrary(const std::string& name) { return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* LibrarySymbol(void* library, const char* name) { return ::dlsym(library, name); }
const char* const* DefaultClientLibraryNames() {
  static const char* const names[] = {"libfbclient.so.2", "libfbclient.so", nullptr};
  return names;
}
#endif

}  // namespace tarvo::firebird
