#pragma once
// The progress gauge of the import window: a horizontal bar with a navy fill on a white
// ground inside a single-line frame, and the percentage written in its middle.
#include <QColor>
#include <QFont>
#include <QTextLayout>
#include <QWidget>
#include <array>
#include <memory>

#include "import/GaugeModel.h"
#include "import/Pacer.h"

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
  // A step that changes the picture is drawn at once (the run keeps the thread busy between
  // records, and the operator must still see the bar move), at most once per kScreenInterval;
  // a change within the interval, or while a paint waits, is drawn at the window's next pass
  // of messages, and the step that reaches the maximum is always drawn at once.
  void AddProgress(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What the gauge shows: the width of the fill inside the frame and the percentage.
  struct Picture {
    int fill;
    int percent;
    friend bool operator==(const Picture&, const Picture&) = default;
  };
  Picture CurrentPicture() const;
  int InnerWidth() const;  // the fill's room inside the frame
  void RequestPaint();     // update(), unless a paint is already waiting
  // The line of `percent`'s text, laid out for `font` (the painter's) as drawText lays out a
  // line that does not wrap.
  QTextLine PercentLine(int percent, const QFont& font);

  GaugeModel model_;
  Pacer paint_{kScreenInterval};
  bool paintRequested_ = false;
  // Steps of one that still leave the picture as it is, counted after a step that may have
  // changed it; 0 when unknown (after a setting or a resize).
  int unchangedSteps_ = 0;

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
