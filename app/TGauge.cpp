#include "app/TGauge.h"

#include <QPainter>
#include <QString>
#include <algorithm>

using namespace tarvo;

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // paintEvent covers every pixel, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGauge::PaintLater() { update(); }

void TGauge::PaintNow() { repaint(); }

int TGauge::InnerWidth() const { return std::max(0, width() - 2); }

void TGauge::resizeEvent(QResizeEvent* event) {
  Changed();  // the fill moves by a pixel at other steps now
  QWidget::resizeEvent(event);
}

void TGauge::paintEvent(QPaintEvent*) {
  Painting();
  QPainter painter(this);
  const QRect outer = rect();

  // The single-line frame: the outermost pixels all round. Four filled lines draw the same
  // pixels as a one-pixel pen's rectangle, without the pen's stroking, the costliest part of
  // a paint; a gauge narrower or lower than two pixels keeps the pen's own drawing.
  const QColor frame = palette().color(QPalette::WindowText);
  if (outer.width() >= 2 && outer.height() >= 2) {
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), 1), frame);
    painter.fillRect(QRect(outer.left(), outer.bottom(), outer.width(), 1), frame);
    painter.fillRect(QRect(outer.left(), outer.top(), 1, outer.height()), frame);
    painter.fillRect(QRect(outer.right(), outer.top(), 1, outer.height()), frame);
  } else {
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(outer.adjusted(0, 0, -1, -1));
  }

  const QRect inner = outer.adjusted(1, 1, -1, -1);
  if (inner.isEmpty()) return;
  const int fill = Model().FillWidth(inner.width());
  const QRect done(inner.left(), inner.top(), fill, inner.height());
  const QRect rest(inner.left() + fill, inner.top(), inner.width() - fill, inner.height());
  painter.fillRect(done, kForeColor);
  painter.fillRect(rest, kBackColor);

  // The percentage in the middle, in the window font: navy over the white ground and white
  // over the navy fill, so it stays readable where the fill passes under it. The pixels are
  // those of drawText(inner, Qt::AlignCenter, text): the same line, centred on its advance and
  // on its ascent and descent. Laid out once instead of at every paint, it spares each paint
  // the shaping of the text, the larger part of its cost.
  painter.setFont(font());
  const QTextLine line = PercentLine(Model().PercentDone(), painter.font());
  const QPointF at(inner.x() + (inner.width() - line.horizontalAdvance()) / 2,
                   inner.y() + (inner.height() - (line.ascent() + line.descent())) / 2);
  painter.setClipRect(rest);
  painter.setPen(kForeColor);
  line.draw(&painter, at);
  painter.setClipRect(done);
  painter.setPen(kBackColor);
  line.draw(&painter, at);
}

QTextLine TGauge::PercentLine(int percent, const QFont& font) {
  if (font != percentFont_ || logicalDpiY() != percentDpi_) {
    for (auto& text : percentTexts_) text = {};
    percentFont_ = font;
    percentDpi_ = logicalDpiY();
  }
  PercentText& text = percentTexts_[percent == 0 ? 0 : percent == 100 ? 1 : 2];
  if (text.percent != percent) {
    text.percent = percent;
    text.layout = std::make_unique<QTextLayout>(QString::asprintf("%d%%", percent), font, this);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setAlignment(Qt::AlignLeft);
    text.layout->setTextOption(option);
    text.layout->setCacheEnabled(true);
    text.layout->beginLayout();
    QTextLine line = text.layout->createLine();
    line.setLineWidth(0x01000000);  // no wrapping
    line.setPosition(QPointF(0, 0));
    text.layout->endLayout();
  }
  return text.layout->lineAt(0);
}
