#include "BlockText.h"

#include <algorithm>

#include "firebird/TargetError.h"

namespace tarvo::firebird {

namespace {

// The block's texts are built by appending: GCC 12 takes a chain of temporaries that starts
// with a literal ("P" + ...) for overlapping copies in a Release build (-Wrestrict).
std::string ParamName(int row, std::size_t column) {
  std::string name = "P";
  name += std::to_string(row);
  name += '_';
  name += std::to_string(column);
  return name;
}

}  // namespace

std::string BlockText(const BlockShape& shape, int n) {
  const std::string& t = shape.table;
  const auto& c = shape.columns;
  const bool goOn = shape.refusedRowsGoOn;
  // Each row's values are parameters of the block, typed as their columns (TYPE OF their
  // domains, so the server converts them exactly as for the plain insert).
  std::string s = "EXECUTE BLOCK (\n";
  for (int r = 0; r < n; ++r)
    for (std::size_t i = 0; i < c.size(); ++i) {
      s += ParamName(r, i);
      s += ' ';
      s += shape.parameterTypes[i];
      s += " = ?";
      s += (r + 1 == n && i + 1 == c.size()) ? ")\n" : ",\n";
    }
  if (goOn) {
    s += "RETURNS (RECUSADAS VARCHAR(";
    s += std::to_string(n);
    s += "))\n";
  }
  s += "AS\n";
  if (goOn) s += "DECLARE VARIABLE RECUSADA CHAR(1);\n";
  // One procedure of the block inserts a row, so that the insert's text is written once.
  s += "DECLARE PROCEDURE GRAVA (";
  for (std::size_t i = 0; i < c.size(); ++i) {
    s += 'C';
    s += std::to_string(i);
    s += " TYPE OF COLUMN ";
    s += t;
    s += '.';
    s += c[i];
    s += i + 1 == c.size() ? ")\n" : ", ";
  }
  if (goOn) s += "RETURNS (RECUSADA CHAR(1))\n";
  s += "AS\nBEGIN\n";
  if (goOn) s += "  RECUSADA = '0';\n";
  s += "  INSERT INTO ";
  s += t;
  s += " (";
  for (std::size_t i = 0; i < c.size(); ++i) {
    s += c[i];
    s += i + 1 == c.size() ? ")" : ", ";
  }
  s += " VALUES (";
  for (std::size_t i = 0; i < c.size(); ++i) {
    s += ":C";
    s += std::to_string(i);
    s += i + 1 == c.size() ? ");\n" : ", ";
  }
  if (goOn) {
    // The handler undoes the row's insert; the block goes on with the next row.
    s += "  WHEN ";
    bool first = true;
    for (const char* name : DatabaseError::RowRefusalNames()) {
      s += first ? "GDSCODE " : ", GDSCODE ";
      s += name;
      first = false;
    }
    s += " DO RECUSADA = '1';\n";
  }
  s += "END\nBEGIN\n";
  if (goOn) s += "  RECUSADAS = '';\n";
  for (int r = 0; r < n; ++r) {
    s += "  EXECUTE PROCEDURE GRAVA(";
    for (std::size_t i = 0; i < c.size(); ++i) {
      s += ':';
      s += ParamName(r, i);
      s += i + 1 == c.size() ? ")" : ", ";
    }
    s += goOn ? " RETURNING_VALUES :RECUSADA;\n  RECUSADAS = RECUSADAS || RECUSADA;\n" : ";\n";
  }
  if (goOn) s += "  SUSPEND;\n";
  s += "END";
  return s;
}

int RowsThatFit(int requested, std::size_t columns) {
  const std::size_t most = std::max<std::size_t>(kMaxBlockParameters / std::max<std::size_t>(columns, 1), 1);
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(requested, 1)), most));
}

}  // namespace tarvo::firebird
