#pragma once
// The import run's view on a console: the status text of each stage and its progress, the
// messages of the run's boxes, and the password typed at the terminal.
//
// On a terminal each stage shows its status text and one progress line redrawn in place
// (percentage, records, records a second, time left), at most every kScreenInterval so that
// the drawing costs the run nothing it could measure. Elsewhere (a file, a pipe) each stage
// writes one line when it ends, and nothing but printable text and line breaks.
//
// The run's box is held until Finish: after a success they go to the output, after
// anything else to the error output.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/ReportFile.h"
#include "import/ImportView.h"
#include "import/RunSummary.h"
#include "presenter/GaugeModel.h"
#include "presenter/Pacer.h"

namespace tarvo::console {

class ConsoleView : public ImportView {
 public:
  using Clock = Pacer::Clock;

  // `folder` is the source folder (the window's Edit1). `terminal`: `out` is a terminal.
  // `passwordFromTerminal`: the standard input is a terminal the password can be typed at.
  ConsoleView(std::string folder, std::ostream& out, std::ostream& err, bool terminal, bool passwordFromTerminal);

  // The run's JSON report goes to `report` (--resumo, `path` as the operator gave it) when the
  // run ends; `database` is the database the report names.
  void ReportTo(std::unique_ptr<ReportFile> report, std::string path, std::string database);
  // The spreadsheet of what the run left out or cut goes to `sheet` (beside the report, at
  // `path`) when the run ends, and the summary names it.
  void SheetTo(std::unique_ptr<ReportFile> sheet, std::string path);

  // Ends the line of the stage that was running and writes the run's messages: to the output
  // when the run succeeded, else to the error output; then the report, and why it could not be
  // written, if it could not.
  void Finish();
  // The program's exit status for the run that ended (see ExitStatusOf), 2 when none did; a
  // report that could not be written makes a success a failure.
  int ExitStatus() const;

  // ImportView
  std::string FolderText() override;
  void SetStatus(const std::string& text) override;
  void GaugeSetProgress(int progress) override;
  void GaugeSetMaxValue(int maxValue) override;
  void GaugeAddProgress(int value) override;
  void ProcessMessages() override;
  std::optional<std::string> AskPassword() override;
  // The console asks at its prompt first, as its scripts and its tests on a console expect.
  bool LooksForTheClientFirst() const override { return false; }
  // An interrupt of the operator (Ctrl-C, SIGTERM, SIGHUP) has asked the run to stop.
  bool StopRequested() override;
  // The client library's handlers give the interrupts back to the program's (Platform.h).
  void ReclaimInterrupts() override;
  // Keeps the summary, for the report and the exit status, and the box, for Finish.
  void RunEnded(const RunSummary& summary, const RunEndBox& box) override;

  // The progress line of a stage: "  45%   12345 de 27000 registros   8123 reg/s   faltam 0:02".
  // `ended` gives the stage's time instead of the time left.
  static std::string ProgressLine(std::int64_t records, int maximum, double seconds, bool ended);
  // A text as the console prints it: line breaks as "\n", no other control character.
  static std::string Printable(const std::string& text);

 private:
  void EndStage();
  void WriteReport();
  void Draw(bool ended);

  struct Box {
    std::string text;
    std::string details;
    bool error = false;
  };

  std::string folder_;
  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  bool passwordFromTerminal_;
  std::string passwordProblem_;  // why AskPassword gave no password (the report's error then)
  std::unique_ptr<ReportFile> report_;
  std::string reportPath_;
  std::string database_;
  std::string reportProblem_;  // why the report could not be written
  std::unique_ptr<ReportFile> sheet_;
  std::string sheetPath_;
  std::string sheetProblem_;  // why the spreadsheet could not be written
  std::optional<RunSummary> ended_;
  std::vector<Box> boxes_;

  // The stage that runs.
  std::string status_;
  bool inStage_ = false;
  bool gauged_ = false;  // the stage has set the gauge up
  GaugeModel gauge_;
  std::int64_t records_ = 0;
  Clock::time_point start_{};
  Pacer pacer_{kScreenInterval};
  std::size_t drawnWidth_ = 0;
};

}  // namespace tarvo::console
