#pragma once
// What the database holds of the tables the import writes and of its generators, read in a few
// numbers: before the run changes anything, in the run's transaction just before its commit,
// and again after a commit whose answer was lost, to tell which of the two the database holds.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "firebird/IB_Components.h"
#include "import/RunSummary.h"

namespace tarvo {

// A generator the run sets, with its table and the table's key.
struct GeneratorOfTable {
  const char* tabela;
  const char* generator;
  const char* campo;
};
// The five, in the order the run sets them.
extern const GeneratorOfTable kGeradores[5];

// How much of the tables a read looks at: its cost grows with each.
enum class ContentsRead {
  Rows,        // each table's rows
  Keys,        // and a digest of their keys, and the generators
  EveryValue,  // and a digest of every value the import writes
};

// The seven tables (and the five generators, but for Rows), read in `transaction`.
TargetContents ReadTargetContents(TIB_Connection& connection, TIB_Transaction& transaction, ContentsRead read);

// How many rows of each of the seven tables (in the order ReadTargetContents lists them) the
// transaction numbered `transactionNumber` wrote and committed: a row's version names the
// transaction that made it.
std::vector<std::int64_t> RowsWrittenBy(TIB_Connection& connection, TIB_Transaction& transaction,
                                        std::int64_t transactionNumber);

// The generators of `found`, each as it must be: `wanted`'s value for it (when `wanted` names
// it), and with `neverBelowKeys` never below the largest key of its table. Only those that differ
// from what `found` holds.
std::vector<std::pair<std::string, std::int64_t>> GeneratorCorrections(const TargetContents& found,
                                                                       const TargetContents& wanted,
                                                                       bool neverBelowKeys);

// The table of the discount rows, which the run never empties.
inline constexpr const char* kTabelaDescontos = "descontoconveniosubsecao";

// The discount rows, each (CONVENIO, SUBSECAO, DESCONTOVISTA and DESCONTOPRAZO in
// ten-thousandths) with how many times it stands in the table.
using DiscountRows = std::map<std::vector<std::int64_t>, std::int64_t>;
DiscountRows ReadDiscountRows(TIB_Connection& connection, TIB_Transaction& transaction);
// The rows of `all` that `some` does not hold (as many times as they stand more often).
DiscountRows Without(const DiscountRows& all, const DiscountRows& some);
// Whether `all` holds every row of `some`, as many times.
bool Contains(const DiscountRows& all, const DiscountRows& some);

// Sets each generator named to its value, and commits.
void SetGenerators(TIB_Connection& connection, const std::vector<std::pair<std::string, std::int64_t>>& values);

}  // namespace tarvo
