#pragma once
// The rows of a select whose columns are all whole numbers (counts, sums, keys, a generator's
// value), read in full: for what the program reads back of the database to judge what it holds.
#include <cstdint>
#include <string>
#include <vector>

#include "firebird/IB_Components.h"

namespace tarvo {

// Runs `select` in `transaction` and returns each row's columns as 64-bit integers (NULL reads
// as 0; a scaled number as its whole part). A column of any other type is a TargetError.
std::vector<std::vector<std::int64_t>> IntegerRows(TIB_Connection& connection, TIB_Transaction& transaction,
                                                   const std::string& select);

}  // namespace tarvo
