#pragma once
// What a progress gauge widget does with the import run's three operations, the same for both
// windows' gauges: the gauge's arithmetic (GaugeModel), the steps that change nothing on the
// screen (GaugeSteps), and one paint asked for at a time. The widget gives the room of its fill
// and the two ways of drawing, and tells when it paints.
#include "presenter/GaugeModel.h"
#include "presenter/GaugeSteps.h"

namespace tarvo {

class GaugeControl {
 public:
  virtual ~GaugeControl() = default;

  int MinValue() const { return model_.MinValue(); }
  int MaxValue() const { return model_.MaxValue(); }
  int Progress() const { return model_.Progress(); }
  int PercentDone() const { return model_.PercentDone(); }

  // The three operations of the import run; each behaves as GaugeModel's.
  void SetProgress(int progress);
  void SetMaxValue(int maxValue);  // throws GaugeError
  // Drawn as GaugeSteps says: a step that changes the picture at once, at most once per
  // kScreenInterval; a change within the interval, or while a paint waits, at the window's
  // next pass of messages; the step that reaches the maximum always at once.
  void AddProgress(int value);

 protected:
  const GaugeModel& Model() const { return model_; }
  // The fill's width or the font changed: the steps that leave the picture as it is are not
  // known any more, and the gauge is drawn again.
  void Changed();
  // The widget's paint begins.
  void Painting();

 private:
  virtual int InnerWidth() const = 0;  // the fill's room inside the frame
  virtual void PaintLater() = 0;       // a paint at the next pass of messages
  virtual void PaintNow() = 0;         // a paint before the call returns
  void RequestPaint();                 // PaintLater, unless a paint is already waiting

  GaugeModel model_;
  GaugeSteps steps_;
  bool paintRequested_ = false;
};

}  // namespace tarvo
