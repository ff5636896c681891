#pragma once
// The progress gauge of the import window: a horizontal bar with a navy fill on a white
// ground inside a single-line frame, and the percentage written in its middle.
#include <QColor>
#include <QFont>
#include <QTextLayout>
#include <QWidget>
#include <array>
#include <memory>

#include "presenter/GaugeModel.h"
#include "presenter/GaugeSteps.h"

class TGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TGauge(QWidget* parent = nullptr);

  static inline const QColor kForeColor{0, 0, 128};      // the fill: navy
  static inline const QColor kBackColor{255, 255, 255};  // the ground: white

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
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int InnerWidth() const;  // the fill's room inside the frame
  void RequestPaint();     // update(), unless a paint is already waiting
  // The line of `percent`'s text, laid out for `font` (the painter's) as drawText lays out a
  // line that does not wrap.
  QTextLine PercentLine(int percent, const QFont& font);

  tarvo::GaugeModel model_;
  tarvo::GaugeSteps steps_;
  bool paintRequested_ = false;

  // Texts laid out for the font and resolution in percentFont_ and percentDpi_: 0 % and 100 %,
  // drawn at every stage's start and end, and the last other one, drawn again until the
  // percentage moves. A text for each percentage would cost the memory of a hundred layouts.
  struct PercentText {
    int percent = -1;
    std::unique_ptr<QTextLayout> layout;
  };
  std::array<PercentText, 3> percentTexts_;
  QFont percentFont_;
  int percentDpi_ = 0;
};
