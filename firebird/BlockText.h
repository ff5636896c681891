#pragma once
// The text of a block of rows of one table: a prepared EXECUTE BLOCK whose parameters are the
// rows' values, and whose one local procedure inserts a row. Built from the table's shape alone,
// without a server.
#include <cstddef>
#include <string>
#include <vector>

namespace tarvo::firebird {

// The most parameters a block is given (a row takes one per column): the client's descriptor
// counts its variables in 16 bits. The statement text has no cap of its own (it is prepared as
// a text that ends at its NUL, not with a length in 16 bits); Firebird 3 prepared every block
// up to this many parameters for our tables (bench_bloco_limites, bench/README.md).
inline constexpr std::size_t kMaxBlockParameters = 32767;

struct BlockShape {
  std::string table;
  std::vector<std::string> columns;
  // The type each column's parameters are declared with in the block's header, one per column
  // ("TYPE OF \"DOMAIN\"", "TYPE OF COLUMN T.C"; see ColumnParameterTypes).
  std::vector<std::string> parameterTypes;
  // A row the database refuses is caught inside the block (for the refusals
  // DatabaseError::RowRefusalNames names) and the block goes on; the block then answers one
  // row, RECUSADAS, with a '1' for each refused row and a '0' for each written one.
  bool refusedRowsGoOn = false;
  // Per column: whether its values travel. A column that does not is inserted as NULL in every
  // row, as the plain insert, which names every column, inserts a column left NULL: neither
  // the column's default nor anything else takes its place. Empty: every column travels.
  std::vector<bool> sent;
};

// The columns whose values travel.
std::size_t SentColumns(const BlockShape& shape);

// The block of up to `rows` rows: its first parameter, N, is how many of them it writes (the
// first N; the others' parameters are not read), so that one prepared block also sends the
// last, shorter one of a stage. Parameter P<r>_<c> is the c-th column that travels, of row r.
std::string BlockText(const BlockShape& shape, int rows);

// The most rows up to `requested` (at least 1) that a block holds when `columns` columns of
// each row travel (the count N takes one parameter more).
int RowsThatFit(int requested, std::size_t columns);

}  // namespace tarvo::firebird
