/*
 * Shows an import on a console and writes its report and reject sheet. SetStatus opens a stage,
 * the gauge calls count its records, and ProcessMessages redraws one line on a terminal; otherwise
 * each stage gets a single line when it closes. RunEnded only stores the outcome and its message.
 * Finish then closes the last stage, prints the messages and writes the files, so ExitStatus has
 * to be asked after it to take a failed write into account.
 */
#include "console/ConsoleView.h"

#include "import/RejectSheet.h"

#include <cmath>
#include <cstdio>

#include "console/Platform.h"
#include "console/ReportFile.h"
#include "import/ExitStatus.h"
#include "import/RunReport.h"

namespace tarvo::console {

namespace {

// Rounds to whole seconds and shows hours only when there are some: 65.4 gives "1:05", 3725 gives
// "1:02:05", and a negative time gives "0:00".
std::string Duration(double seconds) {
  const long long whole = seconds < 0 ? 0 : static_cast<long long>(std::llround(seconds));
  char text[32];
  if (whole >= 3600) std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace

ConsoleView::ConsoleView(std::string folder, std::ostream& out, std::ostream& err, bool terminal,
                         bool passwordFromTerminal)
    : folder_(std::move(folder)),
      out_(out),
      err_(err),
      terminal_(terminal),
      passwordFromTerminal_(passwordFromTerminal) {}

// Builds the line from its arguments alone. 500 of 2000 records after 10 s make 50 reg/s, and the
// remaining 1500 / 50 = 30 s read "faltam 0:30". An ended stage shows its elapsed time in that
// place.
std::string ConsoleView::ProgressLine(std::int64_t records, int maximum, double seconds, bool ended) {
  GaugeModel model;
  model.SetMaxValue(maximum < 0 ? 0 : maximum);
  // The gauge's value is held at the maximum, also before the cast to int, while the text below
  // still shows the true count.
  model.SetProgress(records > maximum ? maximum : static_cast<int>(records));
  // With no time elapsed the rate is 0, which leaves out both the rate and the estimate and avoids
  // a division by zero.
  const double rate = seconds > 0 ? static_cast<double>(records) / seconds : 0;
  char text[160];
  int n = std::snprintf(text, sizeof text, "%4d%%  %lld de %d registros", model.PercentDone(),
                        static_cast<long long>(records), maximum);
  if (rate > 0) n += std::snprintf(text + n, sizeof text - n, "  %.0f reg/s", rate);
  if (ended) {
    std::snprintf(text + n, sizeof text - n, "  %.1f s", seconds);
  } else if (rate > 0 && records < maximum) {
    std::snprintf(text + n, sizeof text - n, "  faltam %s",
                  Duration(static_cast<double>(maximum - records) / rate).c_str());
  }
  return text;
}

// Keeps control characters in a message from acting on the terminal: a tab becomes a space, a lone
// CR a line break, and the others except LF are dropped. Bytes from 0x80 up pass unchanged, so
// UTF-8 text survives.
std::string ConsoleView::Printable(const std::string& text) {
  std::string printable;
  printable.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF is one line break
      printable += '\n';
    } else if (c == '\t') {
      printable += ' ';
    } else if (c == '\n' || (c >= 0x20 && c != 0x7F)) {
      printable += static_cast<char>(c);
    }
  }
  return printable;
}

std::string ConsoleView::FolderText() { return folder_; }

// The qualified name is needed: without it the member would call itself.
void ConsoleView::ReclaimInterrupts() { tarvo::console::ReclaimInterrupts(); }

void ConsoleView::ReportTo(std::unique_ptr<ReportFile> report, std::string path, std::string database) {
  report_ = std::move(report);
  reportPath_ = std::move(path);
  database_ = std::move(database);
}

// Nothing is printed here, because the stage's line may still be open. An empty text adds no
// message, but the summary is stored all the same.
void ConsoleView::RunEnded(const RunSummary& summary, const RunEndBox& box) {
  ended_ = summary;
  if (!box.text.empty()) boxes_.push_back({box.text, box.details, box.error});
}

void ConsoleView::SheetTo(std::unique_ptr<ReportFile> sheet, std::string path) {
  sheet_ = std::move(sheet);
  sheetPath_ = std::move(path);
}

void ConsoleView::WriteReport() {
  if (sheet_ && ended_) {
    std::string problem;
    if (sheet_->Write(RejectSheetText(*ended_), problem))
      (ended_->outcome == RunOutcome::Succeeded ? out_ : err_) << RejectSheetLine(sheetPath_) << '\n' << std::flush;
    else sheetProblem_ = problem.empty() ? std::string("erro desconhecido") : problem;
    // Letting go of the sheet means a second call does not write it again.
    sheet_.reset();
  }
  if (!report_ || !ended_) return;
  // A cancelled run takes its error from AskPassword; the text is empty when the password was not
  // the reason.
  const std::string error = ended_->outcome == RunOutcome::Cancelled ? passwordProblem_ : ended_->error;
  // Text that is not valid UTF-8 gets replacement characters; by default dump would throw and the
  // report would be lost.
  const std::string text =
      RunReport(*ended_, folder_, database_, error).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
      "\n";
  std::string problem;
  // A non-empty text is how Finish and ExitStatus recognise a failed write, so a failure without a
  // message still gets one.
  if (!report_->Write(text, problem)) reportProblem_ = problem.empty() ? std::string("erro desconhecido") : problem;
}

int ConsoleView::ExitStatus() const {
  // No summary means that RunEnded was never called.
  if (!ended_) return kExitUnchanged;
  int status = ExitStatusOf(*ended_);
  // A script reads the report, not the output: without it the run did not end well (a failure
  // or a doubt keeps its own status).
  if ((!reportProblem_.empty() || !sheetProblem_.empty()) && status == kExitSucceeded) {
    // Only a run that would have counted as succeeded gets here; the status then tells whether the
    // database was changed although a file is lacking.
    status = DatabaseChanged(*ended_) ? kExitReportLost : kExitUnchanged;
  }
  return status;
}

void ConsoleView::SetStatus(const std::string& text) {
  // The old stage has to close first: its last line is drawn from the status, count and start time
  // that are replaced below.
  EndStage();
  status_ = Printable(text);
  inStage_ = true;
  gauged_ = false;
  records_ = 0;
  start_ = Clock::now();
  pacer_ = Pacer(kScreenInterval);
  drawnWidth_ = 0;
  if (terminal_) out_ << status_ << '\n' << std::flush;
}

// Moves the gauge only. The count in the drawn line is records_, which GaugeAddProgress raises.
void ConsoleView::GaugeSetProgress(int progress) { gauge_.SetProgress(progress); }

void ConsoleView::GaugeSetMaxValue(int maxValue) {
  gauge_.SetMaxValue(maxValue);  // refuses what the window's gauge refuses, with its message
  gauged_ = true;
  records_ = 0;
  // The clock starts again with the maximum, so the time spent between SetStatus and this call
  // does not lower the rate.
  start_ = Clock::now();
}

void ConsoleView::GaugeAddProgress(int value) {
  gauge_.AddProgress(value);
  records_ += value;
}

void ConsoleView::ProcessMessages() {
  // Output that is not a terminal gets no intermediate lines, and a stage without a maximum has no
  // progress to draw.
  if (!terminal_ || !gauged_) return;
  const Clock::time_point now = Clock::now();
  if (!pacer_.Due(now)) return;
  pacer_.Mark(now);
  Draw(false);
}

void ConsoleView::Draw(bool ended) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const std::string line = ProgressLine(records_, gauge_.MaxValue(), seconds, ended);
  if (terminal_) {
    out_ << '\r' << line;
    // The carriage return goes back over the old line without erasing it. If that had 48
    // characters and the new one has 45, three blanks cover the rest.
    if (line.size() < drawnWidth_) out_ << std::string(drawnWidth_ - line.size(), ' ');
    drawnWidth_ = line.size();
    if (ended) out_ << '\n';
    out_ << std::flush;
  } else {
    // The percentage is padded to four places to hold still on a terminal; here the padding is cut
    // off, since the line follows the status.
    out_ << status_ << ' ' << line.substr(line.find_first_not_of(' ')) << '\n' << std::flush;
  }
}

void ConsoleView::EndStage() {
  if (!inStage_) return;
  // Cleared at once, so closing a stage twice prints its line once: both SetStatus and Finish call
  // this.
  inStage_ = false;
  if (gauged_) Draw(true);
  else if (!terminal_) out_ << status_ << '\n' << std::flush;
}

void ConsoleView::Finish() {
  EndStage();
  // Without a summary the run does not count as succeeded, and its messages go to the error
  // stream.
  const bool succeeded = ended_ && ended_->outcome == RunOutcome::Succeeded;
  for (const Box& box : boxes_) {
    std::ostream& to = succeeded && !box.error ? out_ : err_;
    std::string text = Printable(box.text);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    to << text << '\n';
    if (!box.details.empty()) {
      std::string details = Printable(box.details);
      while (!details.empty() && details.back() == '\n') details.pop_back();
      to << '\n' << details << '\n';
    }
    to << std::flush;
  }
  // Emptied so that another call does not print the same messages again.
  boxes_.clear();
  // After the messages: a report written to the output (/dev/stdout) comes after them.
  WriteReport();
  if (!sheetProblem_.empty())
    err_ << "importacao-tarvo: não foi possível gravar a planilha " << sheetPath_ << ": " << sheetProblem_ << '\n'
         << std::flush;
  if (!reportProblem_.empty())
    err_ << "importacao-tarvo: não foi possível gravar o resumo " << reportPath_ << ": " << reportProblem_ << '\n'
         << std::flush;
}

bool ConsoleView::StopRequested() { return InterruptRequested(); }

// Returns nothing when no password can be had, and keeps the reason in passwordProblem_, which
// WriteReport uses for a cancelled run.
std::optional<std::string> ConsoleView::AskPassword() {
  // Without a terminal to type on, asking is not tried; the message names ISC_PASSWORD as the
  // other way.
  if (!passwordFromTerminal_) {
    passwordProblem_ =
        "Falta a senha do banco de dados: defina ISC_PASSWORD ou execute o programa num terminal para digitá-la.";
    err_ << "importacao-tarvo: " << passwordProblem_ << '\n' << std::flush;
    return std::nullopt;
  }
  std::optional<std::string> password = ReadHiddenLine("Senha do banco de dados (SYSDBA): ");
  if (!password) {
    passwordProblem_ = "Nenhuma senha foi digitada.";
    err_ << "importacao-tarvo: " << passwordProblem_ << '\n' << std::flush;
  }
  return password;
}

}  // namespace tarvo::console
