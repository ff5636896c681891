#pragma once
// Loading a shared library by name at run time and finding its functions. The only
// platform-specific part of the target layer; the rest speaks through these calls.
#include <string>

namespace tarvo::firebird {

// The handle of a loaded library, or nullptr when none of that name could be loaded. On
// Windows the current folder is never searched.
void* OpenLibrary(const std::string& name);
void* LibrarySymbol(void* library, const char* name);
// The library names tried in order when the client library is first needed. On Windows, full
// paths: fbclient.dll in the program's folder, in the folder of the Firebird installation the
// registry names, in the system folder; then gds32.dll in the same folders.
const char* const* DefaultClientLibraryNames();
// For the details of a connection that found no client library: where it was looked for (and
// why a file that is there did not load) and what to install, in the operator's language.
std::string ClientLibrarySearchReport();
// The one line that says the Firebird 3 client (64-bit) was not found here and what to install.
std::string ClientLibraryMissingAdvice();

}  // namespace tarvo::firebird
