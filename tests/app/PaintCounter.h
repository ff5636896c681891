#pragma once
// Counts the paint events of the widgets it is installed on (installEventFilter).
#include <QEvent>
#include <QObject>

struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};
