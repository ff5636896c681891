#include "presenter/GaugeControl.h"

#include "presenter/Pacer.h"

namespace tarvo {

void GaugeControl::SetProgress(int progress) {
  const int before = model_.Progress();
  model_.SetProgress(progress);
  steps_.Forget();
  if (model_.Progress() != before) RequestPaint();
}

void GaugeControl::SetMaxValue(int maxValue) {
  model_.SetMaxValue(maxValue);
  steps_.Forget();
  RequestPaint();
}

void GaugeControl::AddProgress(int value) {
  switch (steps_.AddProgress(model_, value, InnerWidth(), paintRequested_)) {
    case GaugeSteps::Draw::Now:
      PaintNow();
      break;
    case GaugeSteps::Draw::Later:
      RequestPaint();
      break;
    case GaugeSteps::Draw::Nothing:
      break;
  }
}

void GaugeControl::Changed() {
  steps_.Forget();
  RequestPaint();
}

void GaugeControl::Painting() {
  steps_.Painted(Pacer::Clock::now());
  paintRequested_ = false;
}

void GaugeControl::RequestPaint() {
  // A paint already asked for draws the picture of its own time, so one request is enough
  // until it has happened; asking again costs the toolkit's region bookkeeping once per record.
  if (paintRequested_) return;
  paintRequested_ = true;
  PaintLater();
}

}  // namespace tarvo
