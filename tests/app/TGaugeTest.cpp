#include "app/TGauge.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "PaintCounter.h"
#include "presenter/GaugeError.h"

using namespace tarvo;

namespace {

const QRgb kNavy = qRgb(0, 0, 128);
const QRgb kWhite = qRgb(255, 255, 255);

// A gauge of the window's size, shown, so that it paints.
class TGaugeTest : public testing::Test {
 protected:
  void SetUp() override {
    gauge.resize(481, 25);
    gauge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gauge));
  }

  QImage Picture() { return gauge.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // What the screen shows of the gauge: its last drawing, not a fresh one as Picture's.
  QImage OnScreen() {
    return gauge.screen()->grabWindow(gauge.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }

  // The pixels of `picture` in `area` whose colour is neither `ground` nor close to it.
  static int CountUnlike(const QImage& picture, const QRect& area, QRgb ground) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb p = picture.pixel(x, y);
        if (std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) +
                std::abs(qBlue(p) - qBlue(ground)) >
            120)
          ++count;
      }
    return count;
  }

  TGauge gauge;
};

TEST_F(TGaugeTest, StartsAtZeroOfHundredAndTakesNoFocus) {
  EXPECT_EQ(gauge.MinValue(), 0);
  EXPECT_EQ(gauge.MaxValue(), 100);
  EXPECT_EQ(gauge.Progress(), 0);
  EXPECT_EQ(gauge.focusPolicy(), Qt::NoFocus);
}

TEST_F(TGaugeTest, OperationsFollowTheModel) {
  gauge.SetMaxValue(4);
  gauge.SetProgress(9);
  EXPECT_EQ(gauge.Progress(), 4);
  gauge.SetProgress(1);
  gauge.AddProgress(1);
  EXPECT_EQ(gauge.Progress(), 2);
  EXPECT_EQ(gauge.PercentDone(), 50);
  EXPECT_THROW(gauge.SetMaxValue(-1), GaugeError);
  EXPECT_EQ(gauge.MaxValue(), 4);
}

TEST_F(TGaugeTest, DrawsNavyFillOnWhiteInAFrameWithThePercentInTheMiddle) {
  gauge.SetProgress(50);
  const QImage picture = Picture();
  const int middleY = picture.height() / 2;
  const int edge = 1 + 479 / 2;  // first pixel past the fill

  // The frame is a line of its own on each side, neither navy nor white.
  for (const QPoint corner : {QPoint(0, 0), QPoint(480, 24), QPoint(0, middleY), QPoint(480, middleY)})
    EXPECT_NE(picture.pixel(corner), kWhite) << corner.x() << "," << corner.y();
  EXPECT_NE(picture.pixel(0, middleY), kNavy);

  // Filled from the left to half the inner width; white ground after it.
  EXPECT_EQ(picture.pixel(1, middleY), kNavy);
  EXPECT_EQ(picture.pixel(20, middleY), kNavy);
  EXPECT_EQ(picture.pixel(edge - 1, 2), kNavy);
  EXPECT_EQ(picture.pixel(edge, 2), kWhite);
  EXPECT_EQ(picture.pixel(460, middleY), kWhite);
  EXPECT_EQ(picture.pixel(479, middleY), kWhite);

  // "50%" straddles the edge: white strokes on the fill, dark strokes on the ground.
  const QRect leftOfEdge(edge - 30, 3, 30, 19);
  const QRect rightOfEdge(edge, 3, 30, 19);
  EXPECT_GT(CountUnlike(picture, leftOfEdge, kNavy), 5);
  EXPECT_GT(CountUnlike(picture, rightOfEdge, kWhite), 5);
  // and nothing is written far from the middle.
  EXPECT_EQ(CountUnlike(picture, QRect(10, 3, 150, 19), kNavy), 0);
  EXPECT_EQ(CountUnlike(picture, QRect(320, 3, 150, 19), kWhite), 0);
}

// Every outermost pixel is the frame's, in the window text colour, at any size, and none
// inside it.
TEST_F(TGaugeTest, TheFrameIsTheOutermostPixelsAllRound) {
  const QRgb frame = gauge.palette().color(QPalette::WindowText).rgb();
  gauge.SetMaxValue(4);
  for (const QSize size : {QSize(481, 25), QSize(2, 2), QSize(3, 9), QSize(40, 2), QSize(2, 30)}) {
    for (int progress : {0, 2, 4}) {
      SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) + " at " +
                   std::to_string(progress));
      gauge.resize(size);
      gauge.SetProgress(progress);
      const QImage picture = Picture();
      ASSERT_EQ(picture.size(), size);
      int offFrame = 0, frameInside = 0;
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
          const bool border = x == 0 || y == 0 || x == size.width() - 1 || y == size.height() - 1;
          if (border && picture.pixel(x, y) != frame) ++offFrame;
          if (!border && picture.pixel(x, y) == frame) ++frameInside;
        }
      EXPECT_EQ(offFrame, 0);
      EXPECT_EQ(frameInside, 0);
    }
  }
}

// The whole picture, pixel for pixel, as a frame, two fills and the percentage written with
// drawText centred in the inner rectangle draw it: in fonts whose line heights are whole or
// not, at sizes where the text fits and where it is cut, with the fill under all or part of it,
// after the font changes, and in a right-to-left window.
TEST_F(TGaugeTest, ThePictureIsTheFrameTheFillsAndThePercentCentredByDrawText) {
  auto reference = [&](QSize size, int percent) {
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    painter.setLayoutDirection(gauge.layoutDirection());
    const QRect outer(QPoint(0, 0), size);
    painter.fillRect(outer, gauge.palette().color(QPalette::WindowText));
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    const QRect done(inner.left(), inner.top(), inner.width() * percent / 100, inner.height());
    const QRect rest(done.right() + 1, inner.top(), inner.width() - done.width(), inner.height());
    painter.fillRect(done, TGauge::kForeColor);
    painter.fillRect(rest, TGauge::kBackColor);
    painter.setFont(gauge.font());
    const QString text = QString::number(percent) + "%";
    painter.setClipRect(rest);
    painter.setPen(TGauge::kForeColor);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(done);
    painter.setPen(TGauge::kBackColor);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.end();
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
  };
  QFont bold = gauge.font();
  bold.setBold(true);
  QFont large = gauge.font();
  large.setPointSizeF(13.5);
  const QFont fonts[] = {gauge.font(), bold, large, QFont("DejaVu Serif", 11), QFont("DejaVu Sans Mono", 7)};
  gauge.SetMaxValue(100);
  for (const QFont& font : fonts) {
    gauge.setFont(font);
    // The last font is also written from right to left.
    if (&font == &fonts[std::size(fonts) - 1]) gauge.setLayoutDirection(Qt::RightToLeft);
    for (const QSize size : {QSize(481, 25), QSize(60, 17), QSize(33, 12), QSize(9, 30), QSize(4, 4)}) {
      gauge.resize(size);
      for (int percent : {0, 1, 8, 44, 50, 99, 100}) {
        SCOPED_TRACE(font.toString().toStdString() + " " + std::to_string(size.width()) + "x" +
                     std::to_string(size.height()) + " at " + std::to_string(percent));
        gauge.SetProgress(percent);
        ASSERT_EQ(Picture(), reference(size, percent));
      }
    }
  }
}

TEST_F(TGaugeTest, MaximumZeroShowsAnEmptyBarAtZeroPercent) {
  gauge.SetProgress(70);
  gauge.SetMaxValue(0);
  EXPECT_EQ(gauge.PercentDone(), 0);
  const QImage picture = Picture();
  EXPECT_EQ(picture.pixel(1, 12), kWhite);
  EXPECT_EQ(CountUnlike(picture, QRect(1, 1, 150, 23), kWhite), 0) << "no fill on the left";
  EXPECT_GT(CountUnlike(picture, QRect(200, 3, 81, 19), kWhite), 5) << "the 0% is written";
}

TEST_F(TGaugeTest, TextChangesWithThePercentOnly) {
  // Same percent, same picture; another percent, another text in the middle.
  gauge.SetMaxValue(1000);
  gauge.SetProgress(10);  // 1%
  const QImage onePercent = Picture();
  gauge.SetProgress(19);  // still 1%, the fill barely moves
  const QImage stillOnePercent = Picture();
  gauge.SetProgress(0);
  const QImage zeroPercent = Picture();
  const QRect middle(160, 1, 160, 23);
  EXPECT_EQ(onePercent.copy(middle), stillOnePercent.copy(middle));
  EXPECT_NE(onePercent.copy(middle), zeroPercent.copy(middle));
}

// The run keeps the thread busy between records: a step that changes the picture must reach
// the screen without waiting for the event loop; a step that changes no pixel draws nothing.
TEST_F(TGaugeTest, AddProgressDrawsAChangedPictureAtOnceAndTheLastStepAlways) {
  PaintCounter counter;
  gauge.SetMaxValue(3);
  QCoreApplication::processEvents();
  gauge.installEventFilter(&counter);
  for (int step = 1; step <= 3; ++step) {
    QTest::qSleep(kScreenInterval.count() + 5);  // the gauge has not been drawn for a while
    gauge.AddProgress(1);
    EXPECT_EQ(counter.paints, step);
  }
  QTest::qSleep(kScreenInterval.count() + 5);
  gauge.AddProgress(1);  // at the maximum already: nothing moves
  EXPECT_EQ(counter.paints, 3);
  EXPECT_EQ(gauge.Progress(), 3);

  // Right after a drawing, the step to the maximum is drawn at once all the same.
  gauge.SetProgress(0);
  gauge.SetMaxValue(2);
  QCoreApplication::processEvents();
  gauge.AddProgress(1);
  counter.paints = 0;
  gauge.AddProgress(1);
  EXPECT_EQ(counter.paints, 1);
  EXPECT_EQ(OnScreen().pixel(gauge.width() - 3, 3), TGauge::kForeColor.rgb());
  gauge.removeEventFilter(&counter);
}

// Steps that cannot change the picture are only counted; a wider gauge moves its fill at other
// steps, and the first step after the resize that moves it is drawn at once all the same.
TEST_F(TGaugeTest, AStepThatMovesTheFillAfterAResizeIsDrawn) {
  PaintCounter counter;
  gauge.SetMaxValue(1000);  // 479 pixels inside: from 1, the fill first moves at 3
  QCoreApplication::processEvents();
  gauge.AddProgress(1);
  gauge.resize(2001, 25);  // 1999 pixels inside: it moves at every step now
  QCoreApplication::processEvents();
  gauge.installEventFilter(&counter);
  QTest::qSleep(kScreenInterval.count() + 5);
  gauge.AddProgress(1);
  EXPECT_EQ(counter.paints, 1);
  gauge.removeEventFilter(&counter);
}

// A long stage in a busy loop: the gauge draws no more often than once per interval, and what
// it shows at the end is the full bar at 100%.
TEST_F(TGaugeTest, ALongStageDrawsAtMostOncePerIntervalAndEndsFull) {
  PaintCounter counter;
  gauge.SetMaxValue(300000);
  QCoreApplication::processEvents();
  gauge.installEventFilter(&counter);
  QElapsedTimer elapsed;
  elapsed.start();
  for (int step = 1; step <= 300000; ++step) gauge.AddProgress(1);
  const qint64 ms = elapsed.elapsed();
  EXPECT_LE(counter.paints, ms / kScreenInterval.count() + 2) << "in " << ms << " ms";
  EXPECT_GE(counter.paints, 1);
  EXPECT_EQ(gauge.PercentDone(), 100);
  EXPECT_EQ(OnScreen().pixel(gauge.width() - 3, 3), TGauge::kForeColor.rgb()) << "the fill reaches the end";
  gauge.removeEventFilter(&counter);
}

// A change held back within the interval reaches the screen at the next pass of messages, and
// so does the one held back after that drawing: every pass ends the wait of the one before.
TEST_F(TGaugeTest, AChangeHeldBackIsDrawnAtTheNextPassOfMessages) {
  gauge.SetMaxValue(1000);
  QCoreApplication::processEvents();
  const int inner = gauge.width() - 2;
  for (int quarter : {1, 2}) {
    SCOPED_TRACE(quarter);
    // Each step drawn at once or held back, depending on the clock; the last held back.
    for (int i = 0; i < 50; ++i) gauge.AddProgress(5);
    QCoreApplication::processEvents();
    const QImage shown = OnScreen();
    const int edge = 1 + inner * quarter / 4;
    EXPECT_EQ(shown.pixel(edge - 5, 3), TGauge::kForeColor.rgb());
    EXPECT_EQ(shown.pixel(edge + 5, 3), TGauge::kBackColor.rgb());
  }
}

}  // namespace
