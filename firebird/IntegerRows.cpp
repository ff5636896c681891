/*
 * Runs a select without parameters and returns its rows as 64-bit integers, fetching through a
 * local FbStatement and converting each column with WholeOf, where NULL becomes 0 and a type other
 * than the integer ones throws.
 */
#include "firebird/IntegerRows.h"

#include "IB_Internal.h"

namespace tarvo {

using namespace tarvo::firebird;

namespace {

std::int64_t WholeOf(const XSQLVAR& v) {
  // The server writes the NULL indicator of a column that admits NULL only (a count or a
  // constant holds a value, whatever its indicator held).
  if ((v.sqltype & 1) != 0 && v.sqlind && *v.sqlind < 0) return 0;
  __int128 x = 0;
  switch (v.sqltype & ~1) {
    case SQL_SHORT:
      x = *reinterpret_cast<const std::int16_t*>(v.sqldata);
      break;
    case SQL_LONG:
      x = *reinterpret_cast<const std::int32_t*>(v.sqldata);
      break;
    case SQL_INT64:
      x = *reinterpret_cast<const std::int64_t*>(v.sqldata);
      break;
    default:
      throw TargetError("The column " + std::string(v.aliasname, static_cast<std::size_t>(v.aliasname_length)) +
                        " cannot be read as a whole number");
  }
  // Drops the decimals one digit at a time, towards zero: 12345 with scale -2 goes to 1234, then
  // 123, and -199 gives -1.
  for (int s = v.sqlscale; s < 0; ++s) x /= 10;
  return static_cast<std::int64_t>(x);
}

}  // namespace

std::vector<std::vector<std::int64_t>> IntegerRows(TIB_Connection& connection, TIB_Transaction& transaction,
                                                   const std::string& select) {
  FbStatement q;
  // Ensure comes first because the statement is prepared and executed inside a started
  // transaction.
  isc_tr_handle* tr = Access::Of(transaction).Ensure();
  q.Prepare(Access::Of(connection).Handle(), tr, Utf8ToLatin1(select));
  q.Execute(tr, false);
  std::vector<std::vector<std::int64_t>> rows;
  while (q.Fetch()) {
    std::vector<std::int64_t>& row = rows.emplace_back();
    for (int i = 0; i < q.Out().Count(); ++i) row.push_back(WholeOf(q.Out().Var(i)));
  }
  q.CloseCursor();
  return rows;
}

}  // namespace tarvo
