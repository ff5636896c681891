#pragma once
// Starting the benchmark's child processes (the import and the floor) and reading what they print.
#include <string>
#include <vector>

namespace tarvo::bench {

// Forks the launcher, the small process that starts every child. Called before this process
// loads anything: a process started with fork and exec inherits the high-water mark of its
// parent in ru_maxrss.
void StartLauncher();

// Runs a child process of this benchmark through the launcher and returns what it printed,
// then "WAIT_RSS <KiB>" (its peak resident memory as wait4 gives it). Throws when it failed;
// `what` names it in the message.
std::string RunProcess(const std::vector<std::string>& args, const char* what);

// The '|'-separated fields of a child's report line, after its `prefix` ("STEP ", "FLOOR ").
std::vector<std::string> ReportFields(const std::string& line, const std::string& prefix);

// The words of a --wrap command, to go in front of a child's own arguments.
std::vector<std::string> WrapWords(const std::string& wrap);

}  // namespace tarvo::bench
