#pragma once
// The progress gauge of the import window, a child control of its own class ("TGauge"): a
// horizontal bar with a navy fill on a white ground inside a single-line frame in the
// window-text colour, and the percentage ("%d%%") written in its middle in the window font,
// navy over the ground and white over the fill.
#include <windows.h>

#include "presenter/GaugeModel.h"
#include "presenter/GaugeSteps.h"

class TGauge {
 public:
  static constexpr COLORREF kForeColor = RGB(0, 0, 128);      // the fill: navy
  static constexpr COLORREF kBackColor = RGB(255, 255, 255);  // the ground: white
  static constexpr const wchar_t* kClassName = L"TGauge";

  // Creates the control as a child of `parent` with the given ID; destroyed with its parent.
  TGauge(HWND parent, int id);
  ~TGauge();
  TGauge(const TGauge&) = delete;
  TGauge& operator=(const TGauge&) = delete;

  HWND Handle() const { return handle_; }
  // The font of the percentage (the window's); the gauge does not own it.
  void SetFont(HFONT font);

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

  // How many times the gauge has painted itself (on the screen, not into a copy).
  int Paints() const { return paints_; }

  // Draws the gauge's picture into `dc`, its client area at (0, 0).
  void Draw(HDC dc) const;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void RequestPaint();  // an invalidation, unless a paint is already waiting
  void Paint();
  int InnerWidth() const;

  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  tarvo::GaugeModel model_;
  tarvo::GaugeSteps steps_;
  bool paintRequested_ = false;
  int paints_ = 0;
};
