#pragma once
// What the presenter needs of a window's toolkit: the controls, the boxes, one pass of the
// message loop and the window's close. Each window (Qt, Win32) gives these calls and nothing
// else of the import; the presenter holds the logic. All texts are UTF-8.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

class WindowToolkit {
 public:
  virtual ~WindowToolkit() = default;

  virtual std::string FolderText() = 0;                 // Edit1
  virtual void SetStatus(const std::string& text) = 0;  // Label1, shown as it is
  virtual void SetButtonEnabled(bool enabled) = 0;      // Button1

  // Gauge1, which draws itself as GaugeSteps says; SetMaxValue refuses a maximum below the
  // minimum with GaugeError.
  virtual void GaugeSetProgress(int progress) = 0;
  virtual void GaugeSetMaxValue(int maxValue) = 0;
  virtual void GaugeAddProgress(int value) = 0;

  // One pass of the message loop: the messages that wait, and then returns.
  virtual void PassMessages() = 0;

  // A modal box with the application title as caption and one OK button: no icon, or the error
  // icon; `details` (may be empty) folded under the box's expander.
  virtual void ShowMessage(const std::string& text, const std::string& details = {}) = 0;
  virtual void ShowError(const std::string& text, const std::string& details = {}) = 0;
  // The masked password box; nullopt when the operator cancels.
  virtual std::optional<std::string> AskPassword() = 0;
  // A modal box with `text`, `details` folded as a message box's, one button for each of
  // `choices` in their order and one more, `cancel`: the index of the choice, or nullopt for
  // `cancel` (and for the box closed without an answer).
  virtual std::optional<std::size_t> AskChoice(const std::string& text, const std::string& details,
                                               const std::vector<std::string>& choices, const std::string& cancel) = 0;

  // Closes the window (the presenter keeps it open while a handler runs, see
  // ImportPresenter::CloseAsked).
  virtual void CloseWindow() = 0;

  // The folder where the report of every run goes (the user's application data folder).
  virtual std::string ReportsFolder() = 0;

  // The system asked the program to end (a logout): the run stops at its next row boundary and
  // no box is shown any more. Asked from any thread.
  virtual bool EndRequested() { return false; }
  // The client library took the system's signals at an attach: the window takes them back.
  virtual void ReclaimInterrupts() {}
};

}  // namespace tarvo
