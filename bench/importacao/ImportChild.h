#pragma once
// The import child: the whole import of a store through the import window itself, in a process
// of its own (this program started again with --ours), and what the driver reads of it.
#include <string>
#include <vector>

namespace tarvo::bench {

struct OursResult {
  struct Step {
    std::string name;
    long long read = 0, written = 0, dropped = 0, skipped = 0;
    double seconds = 0;
    double setupSeconds = -1;          // -1: a step without a source table
    double recordSeconds = 0;          // after the set-up (a step without a source table: all of it)
    double recordLibrarySeconds = -1;  // of recordSeconds, inside the client library
  };
  std::vector<Step> steps;
  double total = 0;
  long rssKiB = 0;
  long rssKiBWait = 0;  // as the parent sees it through wait4
  long hwmKiB = 0;      // VmHWM of the import process
  std::vector<std::string> boxes;
};

// In the child: runs the import of `store` into the database in `programFolder` on `server`
// (empty: direct local access) and prints what it measured, one figure a line. The window is
// the import window's own unless BENCH_VIEW says "no-repaint" or "quiet"; "console" and
// "console-terminal" run it through the console program's view instead.
int RunOurs(int argc, char** argv, const std::string& server, const std::string& programFolder,
            const std::string& store);

// In the driver: runs one import child (behind `wrap`, if given) and reads what it printed.
OursResult RunChild(const std::string& self, const std::string& wrap, const std::string& server,
                    const std::string& programFolder, const std::string& store);

}  // namespace tarvo::bench
