/*
 * Passes command lines from the driver to a helper process over two pipes and brings back what
 * each command printed. RunProcess hands its arguments to the one Launcher, whose helper loop
 * forks and executes the command, reads its output to the end and answers with it, a failure mark
 * if needed and the peak memory. Each request gets one answer before the next is sent, so
 * StartLauncher has to run before the first RunProcess and calls must not overlap.
 */
#include "Processes.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::bench {

namespace {

// Runs one import process and returns what it printed, then "WAIT_RSS <KiB>".
std::string StartImport(const std::vector<std::string>& args) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only standard output goes into the pipe; what the child writes to standard error stays on
    // the inherited one and is absent from the result.
    dup2(pipeFd[1], 1);
    close(pipeFd[0]);
    close(pipeFd[1]);
    std::vector<char*> argv;
    for (auto a : args) argv.push_back(strdup(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit leaves the stdio buffers copied from the launcher
    // unflushed, and 127 makes the parent add FAILED.
    _exit(127);
  }
  // The parent's own write end has to go before the loop: read reports the end only when no
  // process holds that end open.
  close(pipeFd[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFd[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(pipeFd[0]);
  int status = 0;
  rusage usage{};
  // Waiting comes after reading, since a child that prints more than the pipe holds would block
  // forever if nobody emptied it. The usage is this child's, not a maximum over earlier ones.
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "FAILED\n";
  return out + "WAIT_RSS " + std::to_string(usage.ru_maxrss) + "\n";
}

// The import and floor processes are started by a small process forked before this one loads
// anything: a process started with fork and exec inherits the high-water mark of its parent in
// ru_maxrss. Requests are one line each: tab-separated
// arguments, then NAME=VALUE settings; the answer ends with a line "END".
struct Launcher {
  int toLauncher = -1, fromLauncher = -1;

  void Start() {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      // With this copy of the write end closed, getline meets end of file once the driver is gone,
      // and the launcher leaves its loop.
      close(down[1]);
      close(up[0]);
      FILE* in = fdopen(down[0], "r");
      char* line = nullptr;
      size_t cap = 0;
      while (getline(&line, &cap, in) > 0) {
        std::vector<std::string> args;
        std::istringstream fields(std::string(line, strcspn(line, "\n")));
        for (std::string f; std::getline(fields, f, '\t');) {
          // "ENV:BENCH_VIEW=quiet" has its '=' at 14, so substr(4, 10) is the name and the rest
          // the value. The setting is made in the launcher itself, whose children inherit it.
          const auto eq = f.find('=');
          if (f.rfind("ENV:", 0) == 0 && eq != std::string::npos)
            setenv(f.substr(4, eq - 4).c_str(), f.substr(eq + 1).c_str(), 1);
          else args.push_back(f);
        }
        const std::string answer = StartImport(args) + "END\n";
        for (std::size_t done = 0; done < answer.size();) {
          const ssize_t n = write(up[1], answer.data() + done, answer.size() - done);
          if (n <= 0) _exit(1);
          done += static_cast<std::size_t>(n);
        }
      }
      _exit(0);
    }
    close(down[0]);
    close(up[1]);
    toLauncher = down[1];
    fromLauncher = up[0];
  }

  std::string Run(const std::vector<std::string>& args) {
    std::string request;
    // The launcher keeps the environment it was forked with, so these variables travel with each
    // request; an unset one is not sent.
    for (const char* name : {"FIREBIRD", "FIREBIRD_LOCK", "FIREBIRD_MSG", "FIREBIRD_TMP", "ISC_PASSWORD", "BENCH_VIEW",
                             "BENCH_LOTE", "BENCH_NO_AUTO_UNDO", "QT_QPA_PLATFORM"})
      if (const char* v = std::getenv(name)) request += std::string("ENV:") + name + "=" + v + "\t";
    // Tab and newline separate fields and requests, so no argument may contain either.
    for (std::size_t i = 0; i < args.size(); ++i) request += (i ? "\t" : "") + args[i];
    request += "\n";
    if (write(toLauncher, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
      throw std::runtime_error("the launcher is gone");
    std::string out;
    char buffer[4096];
    // An answer can arrive in several reads; it is complete when its last four bytes are the END
    // line.
    while (out.size() < 4 || out.compare(out.size() - 4, 4, "END\n") != 0) {
      const ssize_t n = read(fromLauncher, buffer, sizeof buffer);
      if (n <= 0) throw std::runtime_error("the launcher is gone");
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
};

Launcher launcher;

}  // namespace

void StartLauncher() { launcher.Start(); }

std::string RunProcess(const std::vector<std::string>& args, const char* what) {
  const std::string out = launcher.Run(args);
  if (out.find("\nFAILED\n") != std::string::npos || out.rfind("FAILED\n", 0) == 0)
    throw std::runtime_error(std::string("the ") + what + " process failed:\n" + out);
  return out;
}

// The line must start with the prefix, which is cut by length and not checked. Empty fields
// between bars are kept: "STEP a||b" gives "a", "" and "b".
std::vector<std::string> ReportFields(const std::string& line, const std::string& prefix) {
  std::vector<std::string> f;
  std::istringstream fields(line.substr(prefix.size()));
  for (std::string x; std::getline(fields, x, '|');) f.push_back(x);
  return f;
}

// Splits at white space only: quotes have no effect, and an empty wrap gives no words.
std::vector<std::string> WrapWords(const std::string& wrap) {
  std::vector<std::string> args;
  std::istringstream words(wrap);
  for (std::string w; words >> w;) args.push_back(w);
  return args;
}

}  // namespace tarvo::bench
