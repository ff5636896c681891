#include "Measuring.h"

#include <sys/resource.h>

#include <fstream>
#include <string>
#include <type_traits>
#include <utility>

#include "FbClientHooks.h"

namespace tarvo::bench {

long PeakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The high-water mark of this process image alone (VmHWM). ru_maxrss of a process started with
// fork and exec also counts the high-water mark of the image it replaced, the copy of its parent.
long HighWaterKiB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// ---------------------------------------------------------------------------------------------
// Time spent inside the client library, measured the same way in the import and in the floor:
// each function of the library's table gets a wrapper that adds the time of the call to one
// total. What a process spends outside the library is then its own work, apart from the
// server's, whose speed varies from one process to the next on a small virtual machine.

namespace {

Clock::duration libraryTime{};

template <auto Member,
          typename Fn = std::remove_reference_t<decltype(std::declval<tarvo::firebird::FbClient&>().*Member)>>
struct TimedCall;

template <auto Member, typename R, typename... A>
struct TimedCall<Member, R (*)(A...)> {
  static inline R (*original)(A...) = nullptr;
  static R Call(A... a) {
    const auto t0 = Clock::now();
    R r = original(a...);
    libraryTime += Clock::now() - t0;
    return r;
  }
  static void Install(tarvo::firebird::FbClient& c) {
    original = c.*Member;
    c.*Member = &Call;
  }
};

}  // namespace

// Loads the client library now and wraps the functions of its table that talk to the server
// (all but the variadic start of a transaction, made once per process).
void MeasureLibraryTime() {
  using tarvo::firebird::FbClient;
  FbClient& c = tarvo::firebird::ClientTableForMeasuring();
  TimedCall<&FbClient::attach_database>::Install(c);
  TimedCall<&FbClient::detach_database>::Install(c);
  TimedCall<&FbClient::commit_retaining>::Install(c);
  TimedCall<&FbClient::commit_transaction>::Install(c);
  TimedCall<&FbClient::rollback_transaction>::Install(c);
  TimedCall<&FbClient::dsql_allocate_statement>::Install(c);
  TimedCall<&FbClient::dsql_prepare>::Install(c);
  TimedCall<&FbClient::dsql_describe>::Install(c);
  TimedCall<&FbClient::dsql_describe_bind>::Install(c);
  TimedCall<&FbClient::dsql_sql_info>::Install(c);
  TimedCall<&FbClient::dsql_execute>::Install(c);
  TimedCall<&FbClient::dsql_execute2>::Install(c);
  TimedCall<&FbClient::dsql_fetch>::Install(c);
  TimedCall<&FbClient::dsql_free_statement>::Install(c);
}

double LibrarySeconds() { return std::chrono::duration<double>(libraryTime).count(); }

}  // namespace tarvo::bench
