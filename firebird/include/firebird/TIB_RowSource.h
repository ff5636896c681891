#pragma once
// What a sink is handed with each posted row: the rows of one row writer, seen through as
// little as a sink needs. The current row lives in the writer's buffers (one slot per column of
// its list); a block copies the values out of them and, to write a row of a block alone, back
// into them. The sink knows nothing else of the writer, and the writer nothing of the sink.
#include <cstddef>
#include <string>
#include <vector>

class TIB_Connection;
class TIB_Transaction;

namespace tarvo::firebird {
struct ColumnSlot;
}

class TIB_RowSource {
 public:
  virtual const std::string& Table() const = 0;
  // Every column of the writer's list, in its order: the slots' order too.
  virtual const std::vector<std::string>& ColumnNames() const = 0;
  // Whether the rules asked for the column by name (FieldByName): a column never asked for is
  // NULL in every row the writer posts.
  virtual bool ColumnAsked(std::size_t column) const = 0;
  // The writer's statements prepared, so that the slots know their columns' types.
  virtual void PrepareRows() = 0;
  // The current row's values, one slot per column.
  virtual std::vector<tarvo::firebird::ColumnSlot>& Slots() = 0;
  // Inserts the row in the slots alone: its insert and its count. A row that the database
  // refuses, or whose count is wrong, leaves nothing behind, and the error is thrown.
  virtual void InsertAlone() = 0;
  virtual TIB_Connection& Connection() const = 0;
  virtual TIB_Transaction& Transaction() const = 0;

 protected:
  ~TIB_RowSource() = default;
};
