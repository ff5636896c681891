// The import benchmark: the whole import of a store, through the import run with a window of
// real widgets (status label and progress gauge, event handling after every record), against a
// private Firebird 3 server on loopback, over TCP and through direct local access; then the
// floor: a minimal program that makes the same requests per row with the same values through
// the client library's C API and nothing else, on fresh databases of the same layout.
//
//   bench_importacao --store FOLDER [--access tcp,local] [--forced-writes off|on] [--db-dir DIR]
//                    [--wrap "COMMAND ..."] [--wrap-floor "COMMAND ..."]
//                    [--view full|no-repaint|quiet|console|console-terminal] [--repeat N] [--no-floor] [--server-floor-only] [--keep]
//                    [--lote N[,N...]] [--delays MS[,MS...]]
//
// --lote sets the rows per block of our import (1, the default: the window's row-by-row
// protocol). --delays measures the link instead (see NetworkMain): over TCP through a delay
// proxy of our own (DelayProxy.cpp) adding each round trip given, ours with each --lote and the
// floor.
//
// --view takes parts of the window away to show what they cost (full, the default, is the
// import window's behaviour): no-repaint draws no gauge per record, quiet also handles no
// messages. console runs the import through the console program's view instead of the window,
// as a script runs it (a line per stage); console-terminal draws its progress line as on a
// terminal (into /dev/null).
//
// Each import runs in a child process of its own (this program started again with --ours), so
// its peak resident memory is its own; --wrap puts a command in front of it (valgrind, perf).
// The floor, too, is a fresh process of its own (started with --floor, behind --wrap-floor if
// given): it reads every row's values back from our first imported database, through the
// server, into memory first, so that only the requests are timed.
//
// The driver is this file: the options, the server and its databases, the order of the
// children, and the report. The children are ImportChild.cpp and FloorChild.cpp; Processes.cpp
// starts them, Measuring.cpp holds the clocks and memory figures both use.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "DelayProxy.h"
#include "FirebirdServer.h"
#include "FloorChild.h"
#include "ImportChild.h"
#include "Measuring.h"
#include "Processes.h"
#include "ServerFloor.h"

namespace fs = std::filesystem;

namespace tarvo::bench {
namespace {

// A stage name padded to `width` characters (the names hold accented letters: UTF-8).
std::string Padded(const std::string& name, std::size_t width = 14) {
  std::size_t chars = 0;
  for (unsigned char c : name) chars += (c & 0xC0) != 0x80;
  return name + std::string(chars < width ? width - chars : 0, ' ');
}

double Rate(long long rows, double seconds) { return seconds > 0 ? static_cast<double>(rows) / seconds : 0; }

// Two ratios per stage: the whole stage, set-up included (ours opens the .DBF, prepares and
// runs the writer's select, prepares its insert and shows the stage; the floor prepares its
// insert), and the records alone, after the set-up.
void Report(const std::string& access, const OursResult& ours, const std::vector<FloorStep>* floor) {
  std::printf("\n== %s ==\n", access.c_str());
  std::printf("%-14s %7s | %-24s | %-20s | %-31s\n", "", "", "whole stage", "set-up ms", "records, rows/s");
  std::printf("%-14s %7s | %8s %8s %6s | %6s %6s %6s | %11s %11s %6s\n", "stage", "rows", "ours s", "floor s", "ratio",
              "ours", "floor", "diff", "ours", "floor", "ratio");
  for (const auto& s : ours.steps) {
    const FloorStep* f = nullptr;
    if (floor)
      for (const auto& x : *floor)
        if (x.stage == s.name) f = &x;
    const double recordRate = Rate(s.written, s.recordSeconds);
    if (f) {
      // The one-row global section has no set-up of ours apart: the floor's counts whole too.
      const double frecordRate = Rate(f->rows, s.setupSeconds < 0 ? f->seconds : f->recordSeconds);
      const double stageRatio = Rate(s.written, s.seconds) / Rate(f->rows, f->seconds);
      if (s.setupSeconds < 0)
        std::printf("%s %7lld | %8.3f %8.3f %6.3f | %6s %6s %6s | %11.0f %11.0f %6.3f%s\n", Padded(s.name).c_str(),
                    s.written, s.seconds, f->seconds, stageRatio, "-", "-", "-", recordRate, frecordRate,
                    recordRate / frecordRate, f->rows != s.written ? "  (row counts differ)" : "");
      else
        std::printf("%s %7lld | %8.3f %8.3f %6.3f | %6.2f %6.2f %6.2f | %11.0f %11.0f %6.3f%s\n",
                    Padded(s.name).c_str(), s.written, s.seconds, f->seconds, stageRatio, s.setupSeconds * 1e3,
                    f->setupSeconds * 1e3, (s.setupSeconds - f->setupSeconds) * 1e3, recordRate, frecordRate,
                    recordRate / frecordRate, f->rows != s.written ? "  (row counts differ)" : "");
    } else {
      std::printf("%s %7lld | %8.3f %8s %6s | %6.2f %6s %6s | %11.0f\n", Padded(s.name).c_str(), s.written, s.seconds,
                  "-", "-", s.setupSeconds < 0 ? 0.0 : s.setupSeconds * 1e3, "-", "-", recordRate);
    }
    if (s.dropped || s.skipped)
      std::printf("%-14s   read %lld, dropped %lld, skipped %lld\n", "", s.read, s.dropped, s.skipped);
  }
  std::printf("total import (Button1Click, connect to close): %.3f s\n", ours.total);
  std::printf(
      "peak RSS of the import process: %.1f MiB (getrusage ru_maxrss in the process; %.1f MiB by wait4; VmHWM %.1f "
      "MiB)\n",
      static_cast<double>(ours.rssKiB) / 1024.0, static_cast<double>(ours.rssKiBWait) / 1024.0,
      static_cast<double>(ours.hwmKiB) / 1024.0);
  for (const auto& b : ours.boxes) std::printf("box: %.160s\n", b.c_str());
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The records of each stage split into the time inside the client library and the time outside
// it, per row. Outside the library the floor does next to nothing, so ours minus the floor's is
// what our own code adds to a row. Inside, both make the same requests, yet the server in one
// process can be a fifth slower than in the next on this kind of machine; the last column
// therefore gives the ratio both sides would have with the same library time, the floor's:
// (floor library + floor own) / (floor library + our own).
void ReportOwnTime(const std::vector<OursResult>& ours, const std::vector<std::vector<FloorStep>>& floor) {
  std::printf("records, microseconds per row: inside the client library and outside it (own work)\n");
  std::printf("%-14s | %-15s | %-22s | %-s\n", "", "library", "own", "ratio at the floor's library time");
  std::printf("%-14s | %7s %7s | %6s %6s %8s | %6s %6s\n", "stage", "ours", "floor", "ours", "floor", "diff", "best",
              "median");
  for (std::size_t i = 0; i < ours.front().steps.size(); ++i) {
    const std::string& name = ours.front().steps[i].name;
    double oLib = 1e300, oOwn = 1e300, fLib = 1e300, fOwn = 1e300;
    std::vector<double> ratios;
    for (std::size_t k = 0; k < ours.size() && k < floor.size(); ++k) {
      if (i >= ours[k].steps.size()) continue;
      const auto& o = ours[k].steps[i];
      const FloorStep* f = nullptr;
      for (const auto& x : floor[k])
        if (x.stage == name) f = &x;
      if (!f || o.setupSeconds < 0 || o.recordLibrarySeconds < 0 || o.written == 0 || f->rows == 0) continue;
      const double perO = 1e6 / static_cast<double>(o.written), perF = 1e6 / static_cast<double>(f->rows);
      const double ol = o.recordLibrarySeconds * perO, oo = (o.recordSeconds - o.recordLibrarySeconds) * perO;
      const double fl = f->recordLibrarySeconds * perF, fo = (f->recordSeconds - f->recordLibrarySeconds) * perF;
      oLib = std::min(oLib, ol);
      oOwn = std::min(oOwn, oo);
      fLib = std::min(fLib, fl);
      fOwn = std::min(fOwn, fo);
      ratios.push_back((fl + fo) / (fl + oo));
    }
    if (ratios.empty()) continue;
    std::printf("%s | %7.2f %7.2f | %6.2f %6.2f %8.2f | %6.3f %6.3f\n", Padded(name).c_str(), oLib, fLib, oOwn, fOwn,
                oOwn - fOwn, (fLib + fOwn) / (fLib + oOwn), Median(ratios));
  }
}

// The link between the import and a store's server: every run of ours (row by row and in blocks)
// and of the floor goes over TCP through a delay proxy, for each added round trip, each in
// fresh databases, alternating their order from one repetition to the next. Prints rows a
// second over the stages that copy records, round trips per row counted at the proxy, and the
// time 150 000 rows would take at that rate.
void NetworkMain(const std::string& self, const std::string& store, const std::string& forcedWrites,
                 const std::vector<double>& delays, const std::vector<int>& lotes, int repeat, bool floor,
                 bool rowFloor, tarvo::test::FirebirdServer& server,
                 const std::function<std::string(const std::string&)>& newDatabase) {
  struct Figures {
    std::vector<double> rates;   // rows a second, one per repetition
    std::vector<double> totals;  // seconds of the whole import (connect to close), one per repetition
    double roundTripsPerRow = 0;
    long long rows = 0;
    long hwmKiB = 0;
  };
  for (double delay : delays) {
    const double measured = DelayProxy::MeasureRoundTrip(delay / 2, 50);
    std::printf("\n== added round trip %.1f ms (%.2f ms each way); ping-pong through the proxy: %.2f ms ==\n", delay,
                delay / 2, measured);
    std::fflush(stdout);
    DelayProxy proxy(server.Port(), delay / 2);
    const std::string via = "127.0.0.1/" + std::to_string(proxy.Port());
    std::map<std::string, Figures> figures;
    std::vector<std::string> order;
    std::string floorSource;
    std::vector<double> serverFloor;  // seconds of the server's own load, one per repetition
    const std::string floorFiles = server.Root() + "/floor-files";
    bool exported = false;
    for (int rep = 1; rep <= repeat; ++rep) {
      std::vector<std::function<void()>> runs;
      for (int lote : lotes) {
        runs.push_back([&, lote] {
          const std::string db =
              newDatabase("net-" + std::to_string(delay) + "-ours-" + std::to_string(lote) + "-" + std::to_string(rep));
          setenv("BENCH_LOTE", std::to_string(lote).c_str(), 1);
          proxy.ResetCounts();
          const OursResult o = RunChild(self, "", via, fs::path(db).parent_path().string() + "/", store);
          const std::int64_t trips = proxy.RoundTrips();
          long long rows = 0;
          double seconds = 0;
          for (const auto& st : o.steps)
            if (st.setupSeconds >= 0) {
              rows += st.written;
              seconds += st.recordSeconds;
            }
          const std::string key = lote == 1 ? "row by row" : "blocks of " + std::to_string(lote);
          if (!figures.count(key)) order.push_back(key);
          Figures& f = figures[key];
          f.rates.push_back(Rate(rows, seconds));
          f.totals.push_back(o.total);
          f.roundTripsPerRow = rows ? static_cast<double>(trips) / static_cast<double>(rows) : 0;
          f.rows = rows;
          f.hwmKiB = std::max(f.hwmKiB, o.hwmKiB);
          if (floorSource.empty()) floorSource = server.ServerString() + ":" + db;
          std::string stages;
          for (const auto& st : o.steps) {
            char part[96];
            std::snprintf(part, sizeof part, " %s %.3f", st.name.c_str(), st.seconds);
            stages += part;
          }
          std::printf("  %-16s %2d: %8.1f rows/s  %.3f round trips a row  whole import %.2f s; stages, s:%s\n",
                      key.c_str(), rep, f.rates.back(), f.roundTripsPerRow, o.total, stages.c_str());
          std::fflush(stdout);
        });
      }
      if (floor)
        runs.push_back([&] {
          // The server's own load of the rows our first import wrote, through the same proxy.
          if (!exported) {
            ExportForServerFloor(server, floorSource.substr(floorSource.find(':') + 1), floorFiles);
            exported = true;
          }
          const std::string db = newDatabase("net-" + std::to_string(delay) + "-server-floor-" + std::to_string(rep));
          serverFloor.push_back(RunServerFloorProcess(self, via + ":" + db, floorFiles));
          std::printf("  %-16s %2d: whole load %.2f s%s\n", "server's floor", rep, serverFloor.back(),
                      rep == 1 ? (SameRows(server, floorSource.substr(floorSource.find(':') + 1), db)
                                      ? "  (the same rows as ours)"
                                      : "  (ROWS DIFFER FROM OURS)")
                               : "");
          std::fflush(stdout);
        });
      if (floor && rowFloor)
        runs.push_back([&] {
          const std::string db = newDatabase("net-" + std::to_string(delay) + "-floor-" + std::to_string(rep));
          proxy.ResetCounts();
          const auto steps = RunFloorProcess(self, "", floorSource, via + ":" + db);
          const std::int64_t trips = proxy.RoundTrips();
          long long rows = 0;
          double seconds = 0;
          for (const auto& st : steps)
            if (st.setupSeconds >= 0 && st.stage != "Seção global") {
              rows += st.rows;
              seconds += st.recordSeconds;
            }
          if (!figures.count("floor")) order.push_back("floor");
          Figures& f = figures["floor"];
          f.rates.push_back(Rate(rows, seconds));
          f.roundTripsPerRow = rows ? static_cast<double>(trips) / static_cast<double>(rows) : 0;
          f.rows = rows;
          std::printf("  %-16s %2d: %8.1f rows/s  %.3f round trips a row\n", "floor", rep, f.rates.back(),
                      f.roundTripsPerRow);
          std::fflush(stdout);
        });
      // Ours first on the first repetition (the floor reads its values from our database),
      // then the order turns round each time.
      if (rep % 2 == 0 && !floorSource.empty()) std::reverse(runs.begin(), runs.end());
      for (auto& run : runs) run();
    }
    std::printf("forced writes %s, rows/s over the stages that copy records:\n", forcedWrites.c_str());
    std::printf("%-16s | %9s %9s | %9s | %8s | %s\n", "", "best", "median", "trips/row", "x row",
                "150 000 rows (best) | whole import best / median");
    const double rowByRow = figures.count("row by row") ? *std::max_element(figures["row by row"].rates.begin(),
                                                                            figures["row by row"].rates.end())
                                                        : 0;
    for (const std::string& key : order) {
      const Figures& f = figures[key];
      const double best = *std::max_element(f.rates.begin(), f.rates.end());
      const double seconds = best > 0 ? 150000 / best : 0;
      const std::string whole =
          f.totals.empty() ? std::string()
                           : " | " + std::to_string(*std::min_element(f.totals.begin(), f.totals.end())).substr(0, 6) +
                                 " / " + std::to_string(Median(f.totals)).substr(0, 6) + " s";
      std::printf("%-16s | %9.1f %9.1f | %9.3f | %8.2f | %5.0f s (%.1f min)%s%s\n", key.c_str(), best, Median(f.rates),
                  f.roundTripsPerRow, rowByRow > 0 ? best / rowByRow : 0, seconds, seconds / 60, whole.c_str(),
                  f.hwmKiB ? ("  peak RSS " + std::to_string(f.hwmKiB / 1024) + " MiB").c_str() : "");
    }
    if (!serverFloor.empty()) {
      const double best = *std::min_element(serverFloor.begin(), serverFloor.end());
      std::printf(
          "server's own floor (external tables, INSERT ... SELECT, one commit): %.2f / %.2f s (best / median)\n", best,
          Median(serverFloor));
      for (const std::string& key : order) {
        const Figures& f = figures[key];
        if (f.totals.empty()) continue;
        std::printf("  %-16s whole import / server's floor: %.2f (best) %.2f (median)\n", key.c_str(),
                    *std::min_element(f.totals.begin(), f.totals.end()) / best, Median(f.totals) / Median(serverFloor));
      }
    }
    // The server's own peak, over every run so far of this invocation (one server for all).
    std::ifstream status("/proc/" + std::to_string(server.Pid()) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0 || line.rfind("VmRSS:", 0) == 0) std::printf("server %s\n", line.c_str());
    std::fflush(stdout);
  }
}

int Main(int argc, char** argv) {
  std::string store, wrap, wrapFloor, accessList = "tcp,local", forcedWrites = "off", dbDir;
  std::vector<double> delays;
  std::vector<int> lotes = {1};
  bool floor = true, rowFloor = true, keep = false;
  int repeat = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--store") store = value();
    else if (a == "--access") accessList = value();
    else if (a == "--forced-writes") forcedWrites = value();
    else if (a == "--db-dir") dbDir = value();
    else if (a == "--wrap") wrap = value();
    else if (a == "--wrap-floor") wrapFloor = value();
    else if (a == "--view") setenv("BENCH_VIEW", value().c_str(), 1);
    else if (a == "--repeat") repeat = std::max(1, std::stoi(value()));
    else if (a == "--no-floor") floor = false;
    else if (a == "--server-floor-only") rowFloor = false;
    else if (a == "--no-auto-undo") setenv("BENCH_NO_AUTO_UNDO", "1", 1);
    else if (a == "--keep") keep = true;
    else if (a == "--delays") {
      std::istringstream in(value());
      for (std::string x; std::getline(in, x, ',');) delays.push_back(std::stod(x));
    } else if (a == "--lote") {
      lotes.clear();
      std::istringstream in(value());
      for (std::string x; std::getline(in, x, ',');) lotes.push_back(std::max(1, std::stoi(x)));
    } else throw std::runtime_error("unknown argument " + a);
  }
  if (store.empty())
    throw std::runtime_error(
        "usage: bench_importacao --store FOLDER [--access tcp,local] [--forced-writes off|on] [--db-dir DIR] [--wrap "
        "CMD] [--wrap-floor CMD] "
        "[--view full|no-repaint|quiet|console|console-terminal] [--repeat N] [--no-floor] [--server-floor-only] "
        "[--keep] "
        "[--lote N[,N...]] [--delays MS[,MS...]]");
  store = fs::absolute(store).string();
  std::vector<std::string> accesses;
  {
    std::istringstream in(accessList);
    for (std::string x; std::getline(in, x, ',');) accesses.push_back(x);
  }
  if (keep) setenv("TARVO_KEEP_FB_ROOT", "1", 1);
  StartLauncher();
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  std::printf("store: %s\n", store.c_str());
  std::printf("load average at start: %s\n", LoadAverage().c_str());
  std::fflush(stdout);

  tarvo::test::FirebirdServer server;
  AllowExternalFiles(server);  // the server's own floor reads its rows from external tables
  // The client library of this process and of the import processes: the private server's root,
  // where the direct-access engine also finds its configuration and keeps its lock files.
  setenv("FIREBIRD", server.Root().c_str(), 1);
  setenv("FIREBIRD_LOCK", (server.Root() + "/lock").c_str(), 1);
  setenv("FIREBIRD_MSG", server.Root().c_str(), 1);
  setenv("FIREBIRD_TMP", (server.Root() + "/tmp").c_str(), 1);
  setenv("ISC_PASSWORD", server.Password().c_str(), 1);
  std::printf("window: %s\n", std::getenv("BENCH_VIEW") ? std::getenv("BENCH_VIEW") : "full");
  std::printf("Firebird server on %s, root %s, forced writes %s\n", server.ServerString().c_str(),
              server.Root().c_str(), forcedWrites.c_str());

  std::vector<fs::path> madeDirs;  // in --db-dir, removed at the end unless --keep
  auto newDatabase = [&](const std::string& name) {
    const fs::path dir = (dbDir.empty() ? fs::path(server.Root()) / "db" : fs::path(dbDir)) / name;
    fs::create_directories(dir);
    if (!dbDir.empty()) madeDirs.push_back(dir);
    chmod(dir.c_str(), 0777);
    const std::string path = (dir / "VALDRIM.FDB").string();
    server.CreateDatabase(path);
    if (forcedWrites == "on") {
      const std::string cmd =
          "gfix -user SYSDBA -password '" + server.Password() + "' -write sync " + server.ServerString() + ":" + path;
      if (std::system(cmd.c_str()) != 0) throw std::runtime_error("gfix -write sync failed");
    }
    return path;
  };

  if (!delays.empty()) {
    NetworkMain(self, store, forcedWrites, delays, lotes, repeat, floor, rowFloor, server, newDatabase);
    std::printf("\nload average at end: %s\n", LoadAverage().c_str());
    return 0;
  }
  if (lotes.size() == 1) setenv("BENCH_LOTE", std::to_string(lotes.front()).c_str(), 1);

  // Each repetition imports into fresh databases and runs the floor right after each import,
  // on the same access, so both see the same machine; the report takes the best of each.
  struct Run {
    std::string access, server;
    std::vector<OursResult> ours;
    std::vector<std::vector<FloorStep>> floor;
  };
  std::vector<Run> runs;
  for (const auto& access : accesses) {
    if (access != "tcp" && access != "local") throw std::runtime_error("access is tcp or local, not " + access);
    runs.push_back({access, access == "tcp" ? server.ServerString() : "", {}, {}});
  }
  // The database the floor reads its values from: our first import on that access, always
  // read through the server. Read with the floor's own embedded engine, it would warm that
  // engine up (its code, its memory) before the floor's clock starts, while the import's
  // engine starts cold: on this machine that alone made the floor's first stage a tenth faster.
  std::map<std::string, std::string> floorSource;
  // Within a repetition the order alternates (the first needs our import before the floor, to
  // read the floor's values back from it), and the written pages of the one before are flushed
  // before each, so that neither pays for the other's disk writes.
  for (int rep = 1; rep <= repeat; ++rep) {
    for (Run& r : runs) {
      const std::string tag = r.access + "-" + std::to_string(rep);
      const std::string prefix = r.access == "tcp" ? server.ServerString() + ":" : "";
      auto runOurs = [&] {
        const std::string oursDb = newDatabase("ours-" + tag);
        sync();
        std::printf("import over %s (%d of %d) ... load %s\n", r.access.c_str(), rep, repeat, LoadAverage().c_str());
        std::fflush(stdout);
        r.ours.push_back(RunChild(self, wrap, r.server, fs::path(oursDb).parent_path().string() + "/", store));
        // Databases done with go at once: a dozen of them would fill the memory of a tmpfs.
        if (!floorSource.emplace(r.access, server.ServerString() + ":" + oursDb).second && !keep)
          fs::remove_all(fs::path(oursDb).parent_path());
      };
      auto runFloor = [&] {
        const std::string floorDb = newDatabase("floor-" + tag);
        sync();
        std::printf("floor over %s (%d of %d) ... load %s\n", r.access.c_str(), rep, repeat, LoadAverage().c_str());
        std::fflush(stdout);
        r.floor.push_back(RunFloorProcess(self, wrapFloor, floorSource.at(r.access), prefix + floorDb));
        if (!keep) fs::remove_all(fs::path(floorDb).parent_path());
      };
      const bool haveSource = floorSource.count(r.access) > 0;
      if (!floor) {
        runOurs();
      } else if (rep % 2 == 1 || !haveSource) {
        runOurs();
        runFloor();
      } else {
        runFloor();
        runOurs();
      }
    }
  }

  for (const Run& r : runs) {
    // The best of the repetitions, stage by stage.
    OursResult best = r.ours.front();
    for (const auto& o : r.ours) {
      for (std::size_t i = 0; i < best.steps.size() && i < o.steps.size(); ++i) {
        auto& b = best.steps[i];
        const auto& x = o.steps[i];
        b.seconds = std::min(b.seconds, x.seconds);
        b.setupSeconds = std::min(b.setupSeconds, x.setupSeconds);
        b.recordSeconds = std::min(b.recordSeconds, x.recordSeconds);
      }
      best.total = std::min(best.total, o.total);
      best.rssKiB = std::max(best.rssKiB, o.rssKiB);
      best.rssKiBWait = std::max(best.rssKiBWait, o.rssKiBWait);
      best.hwmKiB = std::max(best.hwmKiB, o.hwmKiB);
    }
    std::vector<FloorStep> bestFloor;
    if (floor) {
      bestFloor = r.floor.front();
      for (const auto& f : r.floor)
        for (std::size_t i = 0; i < bestFloor.size() && i < f.size(); ++i) {
          bestFloor[i].seconds = std::min(bestFloor[i].seconds, f[i].seconds);
          bestFloor[i].setupSeconds = std::min(bestFloor[i].setupSeconds, f[i].setupSeconds);
          bestFloor[i].recordSeconds = std::min(bestFloor[i].recordSeconds, f[i].recordSeconds);
        }
    }
    const std::string title = r.access == "tcp" ? "TCP on loopback" : "direct local access";
    Report(repeat > 1 ? title + ", best of " + std::to_string(repeat) + " per stage" : title, best,
           floor ? &bestFloor : nullptr);
    if (repeat > 1 && floor) {
      std::printf("each repetition, ratio per stage, whole stage / records:");
      for (std::size_t k = 0; k < r.ours.size(); ++k) {
        std::printf("\n  %zu:", k + 1);
        for (std::size_t i = 0; i < r.ours[k].steps.size() && i < r.floor[k].size(); ++i) {
          const auto& o = r.ours[k].steps[i];
          const auto& f = r.floor[k][i];
          std::printf(
              " %s %.3f/%.3f", o.name.c_str(), Rate(o.written, o.seconds) / Rate(f.rows, f.seconds),
              Rate(o.written, o.recordSeconds) / Rate(f.rows, o.setupSeconds < 0 ? f.seconds : f.recordSeconds));
        }
      }
      // The middle of the repetitions' ratios: less at the mercy of one lucky or unlucky run
      // of either side than the ratio of the bests.
      std::printf("\nmedian of the repetitions, records ratio:");
      for (std::size_t i = 0; i < r.ours.front().steps.size(); ++i) {
        std::vector<double> ratios;
        for (std::size_t k = 0; k < r.ours.size() && k < r.floor.size(); ++k) {
          if (i >= r.ours[k].steps.size() || i >= r.floor[k].size()) continue;
          const auto& o = r.ours[k].steps[i];
          const auto& f = r.floor[k][i];
          ratios.push_back(Rate(o.written, o.recordSeconds) /
                           Rate(f.rows, o.setupSeconds < 0 ? f.seconds : f.recordSeconds));
        }
        if (ratios.empty()) continue;
        std::printf(" %s %.3f", r.ours.front().steps[i].name.c_str(), Median(ratios));
      }
      std::printf("\n");
    }
    if (floor) ReportOwnTime(r.ours, r.floor);
  }
  std::printf("\nload average at end: %s\n", LoadAverage().c_str());
  if (!keep && !dbDir.empty()) {
    for (const auto& dir : madeDirs) fs::remove_all(dir);
    std::error_code ignored;
    fs::remove(dbDir, ignored);  // only when nothing else is in it
  }
  return 0;
}

}  // namespace
}  // namespace tarvo::bench

int main(int argc, char** argv) {
  try {
    if (argc == 5 && std::string(argv[1]) == "--ours")
      return tarvo::bench::RunOurs(argc, argv, argv[2], argv[3], argv[4]);
    if (argc == 4 && std::string(argv[1]) == "--floor") return tarvo::bench::RunFloorChild(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--server-floor") return tarvo::bench::ServerFloorChild(argv[2], argv[3]);
    return tarvo::bench::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_importacao: %s\n", e.what());
    return 1;
  }
}
