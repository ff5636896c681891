#include "TargetContents.h"

#include "firebird/IntegerRows.h"
#include "import/ValdrimSchema.h"

namespace tarvo {

const GeneratorOfTable kGeradores[5] = {
    {"CLIENTES", "GEN_CLIENTES_ID", "CODIGO"},   {"SECAO", "GEN_SECAO_ID", "CODIGO"},
    {"SUBSECAO", "GEN_SUBSECAO_ID", "CODIGO"},   {"FORNECEDORES", "GEN_FORNECEDORES_ID", "CODIGO"},
    {"CONVENIOS", "GEN_CONVENIOS_ID", "CODIGO"},
};

namespace {

struct TableRead {
  const char* table;
  const std::vector<std::string>* columns;
  const char* key;  // what binds a row's values to the row
};

const std::vector<std::string> kColunasDesconto = {"CONVENIO", "SUBSECAO", "DESCONTOVISTA", "DESCONTOPRAZO"};

const TableRead kTables[] = {
    {"CLIENTES", &valdrim::kColunasClientes, "CODIGO"},
    {"PRODUTOS", &valdrim::kColunasProdutos, "CODIGO"},
    {"SECAO", &valdrim::kColunasSecao, "CODIGO"},
    {"SUBSECAO", &valdrim::kColunasSubSecao, "CODIGO"},
    {"FORNECEDORES", &valdrim::kColunasFornecedores, "CODIGO"},
    {"CONVENIOS", &valdrim::kColunasConvenios, "CODIGO"},
    {kTabelaDescontos, &kColunasDesconto, "CONVENIO || '/' || SUBSECAO"},
};

// A prime below 2^31: each term stays below it, a product of two fits 62 bits, and the sum of a
// row's terms and of the rows' sums fit 64 bits for any table a store has.
const char* const kPrime = "2147483647";

// A table's read: its rows, the sum over them of each key's hash and, for EveryValue, the sum
// over them of each row's value, which is made of each written column's hash, weighed by the
// hash of the row's key and the column's place, so that a value moved to another row or another
// column changes the digest. A NULL counts apart from an empty text.
std::string ContentsSelect(const TableRead& t, ContentsRead read) {
  const std::string p = kPrime;
  if (read == ContentsRead::Rows) return std::string("SELECT COUNT(*), 0, 0 FROM ") + t.table;
  const std::string keys = "COALESCE(SUM(MOD(HASH(" + std::string(t.key) + "), " + p + ")), 0)";
  if (read == ContentsRead::Keys) return "SELECT COUNT(*), " + keys + ", 0 FROM " + t.table;
  const std::string key = "(MOD(HASH(" + std::string(t.key) + "), " + p + ") + ";
  std::string row;
  for (std::size_t i = 0; i < t.columns->size(); ++i) {
    const std::string& c = (*t.columns)[i];
    if (!row.empty()) row += " + ";
    row += "MOD(COALESCE(MOD(HASH(" + c + "), " + p + "), 7919) * MOD(" + key + std::to_string(i + 1) + "), " + p +
           "), " + p + ")";
  }
  // 1 + the sum: a digest that was read is never 0.
  return "SELECT COUNT(*), " + keys + ", 1 + COALESCE(SUM(MOD(" + row + ", " + p + ")), 0) FROM " + t.table;
}

}  // namespace

TargetContents ReadTargetContents(TIB_Connection& connection, TIB_Transaction& transaction, ContentsRead read) {
  TargetContents contents;
  for (const TableRead& t : kTables) {
    const auto rows = IntegerRows(connection, transaction, ContentsSelect(t, read));
    contents.tables.push_back({t.table, rows.at(0).at(0), rows.at(0).at(1), rows.at(0).at(2)});
  }
  if (read == ContentsRead::Rows) return contents;
  for (const GeneratorOfTable& g : kGeradores) {
    const auto rows = IntegerRows(connection, transaction,
                                  std::string("SELECT GEN_ID(") + g.generator + ", 0), (SELECT MAX(" + g.campo +
                                      ") FROM " + g.tabela + ") FROM RDB$DATABASE");
    contents.generators.push_back({g.generator, g.tabela, rows.at(0).at(0), rows.at(0).at(1)});
  }
  return contents;
}

std::vector<std::int64_t> RowsWrittenBy(TIB_Connection& connection, TIB_Transaction& transaction,
                                        std::int64_t transactionNumber) {
  std::vector<std::int64_t> counts;
  for (const TableRead& t : kTables)
    counts.push_back(IntegerRows(connection, transaction,
                                 std::string("SELECT COUNT(*) FROM ") + t.table +
                                     " WHERE RDB$RECORD_VERSION = " + std::to_string(transactionNumber))
                         .at(0)
                         .at(0));
  return counts;
}

std::vector<std::pair<std::string, std::int64_t>> GeneratorCorrections(const TargetContents& found,
                                                                       const TargetContents& wanted,
                                                                       bool neverBelowKeys) {
  std::vector<std::pair<std::string, std::int64_t>> corrections;
  for (const GeneratorState& g : found.generators) {
    std::int64_t value = g.value;
    for (const GeneratorState& w : wanted.generators)
      if (w.generator == g.generator) value = w.value;
    if (neverBelowKeys && value < g.largestKey) value = g.largestKey;
    if (value != g.value) corrections.emplace_back(g.generator, value);
  }
  return corrections;
}

DiscountRows ReadDiscountRows(TIB_Connection& connection, TIB_Transaction& transaction) {
  DiscountRows rows;
  for (const auto& row : IntegerRows(connection, transaction,
                                     std::string("SELECT CONVENIO, SUBSECAO, CAST(DESCONTOVISTA * 10000 AS BIGINT), "
                                                 "CAST(DESCONTOPRAZO * 10000 AS BIGINT), COUNT(*) FROM ") +
                                         kTabelaDescontos + " GROUP BY 1, 2, 3, 4"))
    rows[{row[0], row[1], row[2], row[3]}] = row[4];
  return rows;
}

DiscountRows Without(const DiscountRows& all, const DiscountRows& some) {
  DiscountRows rest;
  for (const auto& [row, count] : all) {
    const auto there = some.find(row);
    const std::int64_t left = count - (there == some.end() ? 0 : there->second);
    if (left > 0) rest[row] = left;
  }
  return rest;
}

bool Contains(const DiscountRows& all, const DiscountRows& some) {
  for (const auto& [row, count] : some) {
    const auto there = all.find(row);
    if (there == all.end() || there->second < count) return false;
  }
  return true;
}

void SetGenerators(TIB_Connection& connection, const std::vector<std::pair<std::string, std::int64_t>>& values) {
  if (values.empty()) return;
  TIB_Transaction transaction(connection);
  transaction.SetAutoCommit(false);
  TIB_Query q(connection, transaction);
  for (const auto& [generator, value] : values) {
    q.SQLClear();
    q.SQLAdd("SET GENERATOR " + generator + " TO " + std::to_string(value));
    q.ExecSQL();
  }
  transaction.Commit();
}

}  // namespace tarvo
