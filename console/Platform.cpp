#include "console/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <streambuf>
#else
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace tarvo::console {

#ifdef _WIN32

namespace {

std::string Utf8Of(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.pop_back();  // the terminating NUL
  return utf8;
}

HANDLE HandleOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output: return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error: return GetStdHandle(STD_ERROR_HANDLE);
  }
  return INVALID_HANDLE_VALUE;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Writes the UTF-8 text of a stream to a console as UTF-16, with WriteConsoleW. The C runtime's
// own writes to a console pass through its locale's code page, not the console's (Wine's do,
// and accents come out as two letters each), while WriteConsoleW shows every character on any
// console. A character whose bytes are cut at the end of the buffer waits for the rest.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(bytes_, bytes_ + sizeof bytes_); }

 protected:
  int_type overflow(int_type c) override {
    if (!Write()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (pptr() == epptr()) return traits_type::eof();  // cannot happen: Write keeps at most 3 bytes
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return Write() ? 0 : -1; }

 private:
  // Writes the complete characters of the buffer and keeps the bytes of a cut one.
  bool Write() {
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    std::size_t complete = size;
    std::size_t lead = size;
    while (lead > 0 && size - lead < 3 && (static_cast<unsigned char>(bytes_[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
      const unsigned char first = static_cast<unsigned char>(bytes_[lead - 1]);
      const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
      if (length > size - (lead - 1)) complete = lead - 1;
    }
    bool ok = true;
    if (complete > 0) {
      const int count = MultiByteToWideChar(CP_UTF8, 0, bytes_, static_cast<int>(complete), nullptr, 0);
      std::wstring text(static_cast<std::size_t>(count), L'\0');
      MultiByteToWideChar(CP_UTF8, 0, bytes_, static_cast<int>(complete), text.data(), count);
      DWORD written = 0;
      ok = WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
    }
    std::memmove(bytes_, bytes_ + complete, size - complete);
    setp(bytes_, bytes_ + sizeof bytes_);
    pbump(static_cast<int>(size - complete));
    return ok;
  }

  HANDLE console_;
  char bytes_[4096];
};

}  // namespace

// A console, not just any character device: the runtime's _isatty also takes NUL for one.
bool IsTerminal(StandardStream stream) { return IsConsole(HandleOf(stream)); }

void PrepareConsole() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  // The buffers live to the end of the process: the streams are flushed after every static
  // object of the program is gone.
  if (IsConsole(HandleOf(StandardStream::Output))) {
    std::cout.flush();
    std::cout.rdbuf(new ConsoleBuffer(HandleOf(StandardStream::Output)));
  }
  if (IsConsole(HandleOf(StandardStream::Error))) {
    std::cerr.flush();
    std::cerr.rdbuf(new ConsoleBuffer(HandleOf(StandardStream::Error)));
  }
}

std::optional<std::string> ReadHiddenLine(const std::string& prompt) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) return std::nullopt;
  SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::cerr << prompt << std::flush;
  std::wstring line;
  bool ended = false;
  for (;;) {
    wchar_t c = 0;
    DWORD read = 0;
    if (!ReadConsoleW(input, &c, 1, &read, nullptr) || read == 0) {
      ended = true;
      break;
    }
    if (c == L'\n') break;
    if (c == L'\r') continue;
    if (c == 26 && line.empty()) {  // Ctrl+Z: the end of input
      ended = true;
      break;
    }
    line += c;
  }
  SetConsoleMode(input, mode);
  std::cerr << '\n' << std::flush;
  if (ended) return std::nullopt;
  std::string utf8 = Utf8Of(line.c_str());
  SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
  return utf8;
}

std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return Utf8Of(path.substr(0, slash + 1).c_str());
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8Of(wide[i]));
  LocalFree(wide);
  return arguments;
}

#else

namespace {

int NumberOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return STDIN_FILENO;
    case StandardStream::Output: return STDOUT_FILENO;
    case StandardStream::Error: return STDERR_FILENO;
  }
  return -1;
}

// The terminal's settings while the echo is off, so that an interrupt can put them back before
// the program ends: a shell left without echo is worse than the interrupted prompt.
struct termios savedSettings;
volatile sig_atomic_t echoOff = 0;

void RestoreAndRaise(int signal) {
  if (echoOff) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

bool IsTerminal(StandardStream stream) { return ::isatty(NumberOf(stream)) != 0; }

void PrepareConsole() {}

std::optional<std::string> ReadHiddenLine(const std::string& prompt) {
  if (::tcgetattr(STDIN_FILENO, &savedSettings) != 0) return std::nullopt;
  struct termios hidden = savedSettings;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  hidden.c_lflag |= ECHONL;
  struct sigaction restore {}, oldInt {}, oldTerm {}, oldHup {};
  restore.sa_handler = RestoreAndRaise;
  ::sigemptyset(&restore.sa_mask);
  ::sigaction(SIGINT, &restore, &oldInt);
  ::sigaction(SIGTERM, &restore, &oldTerm);
  ::sigaction(SIGHUP, &restore, &oldHup);
  echoOff = 1;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
  // Asked only once the echo is off: what is typed after the prompt is never shown.
  std::cerr << prompt << std::flush;

  std::string line;
  bool ended = false;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = line.empty();
      break;
    }
    if (c == '\n') break;
    line += c;
  }

  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
  echoOff = 0;
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGTERM, &oldTerm, nullptr);
  ::sigaction(SIGHUP, &oldHup, nullptr);
  if (ended) {
    std::cerr << '\n' << std::flush;
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "./";
  return program.parent_path().string() + "/";
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

#endif

}  // namespace tarvo::console
