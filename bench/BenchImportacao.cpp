// The import benchmark: the whole import of a store, through the import run with a window of
// real widgets (status label and progress gauge, event handling after every record), against a
// private Firebird 3 server on loopback, over TCP and through direct local access; then the
// floor: a minimal program that makes the same requests per row with the same values through
// the client library's C API and nothing else, on fresh databases of the same layout.
//
//   bench_importacao --store FOLDER [--access tcp,local] [--forced-writes off|on] [--db-dir DIR]
//                    [--wrap "COMMAND ..."] [--wrap-floor "COMMAND ..."]
//                    [--view full|no-repaint|quiet] [--repeat N] [--no-floor] [--keep]
//
// --view takes parts of the window away to show what they cost (full, the default, is the
// import window's behaviour): no-repaint draws no gauge per record, quiet also handles no
// messages.
//
// Each import runs in a child process of its own (this program started again with --ours), so
// its peak resident memory is its own; --wrap puts a command in front of it (valgrind, perf).
// The floor, too, is a fresh process of its own (started with --floor, behind --wrap-floor if
// given): it reads every row's values back from our first imported database, through the
// server, into memory first, so that only the requests are timed.
#include <ibase.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FirebirdServer.h"
#include "import/ImportRun.h"
#include "import/ImportView.h"
#include "import/GaugeModel.h"
#include "app/UImportacaoTarvo.h"
#include "firebird/FbClientHooks.h"
#include "import/ValdrimSchema.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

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

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return s;
}

// ---------------------------------------------------------------------------------------------
// Time spent inside the client library, measured the same way in the import and in the floor:
// each function of the library's table gets a wrapper that adds the time of the call to one
// total. What a process spends outside the library is then its own work, apart from the
// server's, whose speed varies from one process to the next on a small virtual machine.

Clock::duration libraryTime{};

template <auto Member, typename Fn = std::remove_reference_t<decltype(std::declval<tarvo::firebird::FbClient&>().*Member)>>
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

// ---------------------------------------------------------------------------------------------
// The import, in the child process.

// The import window itself, offscreen, with its own status line, gauge and message handling;
// only the boxes are recorded instead of waiting for a click. Of the calls the run makes per
// record, only ProcessMessages passes through here, for the bookkeeping of the stages.
class BenchWindow : public TFrmImportacaoTarvo {
 public:
  BenchWindow(ImportSettings settings, const std::string& folder) : TFrmImportacaoTarvo(std::move(settings)) {
    Edit1->setText(QString::fromStdString(folder));
    show();
    QCoreApplication::processEvents();
  }

  std::vector<std::string> boxes;
  bool closed = false;
  // Per status text: the time from the status change to the end of the stage's first pass
  // of messages, that is opening the source table and the row writer and showing the stage.
  std::map<std::string, double> setupSeconds;
  // Per status text: the time spent inside the client library from the end of the set-up to
  // the last record's pass of messages.
  std::map<std::string, double> recordLibrarySeconds;

  void SetStatus(const std::string& text) override {
    EndRecords();
    status_ = text;
    statusAt_ = Clock::now();
    TFrmImportacaoTarvo::SetStatus(text);
  }
  void GaugeSetMaxValue(int maxValue) override {
    TFrmImportacaoTarvo::GaugeSetMaxValue(maxValue);
    settingUp_ = true;
  }
  void ProcessMessages() override {
    TFrmImportacaoTarvo::ProcessMessages();
    AfterPass();
  }
  void ShowMessage(const std::string& text, const std::string&) override {
    EndRecords();
    boxes.push_back("message: " + OneLine(text));
  }
  void ShowError(const std::string& text) override { boxes.push_back("error: " + OneLine(text)); }
  std::optional<std::string> AskPassword() override { return std::nullopt; }
  void CloseWindow() override { closed = true; }

 protected:
  // The bookkeeping after the window's own handling of messages, or instead of it.
  void AfterPass() {
    lastPassLibrary_ = LibrarySeconds();
    if (settingUp_) {
      settingUp_ = false;
      setupSeconds[status_] = Seconds(statusAt_, Clock::now());
      recordsFromLibrary_ = lastPassLibrary_;
      inRecords_ = true;
    }
  }

 private:
  void EndRecords() {
    if (inRecords_) recordLibrarySeconds[status_] = lastPassLibrary_ - recordsFromLibrary_;
    inRecords_ = false;
  }

  std::string status_;
  Clock::time_point statusAt_;
  bool settingUp_ = false;
  bool inRecords_ = false;
  double recordsFromLibrary_ = 0, lastPassLibrary_ = 0;
};

// The window with parts taken away, to show what they cost. They are not the program's
// behaviour: NoRepaint keeps the gauge's arithmetic but draws nothing per record (messages are
// still handled); Quiet also leaves out the message handling.
class ReducedWindow final : public BenchWindow {
 public:
  ReducedWindow(ImportSettings settings, const std::string& folder, bool quiet)
      : BenchWindow(std::move(settings), folder), quiet_(quiet) {}

  void GaugeSetProgress(int progress) override {
    BenchWindow::GaugeSetProgress(progress);
    model_.SetProgress(progress);
  }
  void GaugeSetMaxValue(int maxValue) override {
    BenchWindow::GaugeSetMaxValue(maxValue);
    model_.SetMaxValue(maxValue);
  }
  void GaugeAddProgress(int value) override { model_.AddProgress(value); }
  void ProcessMessages() override {
    if (!quiet_) TFrmImportacaoTarvo::ProcessMessages();
    AfterPass();
  }

 private:
  bool quiet_;
  GaugeModel model_;
};

// The status text of each stage that has a source table, by the stage's name in the summary.
const std::map<std::string, std::string> kStatusOfStage = {
    {"Clientes", "Importando clientes..."},   {"Produtos", "Importando Produtos..."},
    {"Subseções", "Importando Subclasses..."}, {"Fornecedores", "Importando Fornecedores..."},
    {"Convênios", "Importando Convênios..."},
};

// Prints, one per line: STEP name|read|written|dropped|skipped|seconds|setup seconds|library
// seconds of the records (both -1 for a step without a source table), TOTAL seconds,
// RSS KiB, BOX text, CLOSED 0/1.
int RunOurs(int argc, char** argv, const std::string& server, const std::string& programFolder,
            const std::string& store) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const char* viewMode = std::getenv("BENCH_VIEW");
  const std::string m = viewMode ? viewMode : "full";
  ImportSettings settings;
  settings.programFolder = programFolder;
  settings.server = server;
  const char* password = std::getenv("ISC_PASSWORD");
  if (!password) throw std::runtime_error("ISC_PASSWORD is not set");
  settings.password = password;
  MeasureLibraryTime();
  std::unique_ptr<BenchWindow> window;
  if (m == "full") window = std::make_unique<BenchWindow>(std::move(settings), store);
  else if (m == "quiet" || m == "no-repaint") window = std::make_unique<ReducedWindow>(std::move(settings), store, m == "quiet");
  else throw std::runtime_error("--view is full, no-repaint or quiet, not " + m);
  BenchWindow& view = *window;
  const auto t0 = Clock::now();
  view.Button1Click();
  const auto t1 = Clock::now();
  for (const StepSummary& s : view.Run().Summary().steps) {
    const auto status = kStatusOfStage.find(s.name);
    const auto setup = status == kStatusOfStage.end() ? view.setupSeconds.end() : view.setupSeconds.find(status->second);
    const auto library =
        status == kStatusOfStage.end() ? view.recordLibrarySeconds.end() : view.recordLibrarySeconds.find(status->second);
    std::printf("STEP %s|%lld|%lld|%lld|%lld|%.6f|%.6f|%.6f\n", s.name.c_str(), static_cast<long long>(s.read),
                static_cast<long long>(s.written), static_cast<long long>(s.dropped),
                static_cast<long long>(s.skipped), s.seconds, setup == view.setupSeconds.end() ? -1.0 : setup->second,
                library == view.recordLibrarySeconds.end() ? -1.0 : library->second);
  }
  std::printf("TOTAL %.6f\n", Seconds(t0, t1));
  std::printf("RSS %ld\n", PeakRssKiB());
  std::printf("HWM %ld\n", HighWaterKiB());
  for (const auto& b : view.boxes) std::printf("BOX %s\n", b.c_str());
  std::printf("CLOSED %d\n", view.closed ? 1 : 0);
  return 0;
}

struct OursResult {
  struct Step {
    std::string name;
    long long read = 0, written = 0, dropped = 0, skipped = 0;
    double seconds = 0;
    double setupSeconds = -1;  // -1: a step without a source table
    double recordSeconds = 0;  // after the set-up (a step without a source table: all of it)
    double recordLibrarySeconds = -1;  // of recordSeconds, inside the client library
  };
  std::vector<Step> steps;
  double total = 0;
  long rssKiB = 0;
  long rssKiBWait = 0;  // as the parent sees it through wait4
  long hwmKiB = 0;      // VmHWM of the import process
  std::vector<std::string> boxes;
};

// Runs one import process and returns what it printed, then "WAIT_RSS <KiB>".
std::string StartImport(const std::vector<std::string>& args) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(pipeFd[1], 1);
    close(pipeFd[0]);
    close(pipeFd[1]);
    std::vector<char*> argv;
    for (auto a : args) argv.push_back(strdup(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFd[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFd[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(pipeFd[0]);
  int status = 0;
  rusage usage{};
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
      close(down[1]);
      close(up[0]);
      FILE* in = fdopen(down[0], "r");
      char* line = nullptr;
      size_t cap = 0;
      while (getline(&line, &cap, in) > 0) {
        std::vector<std::string> args;
        std::istringstream fields(std::string(line, strcspn(line, "\n")));
        for (std::string f; std::getline(fields, f, '\t');) {
          const auto eq = f.find('=');
          if (f.rfind("ENV:", 0) == 0 && eq != std::string::npos)
            setenv(f.substr(4, eq - 4).c_str(), f.substr(eq + 1).c_str(), 1);
          else
            args.push_back(f);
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
    for (const char* name : {"FIREBIRD", "FIREBIRD_LOCK", "FIREBIRD_MSG", "FIREBIRD_TMP", "ISC_PASSWORD", "BENCH_VIEW",
                             "QT_QPA_PLATFORM"})
      if (const char* v = std::getenv(name)) request += std::string("ENV:") + name + "=" + v + "\t";
    for (std::size_t i = 0; i < args.size(); ++i) request += (i ? "\t" : "") + args[i];
    request += "\n";
    if (write(toLauncher, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
      throw std::runtime_error("the launcher is gone");
    std::string out;
    char buffer[4096];
    while (out.size() < 4 || out.compare(out.size() - 4, 4, "END\n") != 0) {
      const ssize_t n = read(fromLauncher, buffer, sizeof buffer);
      if (n <= 0) throw std::runtime_error("the launcher is gone");
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
};

Launcher launcher;

// Runs a child process of this benchmark through the launcher and returns what it printed.
std::string RunProcess(const std::vector<std::string>& args, const char* what) {
  const std::string out = launcher.Run(args);
  if (out.find("\nFAILED\n") != std::string::npos || out.rfind("FAILED\n", 0) == 0)
    throw std::runtime_error(std::string("the ") + what + " process failed:\n" + out);
  return out;
}

// The '|'-separated fields of a child's report line, after its `prefix` ("STEP ", "FLOOR ").
std::vector<std::string> ReportFields(const std::string& line, const std::string& prefix) {
  std::vector<std::string> f;
  std::istringstream fields(line.substr(prefix.size()));
  for (std::string x; std::getline(fields, x, '|');) f.push_back(x);
  return f;
}

// The words of a --wrap command, to go in front of a child's own arguments.
std::vector<std::string> WrapWords(const std::string& wrap) {
  std::vector<std::string> args;
  std::istringstream words(wrap);
  for (std::string w; words >> w;) args.push_back(w);
  return args;
}

OursResult RunChild(const std::string& self, const std::string& wrap, const std::string& server,
                    const std::string& programFolder, const std::string& store) {
  std::vector<std::string> args = WrapWords(wrap);
  args.insert(args.end(), {self, "--ours", server, programFolder, store});
  const std::string out = RunProcess(args, "import");
  OursResult r;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("STEP ", 0) == 0) {
      const std::vector<std::string> f = ReportFields(line, "STEP ");
      OursResult::Step s;
      s.name = f.at(0);
      s.read = std::stoll(f.at(1));
      s.written = std::stoll(f.at(2));
      s.dropped = std::stoll(f.at(3));
      s.skipped = std::stoll(f.at(4));
      s.seconds = std::stod(f.at(5));
      s.setupSeconds = std::stod(f.at(6));
      s.recordSeconds = s.setupSeconds < 0 ? s.seconds : s.seconds - s.setupSeconds;
      s.recordLibrarySeconds = std::stod(f.at(7));
      r.steps.push_back(s);
    } else if (line.rfind("TOTAL ", 0) == 0) {
      r.total = std::stod(line.substr(6));
    } else if (line.rfind("RSS ", 0) == 0) {
      r.rssKiB = std::stol(line.substr(4));
    } else if (line.rfind("WAIT_RSS ", 0) == 0) {
      r.rssKiBWait = std::stol(line.substr(9));
    } else if (line.rfind("HWM ", 0) == 0) {
      r.hwmKiB = std::stol(line.substr(4));
    } else if (line.rfind("BOX ", 0) == 0) {
      r.boxes.push_back(line.substr(4));
    }
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// The floor: the client library's C API and nothing else.

using tarvo::firebird::Client;

void Check(const ISC_STATUS* status, const std::string& what) {
  if (status[0] == 1 && status[1] != 0) throw std::runtime_error(what + ": " + tarvo::firebird::StatusMessage(status));
}

std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

std::size_t BufferSize(const XSQLVAR& v) {
  return (v.sqltype & ~1) == SQL_VARYING ? static_cast<std::size_t>(v.sqllen) + 2 : static_cast<std::size_t>(v.sqllen);
}

// An XSQLDA with its own data buffer and NULL indicators.
struct Descriptor {
  std::vector<std::max_align_t> area;
  std::vector<std::max_align_t> data;
  std::vector<short> indicators;
  std::size_t dataBytes = 0;

  explicit Descriptor(int n) {
    area.resize((XSQLDA_LENGTH(n) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    std::memset(area.data(), 0, area.size() * sizeof(std::max_align_t));
    Get()->version = SQLDA_VERSION1;
    Get()->sqln = static_cast<ISC_SHORT>(n);
  }
  XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(area.data()); }
  int Count() { return Get()->sqld; }
  XSQLVAR& Var(int i) { return Get()->sqlvar[i]; }
  void Allocate() {
    dataBytes = 0;
    for (int i = 0; i < Count(); ++i) dataBytes += Align8(BufferSize(Var(i)));
    data.assign(dataBytes / sizeof(std::max_align_t) + 1, std::max_align_t{});
    indicators.assign(static_cast<std::size_t>(Count()) + 1, -1);
    char* p = reinterpret_cast<char*>(data.data());
    for (int i = 0; i < Count(); ++i) {
      Var(i).sqldata = p;
      Var(i).sqlind = &indicators[static_cast<std::size_t>(i)];
      p += Align8(BufferSize(Var(i)));
    }
  }
  char* Bytes() { return reinterpret_cast<char*>(data.data()); }
};

struct Attachment {
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;

  Attachment(const std::string& name, const std::string& password) {
    const auto& c = Client();
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    auto add = [&](char item, const std::string& v) {
      dpb += item;
      dpb += static_cast<char>(v.size());
      dpb += v;
    };
    add(isc_dpb_user_name, "SYSDBA");
    add(isc_dpb_password, password);
    add(isc_dpb_lc_ctype, "ISO8859_1");
    dpb += static_cast<char>(isc_dpb_sql_dialect);
    dpb += static_cast<char>(1);
    dpb += static_cast<char>(3);
    ISC_STATUS_ARRAY st{};
    c.attach_database(st, static_cast<short>(name.size()), name.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
    Check(st, "attach " + name);
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};
    c.start_transaction(st, &tr, 1, &db, static_cast<int>(sizeof tpb), tpb);
    Check(st, "start transaction");
  }
  ~Attachment() {
    ISC_STATUS_ARRAY st{};
    if (tr) Client().commit_transaction(st, &tr);
    if (db) Client().detach_database(st, &db);
  }
};

struct Statement {
  isc_stmt_handle h = 0;
  std::unique_ptr<Descriptor> in;
  std::unique_ptr<Descriptor> out;

  Statement(Attachment& a, const std::string& sql) {
    const auto& c = Client();
    ISC_STATUS_ARRAY st{};
    c.dsql_allocate_statement(st, &a.db, &h);
    Check(st, "allocate");
    c.dsql_prepare(st, &a.tr, &h, static_cast<unsigned short>(sql.size()), sql.c_str(), 3, nullptr);
    Check(st, "prepare " + sql);
    // Described into one slot first, then again into as many as the statement has.
    auto describe = [&](auto describeFn, const char* what) {
      auto d = std::make_unique<Descriptor>(1);
      describeFn(st, &h, 3, d->Get());
      Check(st, what);
      if (d->Count() > 1) {
        d = std::make_unique<Descriptor>(d->Count());
        describeFn(st, &h, 3, d->Get());
        Check(st, what);
      }
      return d;
    };
    out = describe(c.dsql_describe, "describe");
    in = describe(c.dsql_describe_bind, "describe bind");
  }
  ~Statement() {
    ISC_STATUS_ARRAY st{};
    if (h) Client().dsql_free_statement(st, &h, DSQL_drop);
  }
};

bool OwnRule(short sqltype) {
  switch (sqltype & ~1) {
    case SQL_TEXT: case SQL_VARYING: case SQL_SHORT: case SQL_LONG: case SQL_INT64: case SQL_FLOAT:
    case SQL_DOUBLE: case SQL_D_FLOAT:
      return true;
    default:
      return false;
  }
}

// The parameters typed as the row writers and free statements type them: as the database
// describes them, every one admitting NULL; a column of a type without a rule of its own (dates,
// blobs) travels as a VARCHAR(256) text.
void TypeLikeOurs(Descriptor& in) {
  for (int i = 0; i < in.Count(); ++i) {
    XSQLVAR& v = in.Var(i);
    if (!OwnRule(v.sqltype)) {
      v.sqltype = SQL_VARYING;
      v.sqlscale = 0;
      v.sqllen = 256;
    }
    v.sqltype |= 1;
  }
  in.Allocate();
}

std::string Join(const std::vector<std::string>& c, const std::string& sep) {
  std::string s;
  for (std::size_t i = 0; i < c.size(); ++i) s += (i ? sep : "") + c[i];
  return s;
}

std::string InsertText(const std::string& table, const std::vector<std::string>& c) {
  std::vector<std::string> params;
  params.assign(c.size(), "?");
  return "INSERT INTO " + table + "(" + Join(c, ", ") + ") VALUES (" + Join(params, ", ") + ")";
}

// Every row's parameter values, in the layout of the insert's parameter buffer, one after the other.
struct RowValues {
  std::vector<char> bytes;
  std::size_t rowBytes = 0;  // data + indicators
  std::size_t rows = 0;
};

// Reads the rows that the import wrote (in key order, which is the order of the source files for
// the generated stores) typed as the parameters of `insert`.
RowValues ReadRows(Attachment& source, Descriptor& params, const std::string& select) {
  const auto& c = Client();
  Statement q(source, select);
  Descriptor& out = *q.out;
  if (out.Count() != params.Count()) throw std::runtime_error("column count differs: " + select);
  for (int i = 0; i < out.Count(); ++i) {
    out.Var(i).sqltype = params.Var(i).sqltype;
    out.Var(i).sqlscale = params.Var(i).sqlscale;
    out.Var(i).sqllen = params.Var(i).sqllen;
  }
  out.Allocate();
  ISC_STATUS_ARRAY st{};
  c.dsql_execute(st, &source.tr, &q.h, 3, nullptr);
  Check(st, "execute " + select);
  RowValues v;
  const std::size_t indicatorBytes = sizeof(short) * static_cast<std::size_t>(out.Count());
  v.rowBytes = out.dataBytes + indicatorBytes;
  while (c.dsql_fetch(st, &q.h, 3, out.Get()) == 0) {
    const std::size_t at = v.bytes.size();
    v.bytes.resize(at + v.rowBytes);
    std::memcpy(&v.bytes[at], out.Bytes(), out.dataBytes);
    std::memcpy(&v.bytes[at + out.dataBytes], out.indicators.data(), indicatorBytes);
    ++v.rows;
  }
  Check(st, "fetch " + select);
  c.dsql_free_statement(st, &q.h, DSQL_close);
  return v;
}

struct FloorTable {
  std::string stage;  // the step name of the import run
  std::string table;
  std::vector<std::string> columns;
  RowValues rows;
};

struct FloorInput {
  std::vector<FloorTable> tables;
  std::vector<std::string> discountParamTypes;
  RowValues discounts;                      // CONVENIO, DESCONTO per agreement that has a discount
  std::map<long long, std::size_t> discountOf;  // agreement code -> row in discounts
};

std::string SelectText(Attachment& a, const std::string& table, const std::vector<std::string>& columns) {
  // Columns without a rule of their own are read as the text they travel as.
  Statement probe(a, "SELECT " + Join(columns, ", ") + " FROM " + table);
  std::vector<std::string> items;
  for (int i = 0; i < probe.out->Count(); ++i) {
    const std::string& n = columns[static_cast<std::size_t>(i)];
    items.push_back(OwnRule(probe.out->Var(i).sqltype) ? n : "CAST(" + n + " AS VARCHAR(256))");
  }
  return "SELECT " + Join(items, ", ") + " FROM " + table + " ORDER BY CODIGO";
}

FloorInput LoadFloorInput(const std::string& sourceName, const std::string& password) {
  FloorInput in;
  Attachment a(sourceName, password);
  const std::pair<const char*, std::pair<const char*, const std::vector<std::string>*>> tables[] = {
      {"Clientes", {"CLIENTES", &valdrim::kColunasClientes}},
      {"Produtos", {"PRODUTOS", &valdrim::kColunasProdutos}},
      {"Seção global", {"SECAO", &valdrim::kColunasSecao}},
      {"Subseções", {"SUBSECAO", &valdrim::kColunasSubSecao}},
      {"Fornecedores", {"FORNECEDORES", &valdrim::kColunasFornecedores}},
      {"Convênios", {"CONVENIOS", &valdrim::kColunasConvenios}},
  };
  for (const auto& [stage, t] : tables) {
    FloorTable ft;
    ft.stage = stage;
    ft.table = t.first;
    ft.columns = *t.second;
    Statement insert(a, InsertText(ft.table, ft.columns));
    TypeLikeOurs(*insert.in);
    ft.rows = ReadRows(a, *insert.in, SelectText(a, ft.table, ft.columns));
    in.tables.push_back(std::move(ft));
  }
  Statement discount(a, "INSERT INTO descontoconveniosubsecao (CONVENIO, SUBSECAO, DESCONTOVISTA, DESCONTOPRAZO)\n"
                        "SELECT ?, CODIGO, 0.00, ? FROM SUBSECAO");
  TypeLikeOurs(*discount.in);
  in.discounts = ReadRows(a, *discount.in,
                          "SELECT CONVENIO, MAX(DESCONTOPRAZO) FROM descontoconveniosubsecao GROUP BY CONVENIO ORDER BY CONVENIO");
  // The agreement code of each discount row, to interleave them as the agreement stage does.
  Statement codes(a, "SELECT CONVENIO FROM descontoconveniosubsecao GROUP BY CONVENIO ORDER BY CONVENIO");
  codes.out->Var(0).sqltype = SQL_INT64 | 1;
  codes.out->Var(0).sqlscale = 0;
  codes.out->Var(0).sqllen = 8;
  codes.out->Allocate();
  ISC_STATUS_ARRAY st{};
  Client().dsql_execute(st, &a.tr, &codes.h, 3, nullptr);
  Check(st, "execute codes");
  for (std::size_t row = 0; Client().dsql_fetch(st, &codes.h, 3, codes.out->Get()) == 0; ++row) {
    long long code = 0;
    std::memcpy(&code, codes.out->Var(0).sqldata, sizeof code);
    in.discountOf[code] = row;
  }
  return in;
}

struct FloorStep {
  std::string stage;
  long long rows = 0;
  double seconds = 0;       // preparing the statements and writing the rows
  double setupSeconds = 0;  // preparing the statements
  double recordSeconds = 0; // writing the rows
  double recordLibrarySeconds = 0;  // of recordSeconds, inside the client library
};

void Load(Descriptor& in, const RowValues& v, std::size_t row) {
  const char* p = &v.bytes[row * v.rowBytes];
  std::memcpy(in.Bytes(), p, in.dataBytes);
  std::memcpy(in.indicators.data(), p + in.dataBytes, sizeof(short) * static_cast<std::size_t>(in.Count()));
}

std::vector<FloorStep> RunFloor(const std::string& name, const std::string& password, const FloorInput& input) {
  const auto& c = Client();
  Attachment a(name, password);
  std::vector<FloorStep> steps;
  std::unique_ptr<Statement> discount;
  for (const FloorTable& t : input.tables) {
    FloorStep step;
    step.stage = t.stage;
    const bool agreements = t.table == "CONVENIOS";
    const std::size_t codeOffset = 0;  // CODIGO is the first column of every row writer
    const auto t0 = Clock::now();
    Statement insert(a, InsertText(t.table, t.columns));
    TypeLikeOurs(*insert.in);
    if (agreements && !discount) {
      discount = std::make_unique<Statement>(a, "INSERT INTO descontoconveniosubsecao (CONVENIO, SUBSECAO, DESCONTOVISTA, DESCONTOPRAZO)\n"
                                                "SELECT ?, CODIGO, 0.00, ? FROM SUBSECAO");
      TypeLikeOurs(*discount->in);
    }
    step.setupSeconds = Seconds(t0, Clock::now());
    const double library0 = LibrarySeconds();
    ISC_STATUS_ARRAY st{};
    const char item = isc_info_sql_records;
    char info[64];
    for (std::size_t row = 0; row < t.rows.rows; ++row) {
      Load(*insert.in, t.rows, row);
      c.dsql_execute(st, &a.tr, &insert.h, 3, insert.in->Get());
      Check(st, "insert into " + t.table);
      c.dsql_sql_info(st, &insert.h, 1, &item, sizeof info, info);
      Check(st, "sql_info");
      c.commit_retaining(st, &a.tr);
      Check(st, "commit retaining");
      if (agreements) {
        std::int32_t code = 0;
        std::memcpy(&code, insert.in->Var(static_cast<int>(codeOffset)).sqldata, sizeof code);
        auto it = input.discountOf.find(code);
        if (it != input.discountOf.end()) {
          Load(*discount->in, input.discounts, it->second);
          c.dsql_execute(st, &a.tr, &discount->h, 3, discount->in->Get());
          Check(st, "discount");
          c.commit_retaining(st, &a.tr);
          Check(st, "commit retaining");
        }
      }
    }
    step.seconds = Seconds(t0, Clock::now());
    step.recordSeconds = step.seconds - step.setupSeconds;
    step.recordLibrarySeconds = LibrarySeconds() - library0;
    step.rows = static_cast<long long>(t.rows.rows);
    steps.push_back(step);
  }
  return steps;
}

// The floor in a process of its own, fresh as the import's: reads every row's values back from
// `source` (not timed), then writes them into `target`. Prints INPUT <MiB> <seconds> and one
// line per stage: FLOOR name|rows|seconds|setup seconds|record seconds|their library seconds.
int RunFloorChild(const std::string& source, const std::string& target) {
  const char* password = std::getenv("ISC_PASSWORD");
  if (!password) throw std::runtime_error("ISC_PASSWORD is not set");
  MeasureLibraryTime();
  const auto t0 = Clock::now();
  const FloorInput input = LoadFloorInput(source, password);
  std::size_t bytes = input.discounts.bytes.size();
  for (const auto& t : input.tables) bytes += t.rows.bytes.size();
  std::printf("INPUT %.1f %.1f\n", static_cast<double>(bytes) / 1048576.0, Seconds(t0, Clock::now()));
  for (const FloorStep& f : RunFloor(target, password, input))
    std::printf("FLOOR %s|%lld|%.6f|%.6f|%.6f|%.6f\n", f.stage.c_str(), f.rows, f.seconds, f.setupSeconds, f.recordSeconds,
                f.recordLibrarySeconds);
  return 0;
}

std::vector<FloorStep> RunFloorProcess(const std::string& self, const std::string& wrap, const std::string& source,
                                       const std::string& target) {
  std::vector<std::string> args = WrapWords(wrap);
  args.insert(args.end(), {self, "--floor", source, target});
  const std::string out = RunProcess(args, "floor");
  std::vector<FloorStep> steps;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("INPUT ", 0) == 0) {
      std::istringstream v(line.substr(6));
      double mib = 0, seconds = 0;
      v >> mib >> seconds;
      std::printf("floor: values of every row read back into memory (%.1f MiB) in %.1f s\n", mib, seconds);
    } else if (line.rfind("FLOOR ", 0) == 0) {
      const std::vector<std::string> f = ReportFields(line, "FLOOR ");
      FloorStep step;
      step.stage = f.at(0);
      step.rows = std::stoll(f.at(1));
      step.seconds = std::stod(f.at(2));
      step.setupSeconds = std::stod(f.at(3));
      step.recordSeconds = std::stod(f.at(4));
      step.recordLibrarySeconds = std::stod(f.at(5));
      steps.push_back(step);
    }
  }
  return steps;
}

// ---------------------------------------------------------------------------------------------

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
  std::printf("%-14s %7s | %8s %8s %6s | %6s %6s %6s | %11s %11s %6s\n", "stage", "rows", "ours s", "floor s",
              "ratio", "ours", "floor", "diff", "ours", "floor", "ratio");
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
        std::printf("%s %7lld | %8.3f %8.3f %6.3f | %6s %6s %6s | %11.0f %11.0f %6.3f%s\n", Padded(s.name).c_str(), s.written,
                    s.seconds, f->seconds, stageRatio, "-", "-", "-", recordRate, frecordRate, recordRate / frecordRate,
                    f->rows != s.written ? "  (row counts differ)" : "");
      else
        std::printf("%s %7lld | %8.3f %8.3f %6.3f | %6.2f %6.2f %6.2f | %11.0f %11.0f %6.3f%s\n", Padded(s.name).c_str(),
                    s.written, s.seconds, f->seconds, stageRatio, s.setupSeconds * 1e3, f->setupSeconds * 1e3,
                    (s.setupSeconds - f->setupSeconds) * 1e3, recordRate, frecordRate, recordRate / frecordRate,
                    f->rows != s.written ? "  (row counts differ)" : "");
    } else {
      std::printf("%s %7lld | %8.3f %8s %6s | %6.2f %6s %6s | %11.0f\n", Padded(s.name).c_str(), s.written, s.seconds, "-",
                  "-", s.setupSeconds < 0 ? 0.0 : s.setupSeconds * 1e3, "-", "-", recordRate);
    }
    if (s.dropped || s.skipped)
      std::printf("%-14s   read %lld, dropped %lld, skipped %lld\n", "", s.read, s.dropped, s.skipped);
  }
  std::printf("total import (Button1Click, connect to close): %.3f s\n", ours.total);
  std::printf("peak RSS of the import process: %.1f MiB (getrusage ru_maxrss in the process; %.1f MiB by wait4; VmHWM %.1f MiB)\n",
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

int Main(int argc, char** argv) {
  std::string store, wrap, wrapFloor, accessList = "tcp,local", forcedWrites = "off", dbDir;
  bool floor = true, keep = false;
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
    else if (a == "--keep") keep = true;
    else throw std::runtime_error("unknown argument " + a);
  }
  if (store.empty())
    throw std::runtime_error(
        "usage: bench_importacao --store FOLDER [--access tcp,local] [--forced-writes off|on] [--db-dir DIR] [--wrap CMD] [--wrap-floor CMD] "
        "[--view full|no-repaint|quiet] [--repeat N] [--no-floor] [--keep]");
  store = fs::absolute(store).string();
  std::vector<std::string> accesses;
  {
    std::istringstream in(accessList);
    for (std::string x; std::getline(in, x, ',');) accesses.push_back(x);
  }
  if (keep) setenv("TARVO_KEEP_FB_ROOT", "1", 1);
  launcher.Start();
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  std::printf("store: %s\n", store.c_str());
  std::printf("load average at start: %s\n", LoadAverage().c_str());
  std::fflush(stdout);

  tarvo::test::FirebirdServer server;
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
      const std::string cmd = "gfix -user SYSDBA -password '" + server.Password() + "' -write sync " +
                              server.ServerString() + ":" + path;
      if (std::system(cmd.c_str()) != 0) throw std::runtime_error("gfix -write sync failed");
    }
    return path;
  };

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
        if (!floorSource.emplace(r.access, server.ServerString() + ":" + oursDb).second && !keep) fs::remove_all(fs::path(oursDb).parent_path());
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
          std::printf(" %s %.3f/%.3f", o.name.c_str(), Rate(o.written, o.seconds) / Rate(f.rows, f.seconds),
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
          ratios.push_back(Rate(o.written, o.recordSeconds) / Rate(f.rows, o.setupSeconds < 0 ? f.seconds : f.recordSeconds));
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

int main(int argc, char** argv) {
  try {
    if (argc == 5 && std::string(argv[1]) == "--ours") return RunOurs(argc, argv, argv[2], argv[3], argv[4]);
    if (argc == 4 && std::string(argv[1]) == "--floor") return RunFloorChild(argv[2], argv[3]);
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_importacao: %s\n", e.what());
    return 1;
  }
}
