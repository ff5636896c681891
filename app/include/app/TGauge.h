#pragma once
// The progress gauge of the import window: a horizontal bar with a navy fill on a white
// ground inside a single-line frame, and the percentage written in its middle.
#include <QColor>
#include <QFont>
#include <QTextLayout>
#include <QWidget>
#include <array>
#include <memory>

#include "presenter/GaugeControl.h"

// The run's three operations and when a step is drawn are GaugeControl's; this widget draws.
class TGauge : public QWidget, public tarvo::GaugeControl {
  Q_OBJECT

 public:
  explicit TGauge(QWidget* parent = nullptr);

  static inline const QColor kForeColor{0, 0, 128};      // the fill: navy
  static inline const QColor kBackColor{255, 255, 255};  // the ground: white

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int InnerWidth() const override;
  void PaintLater() override;  // update()
  void PaintNow() override;    // repaint()
  // The line of `percent`'s text, laid out for `font` (the painter's) as drawText lays out a
  // line that does not wrap.
  QTextLine PercentLine(int percent, const QFont& font);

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
