#include "presenter/GaugeModel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "presenter/GaugeError.h"

namespace tarvo {

namespace {

// Every step works in 64 bits: progress - min and max - min overflow int at the extremes.
int ClampTo(std::int64_t value, int low, int high) {
  return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

}  // namespace

void GaugeModel::SetProgress(int progress) { progress_ = ClampTo(progress, minValue_, maxValue_); }

void GaugeModel::SetMaxValue(int maxValue) {
  if (maxValue < minValue_) {
    char message[80];
    std::snprintf(message, sizeof message, "Value must be between %lld and %d", static_cast<long long>(minValue_) + 1,
                  std::numeric_limits<int>::max());
    throw GaugeError(message);
  }
  maxValue_ = maxValue;
  if (progress_ > maxValue_) progress_ = maxValue_;
}

void GaugeModel::AddProgress(int value) {
  progress_ = ClampTo(static_cast<std::int64_t>(progress_) + value, minValue_, maxValue_);
}

int GaugeModel::PercentDone() const { return FillWidth(100); }

int GaugeModel::StepsToChange(int width) const {
  const std::int64_t range = static_cast<std::int64_t>(maxValue_) - minValue_;
  const std::int64_t done = static_cast<std::int64_t>(progress_) - minValue_;
  // The first progress past `done` at which parts * progress / range reaches the next whole
  // number; all products stay far below 2^63, as in FillWidth.
  auto nextAt = [&](std::int64_t parts) {
    if (parts <= 0) return range;
    const std::int64_t reached = parts * done / range;
    return ((reached + 1) * range + parts - 1) / parts;
  };
  if (range == 0) return 1;
  const std::int64_t next = std::min({nextAt(width), nextAt(100), range});
  return static_cast<int>(std::clamp<std::int64_t>(next - done, 1, std::numeric_limits<int>::max()));
}

int GaugeModel::FillWidth(int width) const {
  const std::int64_t range = static_cast<std::int64_t>(maxValue_) - minValue_;
  if (range == 0) return 0;
  const std::int64_t done = static_cast<std::int64_t>(progress_) - minValue_;
  // width * done stays far below 2^63 for any int width and done <= range < 2^32.
  return static_cast<int>(static_cast<std::int64_t>(width) * done / range);
}

}  // namespace tarvo
