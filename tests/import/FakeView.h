#pragma once
// A window stand-in for driving the import run without widgets: it keeps what the run shows
// and answers what the run asks.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "import/ImportView.h"
#include "import/RunSummary.h"
#include "presenter/GaugeModel.h"

namespace tarvo::test {

struct Box {
  enum Kind { Message, Error } kind;
  std::string text;
  std::string details;
};

class FakeView : public ImportView {
 public:
  std::string folder;
  std::optional<std::string> password;  // what the password box answers; nullopt: Cancel
  bool buttonEnabled = true;
  std::vector<std::string> statuses;
  std::vector<Box> boxes;
  GaugeModel gauge;
  int passwordPrompts = 0;
  int messagePumps = 0;
  bool closed = false;
  int ends = 0;  // RunEnded calls
  // Called at every message pump, with the status line showing.
  std::function<void(const std::string& status)> onProcessMessages;
  // Called when a box is shown, before the run goes on (the program is still connected).
  std::function<void(const Box& box)> onBox;
  // The code page questions asked, and what each is answered (nullopt: Cancelar); called with
  // the question, before the run goes on.
  std::vector<CodePageQuestion> codePageQuestions;
  std::function<std::optional<std::string>(const CodePageQuestion&)> onCodePageQuestion;
  // The gauge's maximum and final progress of every stage, in order.
  struct GaugeStage {
    int max = 0;
    int progress = 0;
  };
  std::vector<GaugeStage> gaugeStages;
  // The summary of the run that ended last.
  std::optional<RunSummary> ended;

  std::string FolderText() override { return folder; }
  void SetStatus(const std::string& text) override { statuses.push_back(text); }
  void GaugeSetProgress(int progress) override {
    gauge.SetProgress(progress);
    if (progress == 0) gaugeStages.push_back({});
  }
  void GaugeSetMaxValue(int maxValue) override {
    gauge.SetMaxValue(maxValue);
    if (!gaugeStages.empty()) gaugeStages.back().max = maxValue;
  }
  void GaugeAddProgress(int value) override {
    gauge.AddProgress(value);
    if (!gaugeStages.empty()) gaugeStages.back().progress = gauge.Progress();
  }
  void ProcessMessages() override {
    ++messagePumps;
    if (onProcessMessages) onProcessMessages(statuses.empty() ? std::string() : statuses.back());
  }
  std::optional<std::string> AskCodePage(const CodePageQuestion& question) override {
    codePageQuestions.push_back(question);
    return onCodePageQuestion ? onCodePageQuestion(question) : std::nullopt;
  }
  std::optional<std::string> AskPassword() override {
    ++passwordPrompts;
    return password;
  }
  // The end of the run, as a window takes it: the button comes back when the run may be run
  // again, the box is shown, and a success closes the window.
  void RunEnded(const RunSummary& summary, const RunEndBox& box) override {
    ++ends;
    ended = summary;
    buttonEnabled = MayRunAgain(summary);
    if (!box.text.empty()) {
      boxes.push_back({box.error ? Box::Error : Box::Message, box.text, box.details});
      if (onBox) onBox(boxes.back());
    }
    if (summary.outcome == RunOutcome::Succeeded) closed = true;
  }
};

}  // namespace tarvo::test
