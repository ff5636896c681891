// fbserver-host: runs a Windows test program under Wine with a Firebird 3 server of its own.
//
//   fbserver-host COMMAND [ARGUMENTS...]
//
// Starts the test server (as the Linux tests start theirs: a private root, a free loopback
// port), names it in the environment (HostRequests.h), runs the command, answers the
// requests that the test program sends while it runs (the server's tools, stopping and
// starting it), then stops the server and ends with the command's status. Listing a test
// program's tests (--gtest_list_tests) needs no server: the command runs alone.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FirebirdServer.h"
#include "HostRequests.h"

namespace {

using tarvo::test::FirebirdServer;
using tarvo::test::host::HostPath;
using tarvo::test::host::Message;

bool ReadAll(int fd, char* buffer, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::read(fd, buffer, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Sends SIGINT, as Ctrl-C on a terminal does, to the processes whose command line names
// program (Wine gives a Windows program's processes the program's path, with backslashes);
// answers how many got it.
int Interrupt(const std::string& program) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : line)
      if (c == '\\') c = '/';
    // To the process's main thread, which is Wine's own: a signal to the whole process may land on
    // a thread the host's client library started, which Wine does not know, and then ends the
    // program at once instead of becoming its Ctrl-C.
    const pid_t pid = std::stoi(name);
    if (line.find(program) != std::string::npos && ::syscall(SYS_tgkill, pid, pid, SIGINT) == 0) ++count;
  }
  return count;
}

// Runs a program of the host with `arguments` and `environment` added to this one's, its input
// from /dev/null and its outputs into `output`; waits `seconds` at most, then kills it.
int RunFor(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
           const std::string& output, int seconds) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw tarvo::test::FirebirdServerError(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    for (const std::string& e : environment) {
      const std::size_t equals = e.find('=');
      if (equals == std::string::npos) ::unsetenv(e.c_str());
      else ::setenv(e.substr(0, equals).c_str(), e.c_str() + equals + 1, 1);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  for (int waited = 0;; waited += 50) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR)
      throw tarvo::test::FirebirdServerError(std::string("waitpid: ") + std::strerror(errno));
    if (waited > seconds * 1000) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      throw tarvo::test::FirebirdServerError(arguments[0] + " did not end in " + std::to_string(seconds) + " s");
    }
    ::usleep(50000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A program of the host (the native build's console program) against this server, as the
// Windows programs reach it: the server named, the password in ISC_PASSWORD, no database from
// the environment.
Message RunProgram(FirebirdServer& server, const Message& request) {
  std::vector<std::string> arguments;
  for (std::size_t i = 1; i < request.size(); ++i) arguments.push_back(HostPath(request[i]));
  if (::access(arguments.at(0).c_str(), X_OK) != 0)
    throw tarvo::test::FirebirdServerError("no program " + arguments[0] + " on the host");
  const std::string output = server.Root() + "/run-output.txt";
  const int status = RunFor(arguments,
                            {"VALDRIM_SERVIDOR=" + server.ServerString(), "ISC_PASSWORD=" + server.Password(),
                             "ISC_USER=" + server.User(), "VALDRIM_BANCO"},
                            output, 300);
  return {"ok", std::to_string(status), Contents(output)};
}

// A rectangle of the screen of an X display as a picture, by ImageMagick's import.
Message Screenshot(FirebirdServer& server, const Message& request) {
  const std::string& display = request.at(1);
  const std::string file = HostPath(request.at(2));
  const std::string geometry = request.at(5) + "x" + request.at(6) + "+" + request.at(3) + "+" + request.at(4);
  const std::string output = server.Root() + "/screenshot-output.txt";
  const int status =
      RunFor({"import", "-display", display, "-window", "root", "-crop", geometry, "+repage", file}, {}, output, 60);
  if (status != 0)
    throw tarvo::test::FirebirdServerError("import -window root ended with status " + std::to_string(status) + ": " +
                                           Contents(output));
  return {"ok"};
}

Message Answer(FirebirdServer& server, const Message& request) {
  const auto arguments = [&request](std::size_t n) {
    if (request.size() != n + 1) throw tarvo::test::FirebirdServerError("wrong request: " + request.at(0));
  };
  const std::string& what = request.at(0);
  if (what == "isql") {
    arguments(2);
    return {"ok", server.Isql(HostPath(request[1]), request[2])};
  }
  if (what == "create") {
    arguments(1);
    server.CreateDatabase(HostPath(request[1]));
    return {"ok"};
  }
  if (what == "restore") {
    arguments(2);
    server.Restore(HostPath(request[1]), HostPath(request[2]));
    return {"ok"};
  }
  if (what == "run") {
    if (request.size() < 2) throw tarvo::test::FirebirdServerError("wrong request: run");
    return RunProgram(server, request);
  }
  if (what == "screenshot") {
    arguments(6);
    return Screenshot(server, request);
  }
  if (what == "running") return {"ok", server.Running() ? "1" : "0"};
  if (what == "interrupt") {
    arguments(1);
    return {"ok", std::to_string(Interrupt(HostPath(request[1])))};
  }
  if (what == "kill") server.Kill();
  else if (what == "stop") server.Stop();
  else if (what == "restart") server.Restart();
  else if (what == "pause") server.Pause();
  else if (what == "resume") server.Resume();
  else throw tarvo::test::FirebirdServerError("unknown request: " + what);
  return {"ok"};
}

// Answers one connection's requests, one after another, until it closes.
void Serve(FirebirdServer& server, std::mutex& lock, int connection) {
  for (;;) {
    const auto request =
        tarvo::test::host::Decode([connection](char* b, std::size_t n) { return ReadAll(connection, b, n); });
    if (!request || request->empty()) break;
    Message answer;
    try {
      std::lock_guard<std::mutex> guard(lock);
      answer = Answer(server, *request);
    } catch (const std::exception& e) {
      answer = {"error", e.what()};
    }
    if (!WriteAll(connection, tarvo::test::host::Encode(answer))) break;
  }
  ::close(connection);
}

int Listen(int& port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    throw tarvo::test::FirebirdServerError(std::string("no loopback port for requests: ") + std::strerror(errno));
  port = ntohs(addr.sin_port);
  return s;
}

int Run(const std::vector<char*>& command) {
  const pid_t child = ::fork();
  if (child < 0) throw tarvo::test::FirebirdServerError(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    ::execvp(command[0], command.data());
    std::cerr << "fbserver-host: cannot run " << command[0] << ": " << std::strerror(errno) << '\n';
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: fbserver-host COMMAND [ARGUMENTS...]\n";
    return 2;
  }
  std::vector<char*> command(argv + 1, argv + argc);
  command.push_back(nullptr);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
      ::execvp(command[0], command.data());
      return 127;
    }
  try {
    FirebirdServer server(true);
    int port = 0;
    const int listener = Listen(port);
    ::setenv(tarvo::test::host::kHostPortVariable, std::to_string(port).c_str(), 1);
    ::setenv(tarvo::test::host::kServerPortVariable, std::to_string(server.Port()).c_str(), 1);
    ::setenv(tarvo::test::host::kRootVariable, server.Root().c_str(), 1);
    ::setenv(tarvo::test::host::kPasswordVariable, server.Password().c_str(), 1);
    std::mutex lock;
    std::thread([&server, &lock, listener] {
      for (;;) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          return;
        }
        std::thread(Serve, std::ref(server), std::ref(lock), connection).detach();
      }
    }).detach();
    const int status = Run(command);
    // The server goes with its requests: none is being answered once the lock is held, and
    // none is taken after it (the threads that wait for one end with the process).
    lock.lock();
    server.Stop();
    if (!std::getenv("TARVO_KEEP_FB_ROOT")) {
      std::error_code ec;
      std::filesystem::remove_all(server.Root(), ec);
    }
    std::cout << std::flush;
    std::_Exit(status);
  } catch (const std::exception& e) {
    std::cerr << "fbserver-host: " << e.what() << '\n';
    return 2;
  }
}
