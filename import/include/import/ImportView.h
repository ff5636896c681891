#pragma once
#include <optional>
#include <string>

#include "import/CodePageQuestion.h"

namespace tarvo {

struct RunSummary;

// How the run tells the operator that it has ended: the box's text and its details, as the
// operator reads them. An empty text tells nothing (no password was given).
struct RunEndBox {
  std::string text;
  std::string details;  // may be empty
  // The default error report (the error icon; the caller has applied the rule for the final
  // "."); false: a plain box (the success, a failed connection).
  bool error = false;
};

// What the import run needs of its view while it runs. Three views implement it: the windows'
// presenter (for the Qt window and the Win32 one), the console program's view and the tests'
// fake. All texts are UTF-8. Once the run has ended (RunEnded) it asks and orders nothing more:
// each view decides its button, its box and its closing from what the run tells there.
class ImportView {
 public:
  virtual ~ImportView() = default;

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

  // Asks which code page a table's texts are read in, before anything is changed: the page of
  // one of question.choices, or nullopt when the operator cancels (the run then ends with
  // nothing changed). A view that cannot ask answers nullopt.
  virtual std::optional<std::string> AskCodePage(const CodePageQuestion& question) {
    (void)question;
    return std::nullopt;
  }
  // Asks for the database password in a masked box; nullopt when the operator cancels.
  virtual std::optional<std::string> AskPassword() = 0;
  // Whether the run looks for the Firebird client before it asks for the password, so that a
  // machine without the client is told what to install before anything is asked of the
  // operator.
  virtual bool LooksForTheClientFirst() const { return true; }
  // Asked between records, and by the connection's watch while a request waits on the server:
  // true ends the run there, with nothing changed. The console program answers for an interrupt
  // (Ctrl-C, SIGTERM, SIGHUP); closing the window does not stop a run.
  virtual bool StopRequested() { return false; }

  // Called right after the run connected (and after the backup's own attach to the server): the
  // client library installs its own interrupt handlers at its first attach, over the program's.
  // A view that answers interrupts takes them back here.
  virtual void ReclaimInterrupts() {}

  // The run has ended as `summary` tells (its outcome, its error, its steps), and its
  // transaction with it; `box` is what the operator is to be told. Called once per run, as its
  // last call of the view.
  virtual void RunEnded(const RunSummary& summary, const RunEndBox& box) = 0;
};

}  // namespace tarvo
