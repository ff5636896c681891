#pragma once
// A connection of our own layer to a fresh database of the test server.
#include <memory>
#include <string>

#include "FirebirdServer.h"
#include "firebird/IB_Components.h"

namespace tarvo::test {

struct Target {
  std::string database;
  TIB_Connection connection;
  TIB_Transaction transaction{connection};

  // Connects to database (created by the caller) with the server's SYSDBA.
  explicit Target(std::string db);
};

// Runs a statement through an independent isql connection.
void Sql(const std::string& db, const std::string& script);
// One value through an independent isql connection.
std::string Value(const std::string& db, const std::string& select);

}  // namespace tarvo::test
