#pragma once
// The progress gauge of the import window, a child control of its own class ("TGauge"): a
// horizontal bar with a navy fill on a white ground inside a single-line frame in the
// window-text colour, and the percentage ("%d%%") written in its middle in the window font,
// navy over the ground and white over the fill.
#include <windows.h>

#include "presenter/GaugeControl.h"

// The run's three operations and when a step is drawn are GaugeControl's; this control draws.
class TGauge : public tarvo::GaugeControl {
 public:
  static constexpr COLORREF kForeColor = RGB(0, 0, 128);      // the fill: navy
  static constexpr COLORREF kBackColor = RGB(255, 255, 255);  // the ground: white
  static constexpr const wchar_t* kClassName = L"TGauge";

  // Creates the control as a child of `parent` with the given ID; destroyed with its parent.
  TGauge(HWND parent, int id);
  ~TGauge() override;
  TGauge(const TGauge&) = delete;
  TGauge& operator=(const TGauge&) = delete;

  HWND Handle() const { return handle_; }
  // The font of the percentage (the window's); the gauge does not own it.
  void SetFont(HFONT font);

  // How many times the gauge has painted itself (on the screen, not into a copy).
  int Paints() const { return paints_; }

  // Draws the gauge's picture into `dc`, its client area at (0, 0).
  void Draw(HDC dc) const;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  int InnerWidth() const override;
  void PaintLater() override;  // an invalidation
  void PaintNow() override;    // an invalidation and the paint it asks for
  void Paint();

  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  int paints_ = 0;
};
