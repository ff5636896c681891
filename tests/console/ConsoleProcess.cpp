/*
 * Runs a program as a child process and returns its output, exit code and running time. The child
 * gets either a pseudo-terminal or separate pipes, with an environment built from the caller's own
 * plus the call's changes. One poll loop then gathers the output, and what has arrived so far
 * decides when signals are sent and text is typed. The loop ends when every output has closed or
 * the time limit has passed, and only then is the child reaped.
 */
#include "ConsoleProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tarvo::test {
namespace {

// Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c".
std::vector<std::string> EnvironmentFor(const ConsoleCall& call) {
  std::map<std::string, std::string> variables;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    variables[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Dropped before the call's own changes, so these four reach the child only when the call sets
  // them.
  for (const char* name : {"ISC_PASSWORD", "ISC_USER", "VALDRIM_SERVIDOR", "VALDRIM_BANCO"}) variables.erase(name);
  // An entry without a value removes an inherited variable, which differs from setting it to an
  // empty text.
  for (const auto& [name, value] : call.environment) {
    if (value) variables[name] = *value;
    else variables.erase(name);
  }
  std::vector<std::string> list;
  for (const auto& [name, value] : variables) list.push_back(name + "=" + value);
  return list;
}

// Null-terminated array in the form execve takes. The pointers lead into the strings in owned, so
// that vector must stay unchanged while they are in use.
struct CStrings {
  std::vector<std::string> owned;
  std::vector<char*> pointers;
  explicit CStrings(std::vector<std::string> strings) : owned(std::move(strings)) {
    for (std::string& s : owned) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
};

[[noreturn]] void Exec(const CStrings& argv, const CStrings& env) {
  ::execve(argv.pointers[0], argv.pointers.data(), env.pointers.data());
  ::_exit(127);
}

}  // namespace

ConsoleResult RunConsole(const ConsoleCall& call) {
  std::vector<std::string> argv = {call.program};
  argv.insert(argv.end(), call.arguments.begin(), call.arguments.end());
  // Built before the fork, so the child finds both arrays ready.
  const CStrings args(argv), env(EnvironmentFor(call));
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + call.limit;
  ConsoleResult result;

  pid_t pid = -1;
  int outRead = -1, errRead = -1, inWrite = -1, terminal = -1;
  if (call.input == ConsoleInput::Terminal) {
    // On a terminal, standard output and error share one descriptor: everything lands in
    // result.out and result.err stays empty.
    pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid == 0) {
      if (call.inChild) call.inChild();
      Exec(args, env);
    }
    outRead = terminal;
  } else {
    int out[2], err[2], in[2] = {-1, -1};
    if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
    if (call.input == ConsoleInput::OpenPipe && ::pipe(in) != 0) throw std::runtime_error("pipe failed");
    pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
      const int input = call.input == ConsoleInput::OpenPipe ? in[0] : ::open("/dev/null", O_RDONLY);
      ::dup2(input, 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::setsid();  // no controlling terminal either
      if (call.inChild) call.inChild();
      Exec(args, env);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (in[0] >= 0) ::close(in[0]);
    outRead = out[0];
    errRead = err[0];
    inWrite = in[1];
  }

  // Does one read and returns false once the stream has ended and been closed.
  auto collect = [&](int& fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) return true;
    // Echo has to be read before the close below, while the descriptor is still valid.
    if (fd == terminal) {
      termios settings{};
      if (::tcgetattr(terminal, &settings) == 0) result.terminalEcho = (settings.c_lflag & ECHO) != 0;
    }
    ::close(fd);  // the end (a terminal whose program has ended reads EIO)
    // Minus one takes the stream out of the poll set; the main loop stops when both are minus one.
    fd = -1;
    return false;
  };

  std::size_t signalled = 0;
  auto signal = [&] {
    while (signalled < call.signals.size()) {
      const ConsoleSignal& next = call.signals[signalled];
      // Signals go strictly in order, so one whose text has not appeared holds back those after
      // it. Searching the whole output also finds a text split between two reads.
      if (result.out.find(next.when) == std::string::npos && result.err.find(next.when) == std::string::npos) return;
      if (next.before) next.before();
      ::kill(pid, next.signal);
      ++signalled;
    }
  };

  while (outRead >= 0 || errRead >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd fds[2];
    nfds_t count = 0;
    if (outRead >= 0) fds[count++] = {outRead, POLLIN, 0};
    if (errRead >= 0) fds[count++] = {errRead, POLLIN, 0};
    const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 200)));
    // An interrupted poll leaves revents at zero, so the loop below skips each entry and the
    // deadline is checked again.
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == outRead) {
        const bool more = collect(outRead, result.out);
        signal();
        if (more && terminal >= 0 && call.type) {
          // The callback sees all output so far, not just the new part, and returns an empty text
          // to type nothing.
          const std::string typed = call.type(result.out);
          if (!typed.empty() && ::write(terminal, typed.data(), typed.size()) < 0) break;
        }
        if (more && call.closeOutputAfterFirstLine && terminal < 0 && result.out.find('\n') != std::string::npos) {
          ::close(outRead);
          outRead = -1;
        }
      } else {
        collect(errRead, result.err);
        signal();
      }
    }
  }
  if (outRead >= 0) ::close(outRead);
  if (errRead >= 0) ::close(errRead);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Held open until the child has ended, so its standard input does not end early.
  if (inWrite >= 0) ::close(inWrite);
  // A child killed by a signal gives 128 plus its number: SIGKILL at the time limit gives 128 + 9
  // = 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.elapsed = std::chrono::steady_clock::now() - start;
  return result;
}

}  // namespace tarvo::test
