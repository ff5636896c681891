#pragma once
// How a block declares the parameters of each column of a table, read from the database's own
// tables.
#include <ibase.h>

#include <string>
#include <vector>

namespace tarvo::firebird {

// For each of `columns` of `table`: "TYPE OF \"DOMAIN\"" when the column's domain is known (a
// domain's name is a third of the length of the other form, and a block repeats it for every
// row: it decides how many rows fit), else "TYPE OF COLUMN table.column". Either declaration
// takes the column's type and neither its NOT NULL nor its checks: the insert checks them. The
// table's name goes to the server as a parameter, never into the statement's text.
std::vector<std::string> ColumnParameterTypes(isc_db_handle* db, isc_tr_handle* tr, const std::string& table,
                                              const std::vector<std::string>& columns);

}  // namespace tarvo::firebird
