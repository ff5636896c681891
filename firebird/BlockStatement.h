#pragma once
// A prepared block of rows of one table and its parameters: the part of a block writer that
// talks to the server.
#include <cstddef>
#include <vector>

#include "BlockText.h"
#include "IB_Internal.h"

namespace tarvo::firebird {

class BlockStatement {
 public:
  // Prepares the block of up to `rows` rows of `shape`; each parameter carries its value as the
  // plain insert's parameter of its column does (`slots`, one per column, described and bound
  // by the row writer).
  void Prepare(isc_db_handle* db, isc_tr_handle* tr, const BlockShape& shape, int rows,
               const std::vector<ColumnSlot>& slots);
  bool Prepared() const { return statement_.Prepared(); }
  int Rows() const { return rows_; }

  // The parameter of the `k`-th column that travels, of row `row`.
  XSQLVAR& Var(int row, std::size_t k);
  // Copies a value of the slot's type, as `from` holds it, into `to`.
  static void CopyValue(const ColumnSlot& slot, const XSQLVAR& from, XSQLVAR& to);
  static void CopyValue(const ColumnSlot& slot, const char* data, short indicator, XSQLVAR& to);

  // Runs the block for its first `n` rows. For a block whose refused rows go on, `refused` gets
  // one flag per row (nonzero: the database refused the row inside the block, which undid it);
  // a block that cannot tell its rows apart leaves the transaction untrustworthy
  // (TransactionError).
  void Execute(isc_tr_handle* tr, int n, bool refusedRowsGoOn, std::vector<char>& refused);

  void Free() noexcept;
  void Forget() noexcept;

 private:
  FbStatement statement_;
  int rows_ = 0;
  std::size_t sent_ = 0;  // the columns that travel, per row
};

}  // namespace tarvo::firebird
