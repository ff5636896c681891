#pragma once
// Rows of one row writer sent to the server as blocks: the rows a stage posts are gathered and
// sent together as one EXECUTE BLOCK, prepared once. Over a slow link a row alone costs two
// round trips (its insert and its count); a block of hundreds of rows costs one.
#include <memory>
#include <string>
#include <vector>

#include "firebird/IB_Components.h"

namespace tarvo::firebird {
struct BlockWriterState;
}

class TIB_BlockWriter {
 public:
  // `rowsPerBlock` is capped to what one statement can hold for the table (32 767 parameters,
  // one per column of each row). With `refusedRowsGoOn`, a row the database
  // refuses (the refusals DatabaseError::RowRefused names) is caught inside the block and the
  // other rows are written; without it, a refusal fails the whole block and nothing of it
  // stays. Any other fault fails the whole block either way.
  TIB_BlockWriter(TIB_RowWriter& rows, int rowsPerBlock, bool refusedRowsGoOn);
  ~TIB_BlockWriter();
  TIB_BlockWriter(const TIB_BlockWriter&) = delete;
  TIB_BlockWriter& operator=(const TIB_BlockWriter&) = delete;

  // The most rows a block of this table can hold (known once prepared or opened).
  int RowsPerBlock() const;
  // The row writer's table.
  const std::string& Table() const;

  // Prepares the row writer and the block of a full size, without running anything, so that
  // a target that refuses the block shows before anything is written.
  void Prepare();

  // While attached, the row writer's Post checks the row as it always does and then keeps it
  // here, as the block's next row, instead of inserting it.
  void Attach();
  void Detach() noexcept;

  int Pending() const;
  bool Full() const;

  // Sends the pending rows as one block (committed at once when the transaction auto-commits;
  // otherwise they wait for the transaction's commit). Returns one flag per
  // pending row: nonzero for a row the database refused inside the block. Throws when the whole
  // block failed; nothing of it is pending then. The rows stay here until Clear, so that some
  // can be written again alone.
  const std::vector<char>& Flush();

  // Writes pending row `row` alone, through the row writer's ordinary Post (its insert, its
  // checks, its commit, its errors), as the row-by-row import writes every row.
  void PostAlone(int row);

  void Clear();

 private:
  std::unique_ptr<tarvo::firebird::BlockWriterState> state_;
};
