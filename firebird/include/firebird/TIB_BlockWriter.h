#pragma once
// A sink that sends the rows of one row writer to the server in blocks: the rows a stage posts
// are gathered and sent together as one EXECUTE BLOCK, prepared once. Over a slow link a row
// alone costs two round trips (its insert and its count); a block of hundreds of rows costs one.
#include <memory>
#include <string>

#include "firebird/TIB_RowSink.h"

namespace tarvo::firebird {
struct BlockWriterState;
}

class TIB_BlockWriter final : public TIB_RowSink {
 public:
  // `rowsPerBlock` is capped to what one statement can hold for the table (32 767 parameters,
  // one per column of each row). With `refusedRowsGoOn`, a row the database refuses is caught
  // inside the block, the other rows are written, and the refused row is written once more
  // alone, for the database's own account of it; without it, a refusal fails the whole block,
  // nothing of it stays, and its rows are written again one at a time, so that every row before
  // the refused one is written and the refusal is thrown as the row alone meets it. Any other
  // fault fails the whole block and is thrown either way.
  TIB_BlockWriter(TIB_RowWriter& rows, int rowsPerBlock, bool refusedRowsGoOn);
  ~TIB_BlockWriter() override;

  // The rows a block of this table holds (known once prepared; 1: every row goes alone).
  int RowsPerBlock() const;
  const std::string& Table() const;  // the row writer's

  // A block holds no more rows than its stage has records: a larger one costs a larger prepare
  // for nothing, and a stage of one record writes it alone. Given before Prepare.
  void Expect(std::int64_t records) override;
  // Prepares the row writer and the block of a full size, without running anything. The block
  // carries the columns that the rules asked for by name (FieldByName) before it is prepared,
  // every other column being NULL in every row; a row that holds a value in another column is
  // written alone, after the rows held before it.
  void Prepare() override;

  int Pending() const;  // rows held, not yet sent
  // Sends the rows held as one block (committed at once when the transaction auto-commits;
  // otherwise they wait for the transaction's commit), and settles each row's record.
  void Flush() override;
  void Reset() noexcept override;

  // Keeps the row as the block's next one; a full block is sent.
  void Take(TIB_RowSource& rows, const std::string& key, const std::vector<TIB_CutText>& cuts) override;

 private:
  std::unique_ptr<tarvo::firebird::BlockWriterState> state_;
};
