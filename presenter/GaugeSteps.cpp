#include "presenter/GaugeSteps.h"

namespace tarvo {

GaugeSteps::Draw GaugeSteps::AddProgress(GaugeModel& model, int value, int innerWidth, bool paintWaiting) {
  // Most steps only count: the picture stays as it is until a known number of them.
  if (value > 0 && value < unchangedSteps_) {
    unchangedSteps_ -= value;
    model.AddProgress(value);
    return Draw::Nothing;
  }
  // A paint asked for already draws the picture of its own time: until it has happened, a
  // step short of the maximum need not find out whether it changed the picture.
  if (paintWaiting && value > 0 && value < model.MaxValue() - model.Progress()) {
    model.AddProgress(value);
    return Draw::Nothing;
  }
  const int fillBefore = model.FillWidth(innerWidth);
  const int percentBefore = model.PercentDone();
  model.AddProgress(value);
  unchangedSteps_ = model.StepsToChange(innerWidth);
  if (model.FillWidth(innerWidth) == fillBefore && model.PercentDone() == percentBefore) return Draw::Nothing;
  if (model.Progress() == model.MaxValue() || paint_.Due(Pacer::Clock::now())) return Draw::Now;
  return Draw::Later;
}

}  // namespace tarvo
