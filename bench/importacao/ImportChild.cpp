#include "ImportChild.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Measuring.h"
#include "Processes.h"
#include "app/UImportacaoTarvo.h"
#include "console/ConsoleView.h"
#include "import/ImportRun.h"
#include "import/ImportView.h"
#include "presenter/GaugeModel.h"

namespace tarvo::bench {

namespace {

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return s;
}

// The bookkeeping of the stages, the same for every view: per status text, the time from the
// status change to the end of the stage's first pass of messages (opening the source table and
// the row writer and showing the stage), and the time spent inside the client library from
// there to the last record's pass.
class StageBook {
 public:
  std::map<std::string, double> setupSeconds;
  std::map<std::string, double> recordLibrarySeconds;

  void Status(const std::string& text) {
    EndRecords();
    status_ = text;
    statusAt_ = Clock::now();
  }
  void GaugeSetUp() { settingUp_ = true; }
  void AfterPass() {
    lastPassLibrary_ = LibrarySeconds();
    if (settingUp_) {
      settingUp_ = false;
      setupSeconds[status_] = Seconds(statusAt_, Clock::now());
      recordsFromLibrary_ = lastPassLibrary_;
      inRecords_ = true;
    }
  }
  void EndRecords() {
    if (inRecords_) recordLibrarySeconds[status_] = lastPassLibrary_ - recordsFromLibrary_;
    inRecords_ = false;
  }

 private:
  std::string status_;
  Clock::time_point statusAt_;
  bool settingUp_ = false;
  bool inRecords_ = false;
  double recordsFromLibrary_ = 0, lastPassLibrary_ = 0;
};

// The import window itself, offscreen, with its own status line, gauge and message handling;
// only the boxes are recorded instead of waiting for a click. Of the calls the run makes per
// record, the gauge's step and the message loop's pass go through here, for the bookkeeping
// of the stages.
class BenchWindow : public TFrmImportacaoTarvo {
 public:
  BenchWindow(ImportSettings settings, const std::string& folder) : TFrmImportacaoTarvo(std::move(settings)) {
    Edit1->setText(QString::fromStdString(folder));
    show();
    QCoreApplication::processEvents();
  }

  std::vector<std::string> boxes;
  bool closed = false;
  StageBook book;

  void SetStatus(const std::string& text) override {
    book.Status(text);
    TFrmImportacaoTarvo::SetStatus(text);
  }
  void GaugeSetMaxValue(int maxValue) override {
    TFrmImportacaoTarvo::GaugeSetMaxValue(maxValue);
    book.GaugeSetUp();
  }
  // The presenter passes the message loop only when a pass is due; the stage's bookkeeping
  // follows every record as well.
  void PassMessages() override {
    TFrmImportacaoTarvo::PassMessages();
    book.AfterPass();
  }
  void GaugeAddProgress(int value) override {
    TFrmImportacaoTarvo::GaugeAddProgress(value);
    book.AfterPass();
  }
  void ShowMessage(const std::string& text, const std::string&) override {
    book.EndRecords();
    boxes.push_back("message: " + OneLine(text));
  }
  void ShowError(const std::string& text, const std::string&) override { boxes.push_back("error: " + OneLine(text)); }
  std::optional<std::string> AskPassword() override { return std::nullopt; }
  void CloseWindow() override { closed = true; }
};

// The console program's view of the run, its output thrown away: as a script runs it (one line
// per stage) or, with `terminal`, drawing its progress line as on a terminal. Only the boxes and
// the bookkeeping of the stages are added.
class BenchConsole final : public tarvo::console::ConsoleView {
 public:
  BenchConsole(const std::string& folder, std::ostream& sink, bool terminal)
      : ConsoleView(folder, sink, sink, terminal, false) {}

  std::vector<std::string> boxes;
  StageBook book;

  void SetStatus(const std::string& text) override {
    book.Status(text);
    ConsoleView::SetStatus(text);
  }
  void GaugeSetMaxValue(int maxValue) override {
    ConsoleView::GaugeSetMaxValue(maxValue);
    book.GaugeSetUp();
  }
  void ProcessMessages() override {
    ConsoleView::ProcessMessages();
    book.AfterPass();
  }
  void RunEnded(const RunSummary& summary, const RunEndBox& box) override {
    if (!box.text.empty()) {
      if (!box.error) book.EndRecords();
      boxes.push_back((box.error ? "error: " : "message: ") + OneLine(box.text));
    }
    ConsoleView::RunEnded(summary, box);
  }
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
  void GaugeAddProgress(int value) override {
    model_.AddProgress(value);
    book.AfterPass();
  }
  void PassMessages() override {
    if (!quiet_) TFrmImportacaoTarvo::PassMessages();
    book.AfterPass();
  }

 private:
  bool quiet_;
  GaugeModel model_;
};

// The status text of each stage that has a source table, by the stage's name in the summary.
const std::map<std::string, std::string> kStatusOfStage = {
    {"Clientes", "Importando clientes..."},    {"Produtos", "Importando Produtos..."},
    {"Subseções", "Importando Subclasses..."}, {"Fornecedores", "Importando Fornecedores..."},
    {"Convênios", "Importando Convênios..."},
};

}  // namespace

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
  // Rows per block (the console program's --lote); the window's row-by-row protocol otherwise.
  if (const char* lote = std::getenv("BENCH_LOTE")) settings.rowsPerBlock = std::max(1, std::atoi(lote));
  // The run's transaction without an undo log of its own (--no-auto-undo), to weigh the server's memory.
  if (const char* noAutoUndo = std::getenv("BENCH_NO_AUTO_UNDO")) settings.noAutoUndo = *noAutoUndo == '1';
  MeasureLibraryTime();
  std::unique_ptr<BenchWindow> window;
  std::unique_ptr<BenchConsole> console;
  std::unique_ptr<ImportRun> consoleRun;
  std::ofstream sink("/dev/null");
  if (m == "full") window = std::make_unique<BenchWindow>(std::move(settings), store);
  else if (m == "quiet" || m == "no-repaint")
    window = std::make_unique<ReducedWindow>(std::move(settings), store, m == "quiet");
  else if (m == "console" || m == "console-terminal") {
    console = std::make_unique<BenchConsole>(store, sink, m == "console-terminal");
    consoleRun = std::make_unique<ImportRun>(*console, std::move(settings));
  } else {
    throw std::runtime_error("--view is full, no-repaint, quiet, console or console-terminal, not " + m);
  }
  const auto t0 = Clock::now();
  if (window) window->View().Button1Click();
  else consoleRun->Button1Click();
  const auto t1 = Clock::now();
  if (console) console->Finish();
  const StageBook& book = window ? window->book : console->book;
  const RunSummary& summary = window ? window->View().Run().Summary() : consoleRun->Summary();
  for (const StepSummary& s : summary.steps) {
    const auto status = kStatusOfStage.find(s.name);
    const auto setup =
        status == kStatusOfStage.end() ? book.setupSeconds.end() : book.setupSeconds.find(status->second);
    const auto library = status == kStatusOfStage.end() ? book.recordLibrarySeconds.end()
                                                        : book.recordLibrarySeconds.find(status->second);
    std::printf("STEP %s|%lld|%lld|%lld|%lld|%.6f|%.6f|%.6f\n", s.name.c_str(), static_cast<long long>(s.read),
                static_cast<long long>(s.written), static_cast<long long>(s.dropped), static_cast<long long>(s.skipped),
                s.seconds, setup == book.setupSeconds.end() ? -1.0 : setup->second,
                library == book.recordLibrarySeconds.end() ? -1.0 : library->second);
  }
  std::printf("TOTAL %.6f\n", Seconds(t0, t1));
  std::printf("RSS %ld\n", PeakRssKiB());
  std::printf("HWM %ld\n", HighWaterKiB());
  for (const auto& b : window ? window->boxes : console->boxes) std::printf("BOX %s\n", b.c_str());
  std::printf("CLOSED %d\n", !window || window->closed ? 1 : 0);
  return 0;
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

}  // namespace tarvo::bench
