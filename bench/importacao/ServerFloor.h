#pragma once
// The server's own floor: the rows our import wrote, loaded by the server itself from files of
// fixed-width records (external tables) with one INSERT ... SELECT per table and one commit,
// into a fresh database of the same tables, indexes and constraints. No program can write the
// rows faster through the client library: every figure of ours is printed as a multiple of it.
#include <string>

namespace tarvo::test {
class FirebirdServer;
}

namespace tarvo::bench {

// Lets the private server read external tables (its configuration, then a restart).
void AllowExternalFiles(tarvo::test::FirebirdServer& server);

// Writes every row of the import's tables in `sourceDb` into one file per table in `dir`,
// through the server (not timed), for ServerFloorChild.
void ExportForServerFloor(tarvo::test::FirebirdServer& server, const std::string& sourceDb, const std::string& dir);

// In the child: declares the external tables in `target` (not timed), then, timed, loads every
// table from them in one transaction and commits it. Prints SERVERFLOOR <seconds>.
int ServerFloorChild(const std::string& target, const std::string& dir);

// In the driver: runs the child and returns its seconds.
double RunServerFloorProcess(const std::string& self, const std::string& target, const std::string& dir);

// Whether the tables of the two databases hold the same rows (generators left aside).
bool SameRows(tarvo::test::FirebirdServer& server, const std::string& a, const std::string& b);

}  // namespace tarvo::bench
