#pragma once
// A real Firebird 3 server for tests: started on a free loopback port from a private, throwaway
// root (its own firebird.conf, security database with a known SYSDBA password, lock folder),
// so that every test binary gets a server of its own and ctest -j stays safe.
//
// Usage in a gtest binary: call tarvo::test::Server() (it starts the server on first use) and
// register tarvo::test::FirebirdEnvironment to stop it at the end, or link tarvo_fbserver_main
// which does both.
//
// A Windows test program under Wine cannot start Linux programs: there the server is started
// by the host's fbserver-host, which runs the test program and answers its requests (the
// tools, stopping and starting the server) on a loopback port that the environment names
// (FirebirdServerRemote.cpp). The paths it gives are the host's, reached through drive Z:.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::test {

struct FirebirdServerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A result of Query: rows of columns, NULL as nullopt.
using QueryRow = std::vector<std::optional<std::string>>;
using QueryRows = std::vector<QueryRow>;

class FirebirdServer {
 public:
  // Creates the private root and starts the server (under Wine: finds the host's). A server
  // that runs as the caller instead of the firebird account (when root) can write in the
  // folders that Windows test programs make, which Wine cannot open to other accounts.
  explicit FirebirdServer(bool runAsCaller = false);
  ~FirebirdServer();  // stops the server and removes the private root
  FirebirdServer(const FirebirdServer&) = delete;
  FirebirdServer& operator=(const FirebirdServer&) = delete;

  int Port() const { return port_; }
  std::string ServerString() const;  // "127.0.0.1/PORT"
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }
  const std::string& Root() const { return root_; }
  bool Running() const;
  int Pid() const { return pid_; }  // the server's process here (a benchmark reads its peak memory)

  // A path as the server names it in its messages: the path itself, or under Wine the host's
  // path that the client was given for it.
  std::string ServerPath(const std::string& path) const;
  // A fresh path for a database file inside the private root ("<root>/db/<stem>-<n>.fdb").
  std::string NewDatabasePath(std::string_view stem);
  // Creates a database at path (page size 8192, ISO8859_1, forced writes off) and applies the
  // schema script of the target database; returns path.
  std::string CreateDatabase(const std::string& path);
  // NewDatabasePath + CreateDatabase.
  std::string CreateDatabaseNamed(std::string_view stem);

  // Runs a script through isql on an independent connection to the database; throws with the
  // tool's output when isql reports an error. Returns what isql printed.
  std::string Isql(const std::string& databasePath, const std::string& script) const;
  // Runs one SELECT on an independent connection; each value is the text isql shows for it.
  QueryRows Query(const std::string& databasePath, const std::string& select) const;
  // The single value of a one-row, one-column SELECT (nullopt for NULL).
  std::optional<std::string> QueryValue(const std::string& databasePath, const std::string& select) const;

  // Restores a backup (gbak -c through the server's services manager, so the server reads the
  // file its own user wrote) into a new database at databasePath.
  void Restore(const std::string& backupFile, const std::string& databasePath) const;
  // Everything a database holds, as text to compare: every row of every user table (rows in
  // order, blobs as their text) and the value of every user generator.
  std::string Contents(const std::string& databasePath) const;

  void Kill();     // SIGKILL, as a crash would
  void Stop();     // orderly shutdown
  void Restart();  // starts again on the same port, same root
  void Pause();    // SIGSTOP: the server takes connections' requests and answers none, as a hung one
  void Resume();   // SIGCONT after Pause
#ifdef _WIN32
  // Under Wine: Ctrl-C for the running copies of a program (its path), as the host's SIGINT
  // that Wine turns into the console's CTRL_C_EVENT; how many processes got it.
  int InterruptProgram(const std::string& programPath) const;
  // Under Wine: a program of the host run against this server (VALDRIM_SERVIDOR and
  // ISC_PASSWORD name it), its input empty; its status and its output (standard output and
  // error together). Paths on drive Z: among the arguments reach it as the host's.
  struct HostRun {
    int status = 0;
    std::string output;
  };
  HostRun RunOnHost(const std::vector<std::string>& programAndArguments) const;
  // Under Wine: a rectangle of the X display's screen (screen coordinates, pixels) saved as a
  // picture file by the host (ImageMagick's import; the file's extension names its format).
  void Screenshot(const std::string& display, const std::string& file, int x, int y, int width, int height) const;
#endif

 private:
  void PrepareRoot();
  void SetSysdbaPassword();
  void Start();
  std::vector<std::string> ToolEnvironment(bool embedded) const;

  std::string root_;
  std::string user_ = "SYSDBA";
  std::string password_;
  int port_ = 0;
  int pid_ = -1;
  int databaseCount_ = 0;
  int hostPort_ = 0;  // under Wine: the host's port for requests
};

// The server of this test binary, started on first use.
FirebirdServer& Server();

// Stops the server of this binary (if one was started) when the tests end.
class FirebirdEnvironment : public ::testing::Environment {
 public:
  void TearDown() override;
};

}  // namespace tarvo::test
