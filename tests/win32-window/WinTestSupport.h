#pragma once
// Helpers of the Win32 window's tests: the boxes the window shows, found the way a driver
// finds them, the controls of a window, and pictures of what a window shows.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace wintest {

// A child window as a driver sees it.
struct Child {
  HWND handle;
  std::wstring className;
  std::wstring text;
  LONG style;
  int id;
  bool visible;
};
std::vector<Child> ChildrenOf(HWND window);
std::string Describe(HWND window);  // class, caption and children, for a failure's message

// The text of a control of another process (GetWindowText reads only captions there); empty
// when it does not answer within 5 s (a window busy in a request to a paused server answers
// nothing).
std::wstring ControlText(HWND control);

// The first visible top-level window of `process` of the class, owned by `owner` when given,
// for which `accept` holds; waits up to `ms` for it.
HWND WaitForWindow(
    DWORD process, const wchar_t* className, HWND owner, int ms, bool (*accept)(HWND) = [](HWND) { return true; });

// Calls `answer` with the first box (a dialog of this thread, class "#32770", visible) that
// shows up, from inside the box's own message loop, the way an operator meets it. `answer` must
// close the box. Destroying the object stops looking.
class WhenBoxShows {
 public:
  explicit WhenBoxShows(std::function<void(HWND)> answer);
  ~WhenBoxShows();
  bool Answered() const { return answered_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  std::function<void(HWND)> answer_;
  UINT_PTR timer_ = 0;
  bool answered_ = false;
};

// The pixels of a window's client area as it shows them on the screen (0x00RRGGBB).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned> pixels;
  unsigned At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  int Count(RECT area, COLORREF colour) const;
  // The pixels in `area` whose colour is neither `ground` nor close to it.
  int CountUnlike(RECT area, COLORREF ground) const;
  // Saves it as a 24-bit BMP file.
  bool Save(const std::wstring& path) const;
};
Picture OnScreen(HWND window);
// What `draw` paints into a device context of `width` x `height`, white at first.
Picture Drawn(int width, int height, const std::function<void(HDC)>& draw);
unsigned Rgb(COLORREF colour);

// Saves `picture` as <name>.bmp in the folder that TARVO_WIN_PICTURES names, when it names one.
void KeepPicture(const Picture& picture, const wchar_t* name);

// Handles the thread's messages for `milliseconds`, each through `dispatch`.
void Pump(int milliseconds, const std::function<void(MSG&)>& dispatch = {});

// Types `text` into `control` as WM_CHAR messages, accented letters included.
void Type(HWND control, const std::wstring& text);

}  // namespace wintest
