/*
 * Writes many rows with one prepared statement whose parameters are a row count followed by the
 * rows' values, row after row. Prepare lays out these parameters and their buffers, and must
 * succeed first. Callers then fill the places that Var gives through CopyValue, and Execute sets
 * the count and runs the block, reporting refused rows one by one when asked to.
 */
#include "BlockStatement.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace tarvo::firebird {

namespace {

// The bytes of a value of the slot's type held at `data`: a varying text's length and its
// characters, or the whole buffer.
std::size_t ValueSize(const ColumnSlot& slot, const char* data) {
  // A varying text starts with its two-byte length, so "ABC" takes 2 + 3 = 5 bytes; the rest of
  // its buffer is not copied.
  if (slot.type == SQL_VARYING) {
    short n = 0;
    std::memcpy(&n, data, sizeof n);
    return sizeof n + static_cast<std::size_t>(n);
  }
  return static_cast<std::size_t>(slot.length);
}

}  // namespace

void BlockStatement::Prepare(isc_db_handle* db, isc_tr_handle* tr, const BlockShape& shape, int rows,
                             const std::vector<ColumnSlot>& slots) {
  // Stays 0 until the whole layout has succeeded, so a failed Prepare leaves no usable rows.
  rows_ = 0;
  sent_ = SentColumns(shape);
  statement_.Prepare(db, tr, BlockText(shape, rows));
  try {
    SqlDescriptor& in = statement_.In();
    // With 3 sent columns and 50 rows, 1 + 3 * 50 = 151 parameters are expected. The slots cover
    // unsent columns too.
    if (in.Count() != static_cast<int>(1 + sent_ * static_cast<std::size_t>(rows)) ||
        slots.size() != shape.columns.size())
      throw TargetError("The block statement of " + shape.table + " does not match its columns");
    XSQLVAR& count = in.Var(0);
    count.sqltype = SQL_LONG | 1;  // given with every run
    count.sqlscale = 0;
    count.sqllen = sizeof(std::int32_t);
    count.sqlsubtype = 0;
    // i walks all columns, k only the sent ones: when the second of three is skipped, the third
    // gets k = 1.
    for (std::size_t i = 0, k = 0; i < slots.size(); ++i) {
      if (!shape.sent.empty() && !shape.sent[i]) continue;
      const ColumnSlot& slot = slots[i];
      for (int r = 0; r < rows; ++r) {
        XSQLVAR& v = in.Var(static_cast<int>(1 + static_cast<std::size_t>(r) * sent_ + k));
        v.sqltype = static_cast<short>(slot.type | 1);
        v.sqlscale = slot.scale;
        v.sqllen = slot.length;
        v.sqlsubtype = slot.subtype;
      }
      ++k;
    }
    in.AllocateBuffers();
    in.SetAllNull();  // rows beyond the count stay NULL
  } catch (...) {
    statement_.Unprepare();
    throw;
  }
  rows_ = rows;
}

// k counts sent columns only: with 3 of them, row 2 and k 1 give parameter 1 + 6 + 1 = 8.
XSQLVAR& BlockStatement::Var(int row, std::size_t k) {
  return statement_.In().Var(static_cast<int>(1 + static_cast<std::size_t>(row) * sent_ + k));
}

void BlockStatement::CopyValue(const ColumnSlot& slot, const char* data, short indicator, XSQLVAR& to) {
  *to.sqlind = indicator;
  // A negative indicator means NULL, so `data` is not read.
  if (indicator >= 0) std::memcpy(to.sqldata, data, ValueSize(slot, data));
}

void BlockStatement::CopyValue(const ColumnSlot& slot, const XSQLVAR& from, XSQLVAR& to) {
  CopyValue(slot, from.sqldata, *from.sqlind, to);
}

void BlockStatement::Execute(isc_tr_handle* tr, int n, bool refusedRowsGoOn, std::vector<char>& refused) {
  refused.assign(static_cast<std::size_t>(n), 0);
  XSQLVAR& count = statement_.In().Var(0);
  const std::int32_t rows = n;
  std::memcpy(count.sqldata, &rows, sizeof rows);
  *count.sqlind = 0;
  if (!refusedRowsGoOn) {
    statement_.Execute(tr, true);
    return;
  }
  statement_.ExecuteReturning(tr);
  const XSQLVAR& answer = statement_.Out().Var(0);
  short k = 0;
  // A NULL answer leaves k at 0, which the check below refuses for any n above 0.
  if (*answer.sqlind >= 0) std::memcpy(&k, answer.sqldata, sizeof k);
  // The rows were written but cannot be told apart: nothing of the transaction can be trusted.
  if (k != n) throw TransactionError("The block did not answer for every row");
  // The flags follow the two-byte length, one character per row: "010" marks only row 1 as
  // refused.
  for (int r = 0; r < n; ++r) refused[static_cast<std::size_t>(r)] = answer.sqldata[2 + r] == '1';
}

void BlockStatement::Free() noexcept {
  statement_.Free();
  rows_ = 0;
}

void BlockStatement::Forget() noexcept {
  statement_.Forget();
  rows_ = 0;
}

}  // namespace tarvo::firebird
