#pragma once
// The arithmetic of the progress gauge, free of widgets: minimum, maximum, progress and the
// percentage the gauge shows. TGauge draws it; the import run's tests can use it as is.

namespace tarvo {

class GaugeModel {
 public:
  int MinValue() const { return minValue_; }
  int MaxValue() const { return maxValue_; }
  int Progress() const { return progress_; }

  // Kept within the minimum and the maximum.
  void SetProgress(int progress);
  // Lowers the progress to the new maximum when it lies above it. A maximum below the
  // minimum is refused with GaugeError("Value must be between <min + 1> and 2147483647").
  void SetMaxValue(int maxValue);
  // Adds to the progress, kept within the minimum and the maximum.
  void AddProgress(int value);

  // Whole part of 100 * (progress - min) / (max - min); 0 when max == min.
  int PercentDone() const;
  // How many of `width` pixels the fill covers: width * (progress - min) / (max - min),
  // rounded down; 0 when max == min.
  int FillWidth(int width) const;
  // How many steps of one from the present progress leave FillWidth(width) and PercentDone()
  // as they are: the count up to the first that changes either or reaches the maximum, that
  // one included; at least 1.
  int StepsToChange(int width) const;

 private:
  int minValue_ = 0;
  int maxValue_ = 100;
  int progress_ = 0;
};

}  // namespace tarvo
