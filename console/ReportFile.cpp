#include "console/ReportFile.h"

#include <cerrno>
#include <system_error>

#include "console/Platform.h"
#include "convert/PathText.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cwctype>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvo::console {

namespace fs = std::filesystem;

namespace {

// The path with every symbolic link of its existing part followed.
fs::path Resolved(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return path.lexically_normal();
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

// The same file: through links of either kind when both exist, else by their resolved paths.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error) && !error) return true;
  return Resolved(a) == Resolved(b);
}

#ifdef _WIN32

// Never empty: an empty text would read as no problem at all.
std::string SystemText(DWORD code) {
  std::string text = std::system_category().message(static_cast<int>(code));
  return text.empty() ? "erro " + std::to_string(code) : text;
}

// CON, NUL, PRN, AUX, COM1..9, LPT1..9 in any folder and with any extension, and \\.\ paths:
// devices, not files.
bool IsDeviceName(const fs::path& path) {
  const std::wstring text = path.wstring();
  if (text.rfind(L"\\\\.\\", 0) == 0) return true;
  std::wstring stem = path.stem().wstring();
  std::transform(stem.begin(), stem.end(), stem.begin(), [](wchar_t c) { return std::towupper(c); });
  if (stem == L"CON" || stem == L"NUL" || stem == L"PRN" || stem == L"AUX" || stem == L"CONIN$" || stem == L"CONOUT$")
    return true;
  return stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0) && stem[3] >= L'1' &&
         stem[3] <= L'9';
}

#else

std::string SystemText(int code) { return std::generic_category().message(code); }

// Whether the path, or a link it leads through, lies in /proc: /dev/stdout, /dev/fd/N and
// /proc/self/fd/N stand for a descriptor of the program, whatever file that has open (the
// output's own file, after "> saida.txt", must not be replaced by the report).
bool ThroughProc(fs::path path) {
  std::error_code error;
  for (int hop = 0; hop < 40; ++hop) {
    path = Resolved(path.parent_path()) / path.filename();
    if (PathText(path).rfind("/proc/", 0) == 0) return true;
    if (!fs::is_symlink(path, error)) return false;
    const fs::path link = fs::read_symlink(path, error);
    if (error) return false;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return false;
}

#endif

// Written into as it is: a path that names no regular file (a device, a pipe).
bool WrittenAsItIs(const fs::path& path) {
#ifdef _WIN32
  if (IsDeviceName(path)) return true;
#else
  if (ThroughProc(fs::absolute(path))) return true;
#endif
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

}  // namespace

std::optional<std::string> ReportFile::Refusal(const std::string& report, const std::string& database,
                                               const std::string& sourceFolder) {
  const fs::path path = PathFromText(report);
  std::error_code error;
  if (fs::is_directory(path, error))
    return "o resumo não pode ser gravado em " + report + ": é uma pasta; dê o nome de um arquivo.";
  if (SameFile(path, PathFromText(database)))
    return "o resumo não pode ser gravado em " + report + ": é o banco de dados (" + database + ").";
  // The source tables, and anything beside them, belong to the old system: the import only reads them.
  if (!sourceFolder.empty() && SameFile(Resolved(path).parent_path(), PathFromText(sourceFolder)))
    return "o resumo não pode ser gravado em " + report + ": é um arquivo da pasta das tabelas de origem (" +
           sourceFolder + ").";
  return std::nullopt;
}

std::optional<std::string> ReportFile::BackupRefusal(const std::string& backup, const std::string& database,
                                                     const std::string& sourceFolder, const std::string& report) {
  const fs::path path = PathFromText(backup);
  const std::string refused = "a cópia de segurança não pode ser gravada em " + backup + ": ";
  if (SameFile(path, PathFromText(database))) return refused + "é o banco de dados (" + database + ").";
  if (!report.empty() && SameFile(path, PathFromText(report))) return refused + "é o arquivo do resumo (--resumo).";
  if (!sourceFolder.empty() && SameFile(Resolved(path).parent_path(), PathFromText(sourceFolder)))
    return refused + "é um arquivo da pasta das tabelas de origem (" + sourceFolder + ").";
  std::error_code error;
  if (fs::exists(fs::symlink_status(path, error)))
    return refused +
           "o arquivo já existe, e a cópia nunca substitui nada (uma cópia anterior pode ser a única "
           "dos dados de antes); dê o nome de um arquivo novo.";
  return std::nullopt;
}

#ifdef _WIN32

std::unique_ptr<ReportFile> ReportFile::Open(const std::string& report, std::string& problem, bool removedAtOnce) {
  std::unique_ptr<ReportFile> file(new ReportFile);
  const fs::path path = PathFromText(report);
  if (WrittenAsItIs(path)) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      problem = SystemText(GetLastError());
      return nullptr;
    }
    file->target_ = path;
    file->handle_ = h;
    return file;
  }
  file->target_ = Resolved(path);
  // FILE_SHARE_DELETE: a second interrupt removes it while it is open.
  DWORD code = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temporary = file->target_.parent_path() /
                               (L"." + file->target_.filename().wstring() + L"." +
                                std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) + L".tmp");
    HANDLE h = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      file->temporary_ = temporary;
      file->handle_ = h;
      file->removedAtOnce_ = removedAtOnce;
      if (removedAtOnce) RemoveIfEndedAtOnce(PathText(temporary));
      return file;
    }
    code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
  }
  problem = SystemText(code);
  return nullptr;
}

std::string ReportFile::WriteAndPlace(const std::string& text) {
  HANDLE h = static_cast<HANDLE>(handle_);
  DWORD code = 0;
  for (std::size_t at = 0; code == 0 && at < text.size();) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 1 << 20));
    if (!WriteFile(h, text.data() + at, chunk, &written, nullptr) || written == 0)
      code = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    at += written;
  }
  if (code == 0 && !temporary_.empty() && !FlushFileBuffers(h)) code = GetLastError();
  if (!CloseHandle(h) && code == 0) code = GetLastError();
  handle_ = nullptr;
  if (code == 0 && !temporary_.empty() &&
      !MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    code = GetLastError();
  return code == 0 ? std::string() : SystemText(code);
}

void ReportFile::Discard() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
  temporary_.clear();
  if (removedAtOnce_) RemoveIfEndedAtOnce({});
  removedAtOnce_ = false;
}

#else

std::unique_ptr<ReportFile> ReportFile::Open(const std::string& report, std::string& problem, bool removedAtOnce) {
  std::unique_ptr<ReportFile> file(new ReportFile);
  const fs::path path = PathFromText(report);
  if (WrittenAsItIs(path)) {
    // O_APPEND: a descriptor's own file (/dev/stdout on "> saida.txt") keeps what was written to
    // it; a device or a pipe takes no notice of it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
      problem = SystemText(errno);
      return nullptr;
    }
    file->target_ = path;
    file->fd_ = fd;
    return file;
  }
  // Through its links: a report reached by a symbolic link stays one.
  file->target_ = Resolved(path);
  int code = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temporary =
        file->target_.parent_path() / ("." + file->target_.filename().string() + "." + std::to_string(::getpid()) +
                                       "-" + std::to_string(attempt) + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // The store's clients' names, CPFs, addresses and telephones are personal data: the report
      // is its owner's to read alone, whatever the umask or an old report allowed.
      ::fchmod(fd, 0600);
      file->temporary_ = temporary;
      file->fd_ = fd;
      file->removedAtOnce_ = removedAtOnce;
      if (removedAtOnce) RemoveIfEndedAtOnce(temporary.string());
      return file;
    }
    code = errno;
    if (code != EEXIST) break;
  }
  problem = SystemText(code);
  return nullptr;
}

std::string ReportFile::WriteAndPlace(const std::string& text) {
  int code = 0;
  for (std::size_t at = 0; code == 0 && at < text.size();) {
    const ssize_t n = ::write(fd_, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      code = n < 0 ? errno : EIO;
      break;
    }
    at += static_cast<std::size_t>(n);
  }
  // On the disk before it replaces the old report: a crash right after the rename must not
  // leave an empty one.
  if (code == 0 && !temporary_.empty() && ::fsync(fd_) != 0) code = errno;
  if (::close(fd_) != 0 && code == 0 && errno != EINTR) code = errno;
  fd_ = -1;
  if (code == 0 && !temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) code = errno;
  return code == 0 ? std::string() : SystemText(code);
}

void ReportFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  if (removedAtOnce_) RemoveIfEndedAtOnce({});
  removedAtOnce_ = false;
}

#endif

ReportFile::~ReportFile() { Discard(); }

bool ReportFile::Write(const std::string& text, std::string& problem) {
  problem = WriteAndPlace(text);
  if (!problem.empty()) {
    Discard();
    return false;
  }
  temporary_.clear();
  if (removedAtOnce_) RemoveIfEndedAtOnce({});
  removedAtOnce_ = false;
  return true;
}

}  // namespace tarvo::console
