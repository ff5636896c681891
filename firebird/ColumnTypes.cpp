/*
 * Runs one query for all the columns of a table and matches its rows to them by name. Columns left
 * without a usable domain get the longer form in a last pass, so no entry of the result stays
 * empty.
 */
#include "ColumnTypes.h"

#include "IB_Internal.h"

namespace tarvo::firebird {

std::vector<std::string> ColumnParameterTypes(isc_db_handle* db, isc_tr_handle* tr, const std::string& table,
                                              const std::vector<std::string>& columns) {
  std::vector<std::string> types(columns.size());
  FbStatement q;
  q.Prepare(db, tr,
            "SELECT TRIM(RDB$FIELD_NAME), TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS "
            "WHERE RDB$RELATION_NAME = ?");
  if (q.In().Count() != 1) throw TargetError("The column lookup of " + table + " does not take its table");
  // The name as a text of its own length, held here while the statement runs.
  std::string name = table;
  // The parameter is redescribed as plain text without the nullable flag, so the name travels with
  // its exact length and needs no indicator.
  XSQLVAR& parameter = q.In().Var(0);
  parameter.sqltype = SQL_TEXT;
  parameter.sqlsubtype = 0;
  parameter.sqlscale = 0;
  parameter.sqllen = static_cast<short>(name.size());
  parameter.sqldata = name.data();
  parameter.sqlind = nullptr;
  q.Execute(tr, true);
  auto text = [&](int i) {
    const XSQLVAR& v = q.Out().Var(i);
    return *v.sqlind < 0 ? std::string() : std::string(TextOf(v));
  };
  while (q.Fetch()) {
    const std::string column = text(0), domain = text(1);
    // A double quote in the domain's name would end the quoted identifier early, so such a column
    // is left to the fallback below.
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == column && !domain.empty() && domain.find('"') == std::string::npos)
        types[i] = "TYPE OF \"" + domain + "\"";
  }
  q.CloseCursor();
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (types[i].empty()) types[i] = "TYPE OF COLUMN " + table + "." + columns[i];
  return types;
}

}  // namespace tarvo::firebird
