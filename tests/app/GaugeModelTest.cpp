/*
 * Tests the gauge's arithmetic with no window: clamping, the whole percent, the width of the fill
 * and the count of steps that leave the picture unchanged. Tables of steps or values drive a fresh
 * GaugeModel per case. The last test has no table of results: it moves a copy of the gauge and
 * compares FillWidth and PercentDone, so it rests on those two, which the earlier tests pin down.
 */
#include "presenter/GaugeModel.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "presenter/GaugeError.h"

using namespace tarvo;

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

struct Step {
  enum Kind { kSet, kMax, kAdd } kind;
  int value;
};
Step Set(int v) { return {Step::kSet, v}; }
Step Max(int v) { return {Step::kMax, v}; }
Step Add(int v) { return {Step::kAdd, v}; }

// The order of the steps counts, since each clamps against the range in force: Max(1000), Set(999)
// ends at 999, while Set(999) first would be cut to 100 and stay there when the maximum rises.
void Apply(GaugeModel& gauge, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::kSet:
        gauge.SetProgress(step.value);
        break;
      case Step::kMax:
        gauge.SetMaxValue(step.value);
        break;
      case Step::kAdd:
        gauge.AddProgress(step.value);
        break;
    }
  }
}

// Cases further down that set no maximum rest on this default of 100.
TEST(GaugeModel, StartsAtZeroOfHundred) {
  const GaugeModel gauge;
  EXPECT_EQ(gauge.MinValue(), 0);
  EXPECT_EQ(gauge.MaxValue(), 100);
  EXPECT_EQ(gauge.Progress(), 0);
  EXPECT_EQ(gauge.PercentDone(), 0);
}

TEST(GaugeModel, OperationsKeepProgressInRangeAndGiveTheWholePercent) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int max, progress, percent;
  };
  // The percent is cut, not rounded: 2 of 3 is 66.67 and gives 66. A maximum of 0 leaves no
  // fraction to take, and 0% is expected.
  const Case cases[] = {
      {"half", {Set(50)}, 100, 50, 50},
      {"set above max is clamped", {Set(150)}, 100, 100, 100},
      {"set below min is clamped", {Set(-5)}, 100, 0, 0},
      {"a third rounds down", {Max(3), Set(1)}, 3, 1, 33},
      {"two thirds round down, not to nearest", {Max(3), Set(2)}, 3, 2, 66},
      {"one short of the end is 99", {Max(1000), Set(999)}, 1000, 999, 99},
      {"max 0 shows 0%", {Set(40), Max(0)}, 0, 0, 0},
      {"max 0 stays at 0% when added to", {Max(0), Add(1), Add(1)}, 0, 0, 0},
      {"max lowered below progress lowers it", {Set(80), Max(50)}, 50, 50, 100},
      {"max lowered above progress keeps it", {Set(30), Max(50)}, 50, 30, 60},
      {"max raised keeps progress", {Set(30), Max(300)}, 300, 30, 10},
      {"max equal to min is allowed", {Max(0)}, 0, 0, 0},
      {"the run's stage: set 0, max n, add per record", {Set(0), Max(3), Add(1), Add(1), Add(1)}, 3, 3, 100},
      {"add never passes max", {Max(2), Add(1), Add(1), Add(1)}, 2, 2, 100},
      {"add below min is clamped", {Set(5), Add(-10)}, 100, 0, 0},
      // The same steps in 32 bits overflow: 100 * progress, progress + value.
      {"large range in 64 bits", {Max(kIntMax), Set(kIntMax - 1)}, kIntMax, kIntMax - 1, 99},
      {"large range, half", {Max(kIntMax), Set(kIntMax / 2 + 1)}, kIntMax, kIntMax / 2 + 1, 50},
      {"large adds do not wrap", {Max(kIntMax), Add(kIntMax), Add(kIntMax)}, kIntMax, kIntMax, 100},
      {"large negative add does not wrap", {Max(kIntMax), Set(10), Add(kIntMin)}, kIntMax, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GaugeModel gauge;
    Apply(gauge, c.steps);
    EXPECT_EQ(gauge.MinValue(), 0);
    EXPECT_EQ(gauge.MaxValue(), c.max);
    EXPECT_EQ(gauge.Progress(), c.progress);
    EXPECT_EQ(gauge.PercentDone(), c.percent);
  }
}

TEST(GaugeModel, RefusesMaximumBelowMinimumAndKeepsItsState) {
  for (const int refused : {-1, -2, kIntMin}) {
    SCOPED_TRACE(refused);
    GaugeModel gauge;
    gauge.SetMaxValue(40);
    gauge.SetProgress(25);
    try {
      gauge.SetMaxValue(refused);
      // Reached only when nothing was thrown; it records the failure without leaving the test, so
      // the state is still checked below.
      ADD_FAILURE() << "accepted a maximum below the minimum";
    } catch (const GaugeError& e) {
      // The run reports it as any std::runtime_error, with this text.
      const std::runtime_error& asRuntimeError = e;
      EXPECT_EQ(std::string(asRuntimeError.what()), "Value must be between 1 and 2147483647");
    }
    EXPECT_EQ(gauge.MaxValue(), 40);
    EXPECT_EQ(gauge.Progress(), 25);
  }
}

TEST(GaugeModel, FillWidthFollowsTheExactFraction) {
  struct Case {
    int max, progress, width, fill;
  };
  // The fill comes from progress over maximum, not from the whole percent: 1 of 3 on 479 pixels is
  // 159.67, cut to 159, where 33% would give 158.
  const Case cases[] = {
      {100, 0, 479, 0}, {100, 50, 479, 239}, {100, 100, 479, 479},         {3, 1, 479, 159},
      {3, 2, 479, 319}, {0, 0, 479, 0},      {kIntMax, kIntMax, 479, 479}, {kIntMax, kIntMax - 1, 479, 478},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.progress << "/" << c.max << " of " << c.width);
    GaugeModel gauge;
    // The maximum goes first: under the default of 100 a progress of kIntMax would be clamped.
    gauge.SetMaxValue(c.max);
    gauge.SetProgress(c.progress);
    EXPECT_EQ(gauge.FillWidth(c.width), c.fill);
  }
}

}  // namespace

// The count of steps that leave the picture alone is exact: every step before it keeps the
// fill and the percentage and stays below the maximum, and the counted one changes one of
// them or reaches the maximum. Small ranges are walked whole, large ones around samples.
TEST(GaugeModel, StepsToChangeEndAtTheFirstStepThatChangesThePicture) {
  auto picture = [](const GaugeModel& g, int width) { return std::make_pair(g.FillWidth(width), g.PercentDone()); };
  // The gauge is taken by value, so the steps made here don't move the caller's. With maximum 1000
  // and width 478, the count from progress 1 is 2: progress 2 still gives fill 0 and 0%, progress
  // 3 gives fill 1.
  auto check = [&](GaugeModel g, int width) {
    const int k = g.StepsToChange(width);
    ASSERT_GE(k, 1);
    const auto before = picture(g, width);
    const int start = g.Progress();
    if (k > 1) {
      // Looking at the last unchanged step is enough: fill and percent never fall as progress
      // grows, so equal ends mean equal values between.
      g.SetProgress(start + k - 1);
      ASSERT_EQ(picture(g, width), before) << "progress " << start << ", " << k - 1 << " steps on";
      ASSERT_LT(g.Progress(), g.MaxValue());
    }
    // Leaves before start + k is formed, which would overflow an int at kIntMax.
    if (start == g.MaxValue()) return;  // no step moves it any more
    g.SetProgress(start + k);
    ASSERT_TRUE(picture(g, width) != before || g.Progress() == g.MaxValue())
        << "progress " << start << ", " << k << " steps on";
  };
  for (int max : {0, 1, 2, 3, 7, 99, 100, 101, 300, 479, 1000, 2000}) {
    for (int width : {0, 1, 2, 3, 99, 100, 101, 317, 478, 5000}) {
      SCOPED_TRACE(std::to_string(max) + " of width " + std::to_string(width));
      GaugeModel g;
      g.SetMaxValue(max);
      for (int p = 0; p <= max; ++p) {
        g.SetProgress(p);
        check(g, width);
      }
    }
  }
  for (int max : {1000003, kIntMax - 1, kIntMax}) {
    // At width 1 the fill moves only at the maximum, so the percent sets the count: from 0 of
    // kIntMax, 1% is first reached at 21474837.
    for (int width : {1, 478, 5000, kIntMax}) {
      SCOPED_TRACE(std::to_string(max) + " of width " + std::to_string(width));
      GaugeModel g;
      g.SetMaxValue(max);
      for (int p : {0, 1, max / 3, max / 2 - 1, max - 2, max - 1, max}) {
        g.SetProgress(p);
        check(g, width);
      }
    }
  }
}
