// The test server on Linux: its private root, the server process and its tools, started
// with fork and exec.
#include "FirebirdServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#ifndef TARVO_TEST_SCHEMA_SQL
#error "TARVO_TEST_SCHEMA_SQL must name the schema script of the target database"
#endif

namespace fs = std::filesystem;

namespace tarvo::test {
namespace {

// These absolute paths belong to the system's own Firebird 3 installation. Configuration, message
// file, character set library and security database are copied from there into the private root;
// the programs are run in place.
constexpr const char* kConfDir = "/etc/firebird/3.0";
constexpr const char* kLibDir = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
constexpr const char* kSecurityDb = "/var/lib/firebird/3.0/system/security3.fdb";
constexpr const char* kServerBinary = "/usr/sbin/firebird";
constexpr const char* kIsql = "/usr/bin/isql-fb";
constexpr const char* kGfix = "/usr/bin/gfix";
constexpr const char* kGbak = "/usr/bin/gbak";
constexpr const char* kServerLog = "/var/log/firebird/firebird3.0.log";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is closed before it is tested, so that an error in the last flush is seen too. The
// mode is set with chmod, which the umask does not narrow: 0644 lets the firebird account read a
// file that root wrote.
void WriteFile(const fs::path& p, const std::string& text, mode_t mode = 0644) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw FirebirdServerError("cannot write " + p.string());
  ::chmod(p.c_str(), mode);
}

// The account the server and its tools run as: firebird when we are root (the server refuses
// nothing then, and every file it makes is its own), else ourselves.
struct RunAs {
  // uid and gid count only when this is true; otherwise their zeros mean nothing and the child
  // keeps the caller's account.
  bool switchUser = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

// One value for the whole process, set by the FirebirdServer constructor before anything asks for
// the account. Files and processes must agree on it: GiveToServer and Spawn both go through
// ServerAccount.
bool serverRunsAsCaller = false;

// Without root rights nothing can be switched, and a system without a firebird account also falls
// back to the caller.
RunAs ServerAccount() {
  RunAs r;
  if (::geteuid() != 0 || serverRunsAsCaller) return r;
  if (const passwd* pw = ::getpwnam("firebird")) {
    r.switchUser = true;
    r.uid = pw->pw_uid;
    r.gid = pw->pw_gid;
  }
  return r;
}

void GiveToServer(const fs::path& p) {
  RunAs a = ServerAccount();
  if (a.switchUser && ::chown(p.c_str(), a.uid, a.gid) != 0)
    throw FirebirdServerError("chown " + p.string() + ": " + std::strerror(errno));
}

// An argument or environment list in the form execve takes: pointers to char ended by a null
// pointer. The pointers lead into the strings of owned, so these must stay unchanged, and the
// object alive, until the exec.
struct CStrings {
  std::vector<std::string> owned;
  std::vector<char*> ptrs;
  explicit CStrings(std::vector<std::string> v) : owned(std::move(v)) {
    for (auto& s : owned) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
};

// Starts argv[0] with exactly env, as the server account, stdout+stderr into outFd (or
// /dev/null when -1). Everything the child needs is built before fork.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd) {
  CStrings a(argv), e(env);
  // Looked up before the fork: in the child of a program with threads, a lock that getpwnam or the
  // allocator needs may be held by a thread that no longer exists there.
  RunAs as = ServerAccount();
  pid_t pid = ::fork();
  if (pid < 0) throw FirebirdServerError(std::string("fork: ") + std::strerror(errno));
  // The child gets a process group of its own, so a Ctrl-C at the terminal does not reach the
  // server along with the test program. It leaves by _exit only, which runs none of the parent's
  // exit handlers and flushes none of its copied buffers.
  if (pid == 0) {
    ::setpgid(0, 0);
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(outFd >= 0 ? outFd : devnull, 1);
    ::dup2(outFd >= 0 ? outFd : devnull, 2);
    if (as.switchUser) {
      ::setgroups(0, nullptr);
      // Groups go first and the user last, since after setuid the process no longer has the right
      // to change its groups. Status 126 means the account could not be taken on, 127 below that
      // the program could not be executed.
      if (::setgid(as.gid) != 0 || ::setuid(as.uid) != 0) ::_exit(126);
    }
    ::execve(a.ptrs[0], a.ptrs.data(), e.ptrs.data());
    ::_exit(127);
  }
  return pid;
}

struct ToolResult {
  int exitCode;
  std::string output;
};

// Runs a tool to its end and collects what it prints. A failing tool does not throw here: callers
// check exitCode and put the output in their own message.
ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int fds[2];
  if (::pipe(fds) != 0) throw FirebirdServerError("pipe failed");
  pid_t pid;
  try {
    pid = Spawn(argv, env, fds[1]);
  } catch (...) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw;
  }
  ::close(fds[1]);
  // The output is read to its end before waitpid: a tool that fills the pipe would block, and
  // waiting for it first would never return. The parent's write end is already closed, or read
  // would never report the end.
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A tool ended by a signal gets 128 plus the signal's number, as in a shell: SIGKILL (9) gives
  // 137, so it is not taken for success.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {code, out};
}

int FreeLoopbackPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname then tells which one it was.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(s);
    throw FirebirdServerError("no free loopback port");
  }
  int port = ntohs(addr.sin_port);
  ::close(s);
  return port;
}

// A connection that is accepted shows that the server listens; it is closed at once, with nothing
// sent.
bool PortAccepts(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(s);
  return ok;
}

std::string RandomPassword() {
  std::random_device rd;
  std::mt19937 gen(rd());
  const char* alphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  // Both bounds are inclusive, hence the length minus one. The result is "t" and 15 picks, 16
  // characters, all letters or digits, so it needs no escaping in SQL or in the environment.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::strlen(alphabet)) - 1);
  std::string pw = "t";
  for (int i = 0; i < 15; ++i) pw += alphabet[pick(gen)];
  return pw;
}

// Makes an SQL string literal, with each quote inside doubled: it's becomes 'it''s'.
std::string QuoteSql(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'') r += '\'';
    r += c;
  }
  return r + "'";
}

}  // namespace

FirebirdServer::FirebirdServer(bool runAsCaller) {
  // Must come before PrepareRoot, which already gives files to the server's account.
  serverRunsAsCaller = runAsCaller;
  char tmpl[] = "/tmp/tarvo-fb-XXXXXX";
  if (!::mkdtemp(tmpl)) throw FirebirdServerError("mkdtemp failed");
  root_ = tmpl;
  password_ = RandomPassword();
  try {
    PrepareRoot();
    SetSysdbaPassword();
    port_ = FreeLoopbackPort();
    // Read again from the system's file, not from the copy PrepareRoot wrote, so the
    // SecurityDatabase line added there does not appear twice. The port has to be in this file
    // before Start, which passes the server no arguments.
    std::string conf = ReadFile(fs::path(kConfDir) / "firebird.conf");
    conf += "\n# test server\nRemoteServicePort = " + std::to_string(port_) +
            "\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = " + root_ +
            "/security3.fdb\nServerMode = Super\nTempDirectories = " + root_ + "/tmp\n";
    WriteFile(fs::path(root_) / "firebird.conf", conf);
    Start();
  } catch (...) {
    // The destructor does not run when a constructor throws, so the process and the root are
    // cleaned up here. Kill does nothing if the server had not been started yet.
    Kill();
    std::error_code ec;
    fs::remove_all(root_, ec);
    throw;
  }
}

FirebirdServer::~FirebirdServer() {
  Stop();
  std::error_code ec;
  if (!std::getenv("TARVO_KEEP_FB_ROOT")) fs::remove_all(root_, ec);
}

void FirebirdServer::PrepareRoot() {
  fs::path r(root_);
  ::chmod(root_.c_str(), 0777);
  // mkdtemp makes a folder only its owner can enter. The root and these folders are opened to all,
  // because the server may run under another account than the tests.
  for (const char* sub : {"intl", "lock", "tmp", "db"}) {
    fs::create_directories(r / sub);
    ::chmod((r / sub).c_str(), 0777);
    GiveToServer(r / sub);
  }
  GiveToServer(r);
  // Copies, not links: the server resolves its root through them.
  fs::copy_file(fs::path(kConfDir) / "plugins.conf", r / "plugins.conf");
  fs::copy_file(fs::path(kConfDir) / "fbintl.conf", r / "intl" / "fbintl.conf");
  fs::copy_file(fs::path(kLibDir) / "intl" / "libfbintl.so", r / "intl" / "libfbintl.so");
  fs::copy_file(fs::path(kLibDir) / "firebird.msg", r / "firebird.msg");
  fs::copy_file(kSecurityDb, r / "security3.fdb");
  WriteFile(r / "fbintl.conf", ReadFile(fs::path(kConfDir) / "fbintl.conf"));
  // Points the security.db alias at the private copy, so that users are not looked up or changed
  // in the system's database.
  WriteFile(r / "databases.conf", "security.db = " + root_ + "/security3.fdb\n");
  // A first firebird.conf for the embedded password step; Start() rewrites it with the port.
  std::string conf = ReadFile(fs::path(kConfDir) / "firebird.conf");
  conf += "\nSecurityDatabase = " + root_ + "/security3.fdb\n";
  WriteFile(r / "firebird.conf", conf);
  // Copied files bring the modes of their sources and belong to the caller. The server must be
  // able to write some of them, above all the security database, so this pass has to follow the
  // last copy. It also takes the execute right from the library, which is given back below.
  for (const auto& entry : fs::recursive_directory_iterator(r)) {
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    GiveToServer(entry.path());
  }
  ::chmod((r / "intl" / "libfbintl.so").c_str(), 0755);
  // The server appends to its log in the system's log folder; it must stay writable for it.
  if (fs::exists(kServerLog)) GiveToServer(kServerLog);
}

std::vector<std::string> FirebirdServer::ToolEnvironment(bool embedded) const {
  // A UTF-8 locale, as a desktop session's or a system service's: the server and the tools
  // convert a database file's name from UTF-8 to the locale's character set to look at the
  // file, and the C locale's ASCII has no accented letters.
  std::vector<std::string> env = {"FIREBIRD=" + root_,
                                  "FIREBIRD_LOCK=" + root_ + "/lock",
                                  "FIREBIRD_MSG=" + root_,
                                  "FIREBIRD_TMP=" + root_ + "/tmp",
                                  "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                  "LANG=C.UTF-8",
                                  "HOME=" + root_};
  // Client tools find user and password here and need neither on their command line. The server
  // itself and the embedded password step run without them.
  if (!embedded) {
    env.push_back("ISC_USER=" + user_);
    env.push_back("ISC_PASSWORD=" + password_);
  }
  return env;
}

// Opens the security database as a plain file, with no host before its path, so it works before a
// server exists and without a known password. It must run before Start.
void FirebirdServer::SetSysdbaPassword() {
  fs::path script = fs::path(root_) / "tmp" / "sysdba.sql";
  WriteFile(script, "create or alter user SYSDBA password " + QuoteSql(password_) + " using plugin Srp;\ncommit;\n",
            0644);
  GiveToServer(script);
  // With -b isql stops at the first error and exits with a failure status, which is what the check
  // below relies on.
  ToolResult r = RunTool({kIsql, "-q", "-b", "-user", "SYSDBA", "-i", script.string(), root_ + "/security3.fdb"},
                         ToolEnvironment(true));
  fs::remove(script);
  if (r.exitCode != 0) throw FirebirdServerError("setting the SYSDBA password failed:\n" + r.output);
}

void FirebirdServer::Start() {
  if (pid_ > 0) return;
  // Opened for appending, so the output of earlier starts is still there after a Restart. If it
  // cannot be opened, logFd is -1 and Spawn uses /dev/null.
  int logFd = ::open((root_ + "/server.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  pid_ = Spawn({kServerBinary}, ToolEnvironment(true), logFd);
  if (logFd >= 0) ::close(logFd);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Returns only once the port accepts connections, so callers can connect straight away. It tries
  // every 20 ms for up to 15 seconds, and notices a server that exits early instead of waiting out
  // the time.
  while (!PortAccepts(port_)) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has already collected the process, so its number may be given to another one;
      // forgetting it keeps Kill from hitting that.
      pid_ = -1;
      throw FirebirdServerError("the test Firebird server exited at start:\n" + ReadFile(root_ + "/server.out"));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      Kill();
      throw FirebirdServerError("the test Firebird server did not listen on port " + std::to_string(port_));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void FirebirdServer::Kill() {
  // This guard matters: kill with pid -1 would signal every process the caller may signal. Stop,
  // Pause and Resume test pid_ for the same reason.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

// Asks with SIGTERM and waits up to 10 seconds, then kills. A server halted by Pause does not act
// on SIGTERM until it is resumed, so stopping it takes the full wait and ends in Kill.
void FirebirdServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      Kill();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
}

std::string FirebirdServer::ServerPath(const std::string& path) const { return path; }

// Tells whether this object has a process it started and has not yet collected; the process itself
// is not asked.
bool FirebirdServer::Running() const { return pid_ > 0; }

void FirebirdServer::Pause() {
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void FirebirdServer::Resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void FirebirdServer::Restart() {
  Stop();
  Start();
}

std::string FirebirdServer::CreateDatabase(const std::string& path) {
  const std::string remote = ServerString() + ":" + path;
  fs::path script = fs::path(root_) / "tmp" / ("create-" + std::to_string(databaseCount_) + ".sql");
  WriteFile(script, "CREATE DATABASE " + QuoteSql(remote) + " USER " + QuoteSql(user_) + " PASSWORD " +
                        QuoteSql(password_) + " PAGE_SIZE 8192 DEFAULT CHARACTER SET ISO8859_1;\nCOMMIT;\n");
  ToolResult r = RunTool({kIsql, "-q", "-b", "-i", script.string()}, ToolEnvironment(false));
  // Removed before the status is checked, so the script with the password does not stay behind
  // after a failure.
  fs::remove(script);
  if (r.exitCode != 0) throw FirebirdServerError("CREATE DATABASE failed:\n" + r.output);
  // Test databases are throwaway: no synchronous writes.
  r = RunTool({kGfix, "-write", "async", remote}, ToolEnvironment(false));
  if (r.exitCode != 0) throw FirebirdServerError("gfix -write async failed:\n" + r.output);
  // Comes last, so the schema is already written without forced writes. An error in the script
  // throws from Isql and leaves the new database file in place.
  Isql(path, ReadFile(TARVO_TEST_SCHEMA_SQL));
  return path;
}

std::string FirebirdServer::Isql(const std::string& databasePath, const std::string& script) const {
  // Numbers the scripts over all servers of the process, so two calls in a row never share a file
  // name.
  static int counter = 0;
  fs::path file = fs::path(root_) / "tmp" / ("script-" + std::to_string(++counter) + ".sql");
  WriteFile(file, script + "\n");
  // With -ch UTF8 the script is read and the values are printed as UTF-8, whatever character set
  // the database has. Query takes its rows from this output.
  ToolResult r = RunTool({kIsql, "-q", "-b", "-ch", "UTF8", "-i", file.string(), ServerString() + ":" + databasePath},
                         ToolEnvironment(false));
  fs::remove(file);
  if (r.exitCode != 0) throw FirebirdServerError("isql failed:\n" + r.output);
  return r.output;
}

void FirebirdServer::Restore(const std::string& backupFile, const std::string& databasePath) const {
  // Both paths are given without a host: the service runs inside the server, which opens them
  // itself, so its account needs access to both.
  ToolResult r =
      RunTool({kGbak, "-c", "-se", ServerString() + ":service_mgr", backupFile, databasePath}, ToolEnvironment(false));
  if (r.exitCode != 0) throw FirebirdServerError("gbak -c failed:\n" + r.output);
}

}  // namespace tarvo::test
