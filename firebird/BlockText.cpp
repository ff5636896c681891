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

bool Sent(const BlockShape& shape, std::size_t column) { return shape.sent.empty() || shape.sent[column]; }

}  // namespace

std::size_t SentColumns(const BlockShape& shape) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < shape.columns.size(); ++i) n += Sent(shape, i);
  return n;
}

std::string BlockText(const BlockShape& shape, int n) {
  const std::string& t = shape.table;
  const auto& c = shape.columns;
  const bool goOn = shape.refusedRowsGoOn;
  // The columns that travel, in the order of the list.
  std::vector<std::size_t> sent;
  for (std::size_t i = 0; i < c.size(); ++i)
    if (Sent(shape, i)) sent.push_back(i);
  // Each row's values are parameters of the block, typed as their columns (TYPE OF their
  // domains, so the server converts them exactly as for the plain insert).
  std::string s = "EXECUTE BLOCK (\nN INTEGER = ?";
  for (int r = 0; r < n; ++r)
    for (std::size_t k = 0; k < sent.size(); ++k) {
      s += ",\n";
      s += ParamName(r, k);
      s += ' ';
      s += shape.parameterTypes[sent[k]];
      s += " = ?";
    }
  s += ")\n";
  if (goOn) {
    s += "RETURNS (RECUSADAS VARCHAR(";
    s += std::to_string(n);
    s += "))\n";
  }
  s += "AS\n";
  if (goOn) s += "DECLARE VARIABLE RECUSADA CHAR(1);\n";
  // One procedure of the block inserts a row, so that the insert's text is written once.
  s += "DECLARE PROCEDURE GRAVA (";
  for (std::size_t k = 0; k < sent.size(); ++k) {
    s += 'C';
    s += std::to_string(k);
    s += " TYPE OF COLUMN ";
    s += t;
    s += '.';
    s += c[sent[k]];
    s += k + 1 == sent.size() ? ")\n" : ", ";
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
  for (std::size_t i = 0, k = 0; i < c.size(); ++i) {
    if (Sent(shape, i)) {
      s += ":C";
      s += std::to_string(k++);
    } else {
      s += "NULL";
    }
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
    // The first row is always written: a block is sent with at least one.
    if (r == 0) {
      s += "  ";
    } else {
      s += "  IF (N > ";
      s += std::to_string(r);
      s += goOn ? ") THEN BEGIN " : ") THEN ";
    }
    s += "EXECUTE PROCEDURE GRAVA(";
    for (std::size_t k = 0; k < sent.size(); ++k) {
      s += ':';
      s += ParamName(r, k);
      s += k + 1 == sent.size() ? ")" : ", ";
    }
    if (goOn) s += " RETURNING_VALUES :RECUSADA; RECUSADAS = RECUSADAS || RECUSADA;";
    else s += ';';
    s += r > 0 && goOn ? " END\n" : "\n";
  }
  if (goOn) s += "  SUSPEND;\n";
  s += "END";
  return s;
}

int RowsThatFit(int requested, std::size_t columns) {
  const std::size_t room = kMaxBlockParameters - 1;  // the count N
  const std::size_t most = std::max<std::size_t>(room / std::max<std::size_t>(columns, 1), 1);
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(requested, 1)), most));
}

}  // namespace tarvo::firebird
