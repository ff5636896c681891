#include "BlockStatement.h"

#include <cstring>
#include <string>

namespace tarvo::firebird {

namespace {

// The bytes of a value of the slot's type held at `data`: a varying text's length and its
// characters, or the whole buffer.
std::size_t ValueSize(const ColumnSlot& slot, const char* data) {
  if (slot.type == SQL_VARYING) {
    short n = 0;
    std::memcpy(&n, data, sizeof n);
    return sizeof n + static_cast<std::size_t>(n);
  }
  return static_cast<std::size_t>(slot.length);
}

}  // namespace

void BlockStatement::Prepare(isc_db_handle* db, isc_tr_handle* tr, const BlockShape& shape, int rows,
                             const std::vector<ColumnSlot>& slots, const SqlDescriptor& plainInsert) {
  rows_ = 0;
  columns_ = shape.columns.size();
  statement_.Prepare(db, tr, BlockText(shape, rows));
  try {
    SqlDescriptor& in = statement_.In();
    if (in.Count() != static_cast<int>(columns_ * static_cast<std::size_t>(rows)) || slots.size() != columns_)
      throw TargetError("The block statement of " + shape.table + " does not match its columns");
    for (std::size_t i = 0; i < columns_; ++i) {
      const ColumnSlot& slot = slots[i];
      short subtype = 0;
      for (int p = 0; p < plainInsert.Count(); ++p)
        if (plainInsert.Var(p).sqldata == slot.data) subtype = plainInsert.Var(p).sqlsubtype;
      for (int r = 0; r < rows; ++r) {
        XSQLVAR& v = in.Var(static_cast<int>(static_cast<std::size_t>(r) * columns_ + i));
        v.sqltype = static_cast<short>(slot.type | 1);
        v.sqlscale = slot.scale;
        v.sqllen = slot.length;
        v.sqlsubtype = subtype;
      }
    }
    in.AllocateBuffers();
  } catch (...) {
    statement_.Unprepare();
    throw;
  }
  rows_ = rows;
}

XSQLVAR& BlockStatement::Var(int row, std::size_t column) {
  return statement_.In().Var(static_cast<int>(static_cast<std::size_t>(row) * columns_ + column));
}

void BlockStatement::CopyValue(const ColumnSlot& slot, const char* data, short indicator, XSQLVAR& to) {
  *to.sqlind = indicator;
  if (indicator >= 0) std::memcpy(to.sqldata, data, ValueSize(slot, data));
}

void BlockStatement::CopyValue(const ColumnSlot& slot, const XSQLVAR& from, XSQLVAR& to) {
  CopyValue(slot, from.sqldata, *from.sqlind, to);
}

void BlockStatement::Execute(isc_tr_handle* tr, bool refusedRowsGoOn, std::vector<char>& refused) {
  refused.assign(static_cast<std::size_t>(rows_), 0);
  if (!refusedRowsGoOn) {
    statement_.Execute(tr, true);
    return;
  }
  statement_.ExecuteReturning(tr);
  const XSQLVAR& answer = statement_.Out().Var(0);
  short k = 0;
  if (*answer.sqlind >= 0) std::memcpy(&k, answer.sqldata, sizeof k);
  // The rows were written but cannot be told apart: nothing of the transaction can be trusted.
  if (k != rows_) throw TransactionError("The block did not answer for every row");
  for (int r = 0; r < rows_; ++r) refused[static_cast<std::size_t>(r)] = answer.sqldata[2 + r] == '1';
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
