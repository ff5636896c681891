/*
 * Converts text between UTF-8 and UTF-16 and reads window texts and system error messages. Both
 * converters call the API twice, first to measure, then to fill a string of that size. The readers
 * collect UTF-16, which goes through Utf8Of where UTF-8 is wanted.
 */
#include "win/WinText.h"

#include <limits>

namespace tarvo {

std::wstring WideOf(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  const int length = static_cast<int>(utf8.size());
  // Without an output buffer the call only measures: the 5 bytes of "ção" give 3 units. The
  // explicit length keeps a terminator out of the count.
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
  return wide;
}

std::string Utf8Of(std::wstring_view wide) {
  if (wide.empty() || wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  const int length = static_cast<int>(wide.size());
  // For CP_UTF8 the last two arguments must be null, or the call fails.
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::wstring WindowTextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  // Drops the terminator's place, and whatever a shorter or failed read left unfilled.
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

std::string Utf8TextOf(HWND window) { return Utf8Of(WindowTextOf(window)); }

std::string SystemMessage(DWORD error) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer and stores its address through the cast pointer; inserts such
  // as %1 stay unexpanded, as no arguments are given.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
  // The text is already copied, so the system's buffer can go.
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return "erro " + std::to_string(error) + " do sistema";
  return Utf8Of(text);
}

}  // namespace tarvo
