#include "console/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#ifdef _WIN32
#include <windows.h>

// After windows.h, whose declarations it needs.
#include <shellapi.h>

#include <streambuf>

#include "convert/Utf8.h"
#else
#include <fcntl.h>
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
    case StandardStream::Input:
      return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error:
      return GetStdHandle(STD_ERROR_HANDLE);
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
    const std::size_t complete = size - Utf8CutTail(std::string_view(bytes_, size));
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

volatile LONG interrupted = 0;

// The console's input mode while the password prompt has the echo off (promptInput set), so
// that an interrupt there can put it back before the program ends.
HANDLE volatile promptInput = nullptr;
DWORD promptMode = 0;

// The file RemoveIfEndedAtOnce names; armed only while the text is complete. It is opened
// with FILE_SHARE_DELETE, so it can be removed while it is open.
wchar_t removePath[4096];
volatile LONG removeArmed = 0;

const char kInterruptNotice[] =
    "\r\nimportacao-tarvo: interrupção pedida; a importação para ao fim do registro em curso "
    "(outra interrupção termina o programa já).\r\n";

// Runs on a thread of its own that the system starts for the event. FALSE hands the event to
// the default handler, which ends the process at once. A process started with Ctrl-C ignored
// (the caller's SetConsoleCtrlHandler(NULL, TRUE) is inherited) gets no CTRL_C_EVENT here at all.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (HANDLE input = promptInput) {  // nothing changed yet: end at once, the echo back on
    SetConsoleMode(input, promptMode);
    return FALSE;
  }
  if (InterlockedExchange(&interrupted, 1) != 0) {
    if (removeArmed) DeleteFileW(removePath);
    return FALSE;
  }
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kInterruptNotice, sizeof kInterruptNotice - 1, &written, nullptr);
  // Closing the console ends the process as soon as this returns (or after the system's few
  // seconds of grace): wait here instead, while the run stops at its row boundary and the
  // program ends by itself, which ends this thread too.
  if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

// Nothing to do: a missing standard handle makes the runtime's writes fail harmlessly, no
// handle number is reused as on POSIX, and there is no SIGPIPE or SIGXFSZ.
void GuardStandardStreams() {}

void InstallInterruptHandlers() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

// The last handler added is asked first: added again, ours comes before any that a library
// (the Firebird client) added since, and its TRUE keeps theirs from seeing a first interrupt.
void ReclaimInterrupts() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool InterruptRequested() { return interrupted != 0; }

void RemoveIfEndedAtOnce(const std::string& path) {
  removeArmed = 0;
  if (path.empty()) return;
  const int size = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (size <= 0 || size > static_cast<int>(sizeof removePath / sizeof removePath[0])) return;
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, removePath, size);
  removeArmed = 1;
}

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
  promptMode = mode;
  promptInput = input;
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
  promptInput = nullptr;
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

// Explorer gives a program of the console subsystem a console of its own, which closes with it:
// then the program is the console's only process.
bool StartedWithoutAConsole() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

void WaitForAKey() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(input);
  INPUT_RECORD record;
  DWORD read = 0;
  while (ReadConsoleInputW(input, &record, 1, &read) && read == 1)
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
}

std::string HelpForThisSystem(std::string text) {
  // The help speaks of what exists here: Windows' console events, not POSIX signals.
  const auto replace = [&](const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  replace("Ctrl-C, SIGTERM, SIGHUP", "Ctrl-C, Ctrl-Break, fechar o console");
  replace(" Com o sinal ignorado\n  (nohup), nada muda.", "");
  replace(" Com o sinal ignorado (nohup), nada muda.", "");
  replace("Um dispositivo ou pipe (/dev/stdout) recebe o texto direto.",
          "Um dispositivo (CON) ou pipe recebe o texto direto.");
  return text;
}

#else

namespace {

int NumberOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input:
      return STDIN_FILENO;
    case StandardStream::Output:
      return STDOUT_FILENO;
    case StandardStream::Error:
      return STDERR_FILENO;
  }
  return -1;
}

// The terminal's settings while the echo is off, so that an interrupt can put them back before
// the program ends: a shell left without echo is worse than the interrupted prompt.
struct termios savedSettings;
volatile sig_atomic_t echoOff = 0;

volatile sig_atomic_t interrupted = 0;

// The file RemoveIfEndedAtOnce names, where a handler can read it: armed only while the text
// is complete.
char removePath[4096];
volatile sig_atomic_t removeArmed = 0;

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

const char kInterruptNotice[] =
    "\nimportacao-tarvo: interrupção pedida; a importação para ao fim do registro em curso "
    "(outra interrupção termina o programa já).\n";

// Ends the program as the signal's default action does, with the terminal as it was and
// without the report's temporary file. The signal is blocked while its handler runs: raised
// here, it is taken, with its default action, the moment the handler returns.
void EndAtOnce(int signal) {
  if (echoOff) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
  if (removeArmed) ::unlink(removePath);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Only what is async-signal-safe: a flag the run reads at its next row boundary, and one write.
void OnInterrupt(int signal) {
  if (interrupted) {
    EndAtOnce(signal);
    return;
  }
  interrupted = 1;
  const int saved = errno;
  const ssize_t written = ::write(STDERR_FILENO, kInterruptNotice, sizeof kInterruptNotice - 1);
  (void)written;  // nowhere to tell that the notice was lost
  errno = saved;
}

// Installs `handler` for `signal`, unless the signal is ignored: a caller's nohup holds. `old`
// gets what was there, to be put back. While a handler runs the other interrupts wait, so two
// never interleave. SA_RESTART: a read or write that a first interrupt breaks into (the
// client's socket) goes on, and the run reaches its row boundary as if nothing had happened.
void Take(int signal, void (*handler)(int), struct sigaction* old) {
  ::sigaction(signal, nullptr, old);
  if (old->sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  ::sigemptyset(&action.sa_mask);
  for (const int s : kInterrupts) ::sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

bool IsTerminal(StandardStream stream) { return ::isatty(NumberOf(stream)) != 0; }

bool StartedWithoutAConsole() { return false; }

void WaitForAKey() {}

std::string HelpForThisSystem(std::string text) { return text; }

void PrepareConsole() {}

void GuardStandardStreams() {
  // In order: the lowest free number is the one being filled.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void InstallInterruptHandlers() {
  struct sigaction old {};
  for (const int signal : kInterrupts) Take(signal, OnInterrupt, &old);
}

void ReclaimInterrupts() {
  for (const int signal : kInterrupts) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) != 0) continue;
    // Ignored stays ignored; SIG_DFL is the password prompt's own business (it puts ours back).
    if (now.sa_handler == SIG_IGN || now.sa_handler == SIG_DFL || now.sa_handler == OnInterrupt) continue;
    if (now.sa_handler == EndAtOnce) continue;  // the password prompt's
    Take(signal, OnInterrupt, &now);
  }
}

bool InterruptRequested() { return interrupted != 0; }

void RemoveIfEndedAtOnce(const std::string& path) {
  removeArmed = 0;
  if (path.empty() || path.size() >= sizeof removePath) return;
  std::memcpy(removePath, path.c_str(), path.size() + 1);
  removeArmed = 1;
}

std::optional<std::string> ReadHiddenLine(const std::string& prompt) {
  if (::tcgetattr(STDIN_FILENO, &savedSettings) != 0) return std::nullopt;
  struct termios hidden = savedSettings;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  hidden.c_lflag |= ECHONL;
  // At the prompt nothing has been changed yet: an interrupt ends the program at once instead
  // of asking for a stop that the run would only see after the password.
  struct sigaction oldInt {
  }, oldTerm{}, oldHup{};
  Take(SIGINT, EndAtOnce, &oldInt);
  Take(SIGTERM, EndAtOnce, &oldTerm);
  Take(SIGHUP, EndAtOnce, &oldHup);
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
