#pragma once
// The floor child: a minimal program that makes, per row, the requests the import makes, with
// the same values, through the client library's C API and nothing else, in a process of its
// own (this program started again with --floor); and what the driver reads of it.
#include <ibase.h>

#include <string>
#include <vector>

namespace tarvo::bench {

struct FloorStep {
  std::string stage;
  long long rows = 0;
  double seconds = 0;               // preparing the statements and writing the rows
  double setupSeconds = 0;          // preparing the statements
  double recordSeconds = 0;         // writing the rows
  double recordLibrarySeconds = 0;  // of recordSeconds, inside the client library
};

// Both floors' own calls to the client library: a failed call is thrown with the client's
// message after `what`; the attachment is SYSDBA's, in ISO8859_1 and dialect 3, as the import's.
void Check(const ISC_STATUS* status, const std::string& what);
isc_db_handle AttachAsSysdba(const std::string& name, const std::string& password);

// In the child: reads every row's values back from `source` (not timed), then writes them into
// `target`, and prints what it measured.
int RunFloorChild(const std::string& source, const std::string& target);

// In the driver: runs one floor child (behind `wrap`, if given) and reads what it printed.
std::vector<FloorStep> RunFloorProcess(const std::string& self, const std::string& wrap, const std::string& source,
                                       const std::string& target);

}  // namespace tarvo::bench
