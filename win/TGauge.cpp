/*
 * Draws a progress bar with its percentage in a child window of its own. The constructor creates
 * the window and ties it to the object through the window's user data, where Procedure looks the
 * object up for each message. A paint request goes through Paint, which has Draw fill an
 * off-screen bitmap and then copies it to the screen. Window and object may end in either order,
 * since each clears the link when it goes.
 */
#include "win/TGauge.h"

#include <algorithm>
#include <cstdio>

using namespace tarvo;

namespace {

void RegisterGaugeClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  if (GetClassInfoExW(instance, TGauge::kClassName, &windowClass)) return;
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;  // until the object takes its window over
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = TGauge::kClassName;
  RegisterClassExW(&windowClass);
}

}  // namespace

// Messages sent during creation go to DefWindowProcW. The user data is set before the procedure is
// swapped, so Procedure finds the object from its first message. The window starts with no size;
// the parent must place it.
TGauge::TGauge(HWND parent, int id) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterGaugeClass(instance);
  handle_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TGauge::Procedure));
}

// Only detaches: the window stays and falls back to default handling.
TGauge::~TGauge() {
  if (handle_) SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
}

// Keeps the handle without copying the font, so its owner must not delete it while the gauge may
// still paint.
void TGauge::SetFont(HFONT font) {
  font_ = font;
  Changed();
}

void TGauge::PaintLater() { InvalidateRect(handle_, nullptr, FALSE); }

// UpdateWindow sends the paint straight to Procedure, so the bar moves even while no message loop
// runs.
void TGauge::PaintNow() {
  InvalidateRect(handle_, nullptr, FALSE);
  UpdateWindow(handle_);
}

int TGauge::InnerWidth() const {
  RECT client{};
  GetClientRect(handle_, &client);
  return std::max(0, static_cast<int>(client.right - client.left) - 2);
}

void TGauge::Paint() {
  Painting();
  ++paints_;
  PAINTSTRUCT paint;
  const HDC screen = BeginPaint(handle_, &paint);
  // Drawn off the screen and copied at once, so that the bar never flickers through white.
  RECT client{};
  GetClientRect(handle_, &client);
  const HDC memory = CreateCompatibleDC(screen);
  // Made from the screen's context, because a new memory context is monochrome. At least 1 by 1,
  // for a window without size.
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max(1L, client.right), std::max(1L, client.bottom));
  const HGDIOBJ old = SelectObject(memory, bitmap);
  Draw(memory);
  BitBlt(screen, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  EndPaint(handle_, &paint);
}

void TGauge::Draw(HDC dc) const {
  RECT outer{};
  GetClientRect(handle_, &outer);
  // The single-line frame: the outermost pixels all round.
  FillRect(dc, &outer, GetSysColorBrush(COLOR_WINDOWTEXT));
  RECT inner = outer;
  InflateRect(&inner, -1, -1);
  if (inner.right <= inner.left || inner.bottom <= inner.top) return;

  const int fill = Model().FillWidth(inner.right - inner.left);
  const RECT done{inner.left, inner.top, inner.left + fill, inner.bottom};
  // Right edges are exclusive, so the parts meet without gap or overlap: with a window 481 wide
  // and a fill of 100, done spans 1 to 101 and rest 101 to 480.
  const RECT rest{inner.left + fill, inner.top, inner.right, inner.bottom};
  const HBRUSH fore = CreateSolidBrush(kForeColor);
  const HBRUSH back = CreateSolidBrush(kBackColor);
  FillRect(dc, &done, fore);
  FillRect(dc, &rest, back);
  DeleteObject(fore);
  DeleteObject(back);

  // The percentage in the middle: navy over the ground and white over the fill, so that it
  // stays readable where the fill passes under it.
  wchar_t text[16];
  const int length = std::swprintf(text, 16, L"%d%%", Model().PercentDone());
  const HGDIOBJ oldFont = SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  const int saved = SaveDC(dc);
  // Both passes centre the text in the same box and differ only in clip and colour, so a digit
  // across the edge changes colour midway.
  for (const auto& [part, colour] : {std::pair{rest, kForeColor}, std::pair{done, kBackColor}}) {
    if (part.right <= part.left) continue;
    const HRGN clip = CreateRectRgnIndirect(&part);
    SelectClipRgn(dc, clip);
    // The context keeps its own copy of the region.
    DeleteObject(clip);
    SetTextColor(dc, colour);
    RECT box = inner;
    DrawTextW(dc, text, length, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  RestoreDC(dc, saved);
  SelectObject(dc, oldFont);
}

LRESULT CALLBACK TGauge::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* gauge = reinterpret_cast<TGauge*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!gauge) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      gauge->Paint();
      return 0;
    case WM_PRINTCLIENT:
      gauge->Draw(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_SETFONT:  // the window gives it its font as it gives every control
      gauge->SetFont(reinterpret_cast<HFONT>(wParam));
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(gauge->font_);
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_SIZE:
      gauge->Changed();  // the fill moves by a pixel at other steps now
      return 0;
    case WM_NCDESTROY:
      // Later messages find no object, and the destructor no longer touches the dead handle.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      gauge->handle_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
