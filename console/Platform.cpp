#include "console/Platform.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <shellapi.h>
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

int NumberOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return _fileno(stdin);
    case StandardStream::Output: return _fileno(stdout);
    case StandardStream::Error: return _fileno(stderr);
  }
  return -1;
}

}  // namespace

bool IsTerminal(StandardStream stream) { return _isatty(NumberOf(stream)) != 0; }

void PrepareConsole() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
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
