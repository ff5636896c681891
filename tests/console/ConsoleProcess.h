#pragma once
// Runs the console program as a process of its own, the way a script or an operator runs it:
// with its own environment, its standard input from nowhere, from a pipe that stays open, or
// from a terminal (a pseudo-terminal the test types into), and its outputs captured; with what
// a shell may do to it besides (descriptors closed, signals ignored, a file size limit, an
// output reader that goes away, signals sent while it runs).
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::test {

struct ConsoleResult {
  int exitCode = -1;      // the exit status, or 128 + the signal that ended it
  bool timedOut = false;  // killed after the time limit
  std::string out;        // standard output (on a terminal: everything the terminal showed)
  std::string err;        // standard error (empty on a terminal)
  std::chrono::duration<double> elapsed{};
  // On a terminal: whether its echo was on once the program had ended.
  std::optional<bool> terminalEcho;
};

enum class ConsoleInput {
  Nothing,   // /dev/null
  OpenPipe,  // a pipe that is never written to nor closed while the program runs
  Terminal,  // a pseudo-terminal for input and both outputs
};

// A signal sent to the program once its output or its error output holds `when` (and the
// signal before it in the list was sent).
struct ConsoleSignal {
  std::string when;
  int signal = 0;
  std::function<void()> before;  // done just before the signal is sent (may be empty)
};

struct ConsoleCall {
  std::string program;                 // the executable
  std::vector<std::string> arguments;  // after the program's name
  // Variables set for the program (over the test's own environment, from which ISC_PASSWORD,
  // ISC_USER and VALDRIM_SERVIDOR are removed first); nullopt removes a variable.
  std::map<std::string, std::optional<std::string>> environment;
  ConsoleInput input = ConsoleInput::Nothing;
  // On a terminal: called with what the terminal has shown so far, whenever more arrives;
  // returns what to type next (empty: nothing).
  std::function<std::string(const std::string& shown)> type;
  std::chrono::seconds limit{120};
  // Done in the child just before exec, after its standard streams are set: what a shell
  // does there (close a descriptor, ignore a signal, limit file sizes, change folder). Only
  // what is safe between fork and exec.
  std::function<void()> inChild;
  // The test closes its end of the standard output once the first line has come, as
  // "| head -1" does (not on a terminal).
  bool closeOutputAfterFirstLine = false;
  std::vector<ConsoleSignal> signals;
};

ConsoleResult RunConsole(const ConsoleCall& call);

}  // namespace tarvo::test
