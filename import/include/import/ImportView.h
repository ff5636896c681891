#pragma once
#include <optional>
#include <string>

#include "import/CodePageQuestion.h"

namespace tarvo {

struct RunSummary;

// What the import run needs of its window. The Qt window implements it; tests drive the
// run through a fake. All texts are UTF-8.
class ImportView {
 public:
  virtual ~ImportView() = default;

  virtual void SetButtonEnabled(bool enabled) = 0;      // Button1
  virtual std::string FolderText() = 0;                 // Edit1, read anew at every call
  virtual void SetStatus(const std::string& text) = 0;  // Label1

  // Gauge1. SetMaxValue refuses a maximum below the minimum with GaugeError
  // ("Value must be between %d and %d").
  virtual void GaugeSetProgress(int progress) = 0;
  virtual void GaugeSetMaxValue(int maxValue) = 0;
  virtual void GaugeAddProgress(int value) = 0;

  // Called after every record: handles the window messages that wait and returns when none is
  // left. The import window does it at once when the run has changed what it shows, and
  // otherwise at most once per 100 ms, so that a record costs no pass of the message loop.
  virtual void ProcessMessages() = 0;

  // A modal box with the application title as caption, no icon, one OK button.
  // `details` (may be empty) goes to the box's expandable details.
  virtual void ShowMessage(const std::string& text, const std::string& details = {}) = 0;
  // The default error report: the error icon, the text as given (the caller has applied
  // the rule for the final "."). `details` (may be empty) goes to the box's details.
  virtual void ShowError(const std::string& text, const std::string& details = {}) = 0;
  // Asks which code page a table's texts are read in, before anything is changed: the page of
  // one of question.choices, or nullopt when the operator cancels (the run then ends with
  // nothing changed). A view that cannot ask answers nullopt.
  virtual std::optional<std::string> AskCodePage(const CodePageQuestion& question) {
    (void)question;
    return std::nullopt;
  }
  // Asks for the database password in a masked box; nullopt when the operator cancels.
  virtual std::optional<std::string> AskPassword() = 0;
  // Closes the import window; the program ends once the running handler has returned.
  virtual void CloseWindow() = 0;
  // Asked between records, and by the connection's watch while a request waits on the server:
  // true ends the run there, with nothing changed. The console program answers for an interrupt
  // (Ctrl-C, SIGTERM, SIGHUP); closing the window does not stop a run.
  virtual bool StopRequested() { return false; }

  // Called right after the run connected (and after the backup's own attach to the server): the
  // client library installs its own interrupt handlers at its first attach, over the program's.
  // A view that answers interrupts takes them back here.
  virtual void ReclaimInterrupts() {}

  // The run has ended as `summary` tells (its outcome, its error, its steps), and its
  // transaction with it; called once per run, before the box that tells the operator (none when
  // no password was given). Returns the line that ends that box's details (where the window's
  // report of the run went), or nothing.
  virtual std::string RunEnded(const RunSummary& summary) {
    (void)summary;
    return {};
  }
};

}  // namespace tarvo
