/*
 * Gathers what the tests need to watch and drive Win32 windows: window text and class, pixels,
 * waiting and typing. A WhenBoxShows object sets a thread timer whose Tick, run from the box's own
 * message loop, finds the dialog and hands it to the callback once. Both picture sources go
 * through Capture, which yields 0x00RRGGBB pixels that can be compared with Rgb's result. Window
 * enumerations pass their state to captureless callbacks through the LPARAM, and those that look
 * for one window stop at the first match.
 */
#include "WinTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace wintest {

namespace {

std::wstring ClassOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return name;
}

std::wstring TextOf(HWND window) {
  // The reported length may exceed the real one, so the buffer takes it plus the terminator and is
  // then cut to the count GetWindowTextW returns.
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

std::string Narrow(const std::wstring& wide) {
  // WideCharToMultiByte fails on a length of zero, so empty text returns early. The first call
  // below only measures the bytes, the second writes them.
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

// A timer callback gets no pointer of its own, so Tick finds its object here. Only one
// WhenBoxShows may therefore be alive at a time.
WhenBoxShows* current = nullptr;

}  // namespace

std::vector<Child> ChildrenOf(HWND window) {
  std::vector<Child> children;
  // EnumChildWindows also descends into children of children, so controls nested inside a dialog's
  // panes are listed too.
  EnumChildWindows(
      window,
      [](HWND child, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<Child>*>(list)->push_back({child, ClassOf(child), TextOf(child),
                                                                GetWindowLongW(child, GWL_STYLE), GetDlgCtrlID(child),
                                                                IsWindowVisible(child) != FALSE});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

std::string Describe(HWND window) {
  std::string text = Narrow(ClassOf(window)) + " \"" + Narrow(TextOf(window)) + "\"\n";
  for (const Child& c : ChildrenOf(window)) {
    // Only numbers and a fixed word go into this buffer. Class and caption have no such bound and
    // are appended as strings.
    char line[96];
    std::snprintf(line, sizeof line, "  id %d style %08lx %s ", c.id, static_cast<unsigned long>(c.style),
                  c.visible ? "visible" : "hidden");
    text += line + Narrow(c.className) + " \"" + Narrow(c.text) + "\"\n";
  }
  return text;
}

WhenBoxShows::WhenBoxShows(std::function<void(HWND)> answer) : answer_(std::move(answer)) {
  current = this;
  // With no window the timer belongs to the calling thread, and any message loop there dispatches
  // it, a modal box's included. Create the object on the thread that will show the box, before
  // showing it.
  timer_ = SetTimer(nullptr, 0, 5, &WhenBoxShows::Tick);
}

WhenBoxShows::~WhenBoxShows() {
  if (timer_) KillTimer(nullptr, timer_);
  current = nullptr;
}

void CALLBACK WhenBoxShows::Tick(HWND, UINT, UINT_PTR, DWORD) {
  WhenBoxShows* self = current;
  if (!self || self->answered_) return;
  HWND box = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM found) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        // A window that owns an open modal box is disabled, so the enabled test passes over it and
        // finds the box on top.
        if (std::wstring(name) == L"#32770" && IsWindowVisible(window) && IsWindowEnabled(window)) {
          *reinterpret_cast<HWND*>(found) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&box));
  if (!box) return;
  // The timer is stopped and answered_ set before the callback, because the callback may pump
  // messages and would otherwise re-enter Tick for the same box. A zero timer_ tells the
  // destructor that nothing is left to kill.
  KillTimer(nullptr, self->timer_);
  self->timer_ = 0;
  self->answered_ = true;
  self->answer_(box);
}

// Right and bottom are exclusive. The area must lie within the picture, since At does not check
// its bounds.
int Picture::Count(RECT area, COLORREF colour) const {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) n += At(x, y) == Rgb(colour);
  return n;
}

int Picture::CountUnlike(RECT area, COLORREF ground) const {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const unsigned p = At(x, y);
      // The three channel differences are summed: on white, (215, 215, 215) gives 120 and is not
      // counted, while (214, 215, 215) gives 121 and is.
      const int distance = std::abs(static_cast<int>((p >> 16) & 0xFF) - GetRValue(ground)) +
                           std::abs(static_cast<int>((p >> 8) & 0xFF) - GetGValue(ground)) +
                           std::abs(static_cast<int>(p & 0xFF) - GetBValue(ground));
      n += distance > 120;
    }
  return n;
}

void KeepPicture(const Picture& picture, const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"TARVO_WIN_PICTURES", folder, MAX_PATH);
  // Zero means unset or empty; a value of MAX_PATH or more is the size needed for a folder that
  // did not fit. Either way no picture is kept.
  if (length == 0 || length >= MAX_PATH) return;
  picture.Save(std::wstring(folder) + L"\\" + name + L".bmp");
}

bool Picture::Save(const std::wstring& path) const {
  // BMP rows are padded to a multiple of 4 bytes: a width of 495 needs 1485 bytes and takes 1488.
  const int rowBytes = (width * 3 + 3) & ~3;
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  // A negative height marks the rows as top-down, matching the order in which the loop below
  // writes them.
  info.biHeight = -height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(rowBytes * height);
  FILE* out = _wfopen(path.c_str(), L"wb");
  if (!out) return false;
  std::fwrite(&file, sizeof file, 1, out);
  std::fwrite(&info, sizeof info, 1, out);
  std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned p = At(x, y);
      // BMP stores blue, green, red, so the low byte goes first. Padding bytes keep the zero they
      // were created with.
      row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(p & 0xFF);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>((p >> 8) & 0xFF);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>((p >> 16) & 0xFF);
    }
    std::fwrite(row.data(), 1, row.size(), out);
  }
  return std::fclose(out) == 0;
}

unsigned Rgb(COLORREF colour) {
  // COLORREF keeps red in its low byte, pictures keep blue there: RGB(0, 0, 128) is 0x800000 as a
  // COLORREF and becomes 0x000080.
  return (static_cast<unsigned>(GetRValue(colour)) << 16) | (static_cast<unsigned>(GetGValue(colour)) << 8) |
         GetBValue(colour);
}

namespace {

Picture Capture(int width, int height, const std::function<void(HDC)>& fill) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const HDC memory = CreateCompatibleDC(nullptr);
  const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  fill(memory);
  // GDI may batch its drawing, so it is flushed before the bits are read directly.
  GdiFlush();
  const auto* p = static_cast<const unsigned*>(bits);
  picture.pixels.assign(p, p + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // GDI does not keep the top byte meaningful; clearing it lets pixels compare equal to Rgb
  // values.
  for (unsigned& pixel : picture.pixels) pixel &= 0xFFFFFF;
  // The bitmap must leave the device context before it can be deleted, and its bits go with it,
  // hence the copy above.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return picture;
}

}  // namespace

Picture OnScreen(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return Capture(client.right, client.bottom, [&](HDC memory) {
    const HDC dc = GetDC(window);
    BitBlt(memory, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
  });
}

Picture Drawn(int width, int height, const std::function<void(HDC)>& draw) {
  return Capture(width, height, [&](HDC memory) {
    const RECT all{0, 0, width, height};
    // A new DIB section is all zero, which is black, so the white ground has to be painted first.
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    draw(memory);
  });
}

void Pump(int milliseconds, const std::function<void(MSG&)>& dispatch) {
  const DWORD start = GetTickCount();
  // Unsigned subtraction keeps the elapsed time right when the tick count wraps. Time is checked
  // only once the queue is empty, so a slow handler can overrun it.
  while (GetTickCount() - start < static_cast<DWORD>(milliseconds)) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (dispatch) {
        dispatch(message);
      } else {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    Sleep(1);
  }
}

void Type(HWND control, const std::wstring& text) {
  // Sent straight to the control, so neither focus nor keyboard layout matters. A character
  // outside the BMP arrives as two messages, one per surrogate.
  for (const wchar_t ch : text) SendMessageW(control, WM_CHAR, ch, 1);
}

// The text of a control of another process; empty when it does not answer within 5 s (a window
// busy in a request to a paused server answers nothing).
std::wstring ControlText(HWND control) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           5000, &got))
    return {};
  // The text may change between the two calls, so the smaller count wins, which also drops the
  // terminator.
  text.resize(std::min<std::size_t>(got, length));
  return text;
}

// The first visible top-level window of `process` of the class, owned by `owner` when given,
// for which `accept` holds; waits up to `ms` for it.
HWND WaitForWindow(DWORD process, const wchar_t* className, HWND owner, int ms, bool (*accept)(HWND)) {
  struct Found {
    DWORD process;
    const wchar_t* className;
    HWND owner;
    bool (*accept)(HWND);
    HWND window;
  };
  // Counts only the sleeps: with ms at 50 it looks at 0, 20 and 40, and with 0 it returns null
  // without looking.
  for (int waited = 0; waited < ms; waited += 20) {
    Found found{process, className, owner, accept, nullptr};
    EnumWindows(
        [](HWND window, LPARAM state) -> BOOL {
          auto* f = reinterpret_cast<Found*>(state);
          DWORD pid = 0;
          GetWindowThreadProcessId(window, &pid);
          wchar_t name[64] = {};
          GetClassNameW(window, name, 64);
          // `accept` comes last, so it is called only for visible windows of the right process,
          // class and owner.
          if (pid == f->process && std::wstring(name) == f->className && IsWindowVisible(window) &&
              (!f->owner || GetWindow(window, GW_OWNER) == f->owner) && f->accept(window)) {
            f->window = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    if (found.window) return found.window;
    Sleep(20);
  }
  return nullptr;
}

}  // namespace wintest
