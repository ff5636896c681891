#pragma once
// Loading a shared library by name at run time and finding its functions. The only
// platform-specific part of the target layer; the rest speaks through these three calls.
#include <string>

namespace tarvo::firebird {

// The handle of a loaded library, or nullptr when none of that name could be loaded.
void* OpenLibrary(const std::string& name);
void* LibrarySymbol(void* library, const char* name);
// The library names tried in order when the client library is first needed.
const char* const* DefaultClientLibraryNames();

}  // namespace tarvo::firebird
