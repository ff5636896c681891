// What the test server offers on both systems, built on its Isql: queries, a database's
// contents, names of new databases, the binary's server. Starting the server and running its
// tools is FirebirdServerHost.cpp's work on Linux, FirebirdServerRemote.cpp's under Wine.
#include <algorithm>
#include <memory>
#include <sstream>

#include "FirebirdServer.h"

namespace tarvo::test {
namespace {

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

std::string FirebirdServer::ServerString() const { return "127.0.0.1/" + std::to_string(port_); }

std::string FirebirdServer::NewDatabasePath(std::string_view stem) {
  return root_ + "/db/" + std::string(stem) + "-" + std::to_string(++databaseCount_) + ".fdb";
}

std::string FirebirdServer::CreateDatabaseNamed(std::string_view stem) { return CreateDatabase(NewDatabasePath(stem)); }

std::string FirebirdServer::Contents(const std::string& databasePath) const {
  // Few isql runs: the columns of every table in one, then one a table, the generators in one.
  const QueryRows columns =
      Query(databasePath,
            "SELECT TRIM(rf.RDB$RELATION_NAME), TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE "
            "FROM RDB$RELATION_FIELDS rf JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
            "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 AND r.RDB$VIEW_BLR IS NULL "
            "ORDER BY rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION");
  std::vector<std::pair<std::string, std::string>> selects;  // table, its select list
  for (const QueryRow& column : columns) {
    const std::string& table = *column.at(0);
    if (selects.empty() || selects.back().first != table) selects.emplace_back(table, "");
    std::string& select = selects.back().second;
    const std::string quoted = "\"" + *column.at(1) + "\"";
    if (!select.empty()) select += ", ";
    // A blob's id differs from one database to another; its text is what it holds.
    select += *column.at(2) == "261" ? "CAST(" + quoted + " AS VARCHAR(8000))" : quoted;
  }
  std::string out;
  for (const auto& [table, select] : selects) {
    QueryRows rows = Query(databasePath, "SELECT " + select + " FROM \"" + table + "\"");
    std::sort(rows.begin(), rows.end());
    out += "TABLE " + table + " (" + std::to_string(rows.size()) + " rows)\n";
    for (const QueryRow& row : rows) {
      for (const auto& v : row) out += (v ? "[" + *v + "]" : std::string("<null>")) + " ";
      out += "\n";
    }
  }
  const QueryRows generators = Query(databasePath,
                                     "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                                     "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$GENERATOR_NAME");
  std::string values;
  for (const QueryRow& generator : generators) {
    if (!values.empty()) values += " UNION ALL ";
    values += "SELECT '" + *generator.at(0) + " = ' || GEN_ID(\"" + *generator.at(0) + "\", 0) FROM RDB$DATABASE";
  }
  if (!values.empty())
    for (const QueryRow& row : Query(databasePath, values)) out += "GENERATOR " + row.at(0).value_or("<null>") + "\n";
  return out;
}

QueryRows FirebirdServer::Query(const std::string& databasePath, const std::string& select) const {
  // List mode prints each column as its name padded to the longest identifier plus one blank
  // (32 characters), then the value, and a blank line between rows; so leading blanks of a
  // value survive. Trailing blanks are not kept: select '[' || x || ']' to see them.
  constexpr size_t kValueColumn = 32;
  std::string out = Isql(databasePath, "SET LIST ON;\n" + select + ";");
  QueryRows rows;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  QueryRow row;
  auto flush = [&] {
    if (!row.empty()) rows.push_back(std::move(row));
    row.clear();
  };
  for (auto& l : lines) {
    if (Trim(l).empty()) {
      flush();
      continue;
    }
    std::string v = Trim(l.size() > kValueColumn ? l.substr(kValueColumn) : std::string());
    if (v == "<null>") row.push_back(std::nullopt);
    else row.push_back(v);
  }
  flush();
  return rows;
}

std::optional<std::string> FirebirdServer::QueryValue(const std::string& databasePath,
                                                      const std::string& select) const {
  QueryRows rows = Query(databasePath, select);
  if (rows.size() != 1 || rows[0].size() != 1) throw FirebirdServerError("expected one value from: " + select);
  return rows[0][0];
}

namespace {
std::unique_ptr<FirebirdServer>& TheServer() {
  static std::unique_ptr<FirebirdServer> server;
  return server;
}
}  // namespace

FirebirdServer& Server() {
  auto& server = TheServer();
  if (!server) server = std::make_unique<FirebirdServer>();
  return *server;
}

void FirebirdEnvironment::TearDown() { TheServer().reset(); }

}  // namespace tarvo::test
