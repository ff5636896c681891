#pragma once
// Texts between the run (UTF-8) and the Win32 API (UTF-16).
#include <windows.h>

#include <string>
#include <string_view>

namespace tarvo {

std::wstring WideOf(std::string_view utf8);
std::string Utf8Of(std::wstring_view wide);

// The whole text of a window or control, as UTF-16 and as UTF-8.
std::wstring WindowTextOf(HWND window);
std::string Utf8TextOf(HWND window);

// The system's text for an error code (GetLastError), in the system's language, without the
// line break it ends with.
std::string SystemMessage(DWORD error);

}  // namespace tarvo
