#pragma once
// A backup of the connected database, made by the server itself through its services manager
// (what gbak -b does), so that the file can be restored with gbak -c whatever happens to the
// database afterwards.
#include <functional>
#include <string>

class TIB_Connection;

namespace tarvo {

class DatabaseBackup {
 public:
  // Backs up through the same server, user and password as `connection` (connected or not):
  // "<server>:service_mgr", or the embedded engine's "service_mgr" when the server is empty
  // (direct local access). The connection itself is not used.
  explicit DatabaseBackup(const TIB_Connection& connection);

  // Writes the backup of the connection's database to `backupFile`, a path on the machine of
  // the server (written by the server's own user). Returns when the server has finished;
  // `onLine` (may be empty) is given each line of the server's verbose output as it comes.
  // Throws DatabaseError with the server's text when the backup fails (a folder that does not
  // exist or that the server cannot write, a full disk, a lost connection), TargetError when
  // the client library is missing.
  void Run(const std::string& backupFile, const std::function<void(const std::string&)>& onLine = {}) const;

 private:
  const TIB_Connection& connection_;
};

}  // namespace tarvo
