#pragma once
// Hooks into the loaded client library for the tests and the benchmarks. The program itself
// never calls them; they live apart so that no production header offers them.
#include <string>
#include <vector>

#include "FbClient.h"

namespace tarvo::firebird {

// Benchmarks and tests only: the table Client() answers, loading it first, so that a benchmark
// can put wrappers that measure the time spent in the library around its functions, and a test
// wrappers that lose an answer on the way back.
FbClient& ClientTableForMeasuring();

// Tests only: the library names to try instead of the platform's own (empty: the platform's).
// A library loaded before stays loaded; the override decides what Client() answers.
void SetClientLibraryNamesForTesting(std::vector<std::string> names);

}  // namespace tarvo::firebird
