/*
 * Connects a test target to its database and passes scripts and single-value queries to the test
 * server.
 */
#include "TargetTestSupport.h"

namespace tarvo::test {

Target::Target(std::string db) : database(std::move(db)) {
  connection.SetUsername(Server().User());
  connection.SetPassword(Server().Password());
  connection.SetServer(Server().ServerString());
  // Uses the member because db has already been moved from.
  connection.SetDatabaseName(database);
  connection.Connect();
}

void Sql(const std::string& db, const std::string& script) { Server().Isql(db, script); }

std::string Value(const std::string& db, const std::string& select) {
  auto v = Server().QueryValue(db, select);
  return v ? *v : "<NULL>";
}

}  // namespace tarvo::test
