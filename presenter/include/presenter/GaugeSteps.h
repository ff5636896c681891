#pragma once
// When a gauge that the run steps once per record must be drawn: most steps move neither the
// fill by a pixel nor the percentage by one, and drawing costs more than writing the record,
// so a step is drawn only when it changes the picture, and then at once at most once per
// kScreenInterval (the run keeps the thread busy between records, and the operator must still
// see the bar move); a change within the interval waits for the window's next pass of
// messages, and the step that reaches the maximum is always drawn at once. Both windows'
// gauges draw as it says.
#include "presenter/GaugeModel.h"
#include "presenter/Pacer.h"

namespace tarvo {

class GaugeSteps {
 public:
  enum class Draw {
    Nothing,  // the picture is as it was, or a paint that waits will draw it
    Later,    // ask for a paint, done at the next pass of messages
    Now,      // draw at once
  };

  // After a setting of the gauge or a change of its width: the steps that leave the picture as
  // it is are not known any more.
  void Forget() { unchangedSteps_ = 0; }

  // Adds `value` to the progress of `model`, whose fill has `innerWidth` pixels, and tells how
  // to draw it. `paintWaiting`: a paint was asked for and has not happened yet.
  Draw AddProgress(GaugeModel& model, int value, int innerWidth, bool paintWaiting);

  // A paint of the gauge happened at `now`.
  void Painted(Pacer::Clock::time_point now) { paint_.Mark(now); }

 private:
  Pacer paint_{kScreenInterval};
  // Steps of one that still leave the picture as it is, counted after a step that may have
  // changed it; 0 when unknown.
  int unchangedSteps_ = 0;
};

}  // namespace tarvo
