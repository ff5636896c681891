#pragma once
// A window stand-in for driving the import run without widgets: it keeps what the run shows
// and answers what the run asks.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "import/GaugeModel.h"
#include "import/ImportView.h"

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
  // Called at every message pump, with the status line showing.
  std::function<void(const std::string& status)> onProcessMessages;
  // Called when a box is shown, before the run goes on (the program is still connected).
  std::function<void(const Box& box)> onBox;
  // The gauge's maximum and final progress of every stage, in order.
  struct GaugeStage {
    int max = 0;
    int progress = 0;
  };
  std::vector<GaugeStage> gaugeStages;

  void SetButtonEnabled(bool enabled) override { buttonEnabled = enabled; }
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
  void ShowMessage(const std::string& text, const std::string& details) override {
    boxes.push_back({Box::Message, text, details});
    if (onBox) onBox(boxes.back());
  }
  void ShowError(const std::string& text, const std::string& details) override {
    boxes.push_back({Box::Error, text, details});
    if (onBox) onBox(boxes.back());
  }
  std::optional<std::string> AskPassword() override {
    ++passwordPrompts;
    return password;
  }
  void CloseWindow() override { closed = true; }
};

}  // namespace tarvo::test
