/*
 * Opens a file for reading and fetches byte ranges from it by absolute offset, with one
 * implementation for Windows and one for POSIX. The constructor takes the handle and the size at
 * opening; ReadAt then loops until the request is filled or the file ends, so a count below the
 * requested length means the end was reached. System failures become a SourceError naming the
 * path. A move hands over the handle, leaving the source with nothing to close.
 */
#include "dbf/SourceFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "convert/PathText.h"
#include "dbf/SourceError.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#endif

namespace tarvo {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& why) {
  throw SourceError("Não foi possível ler '" + PathText(path) + "': " + why);
}

}  // namespace

#ifdef _WIN32

SourceFile::SourceFile(const std::filesystem::path& path) : path_(path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    Fail(path, "o arquivo não pode ser aberto (erro " + std::to_string(GetLastError()) + ")");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    Fail(path, "o tamanho do arquivo não pode ser lido");
  }
  // Stored only once the size is known: a throwing constructor runs no destructor, so the failure
  // path above closes the handle itself.
  file_ = file;
  size_ = static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t SourceFile::ReadAt(std::uint64_t offset, void* into, std::size_t length) const {
  std::size_t done = 0;
  while (done < length) {
    OVERLAPPED at{};
    const std::uint64_t from = offset + done;
    // The 64-bit position travels as two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    const std::size_t rest = length - done;
    // ReadFile counts in 32 bits, so a round asks for at most 1 GiB; a 2.5 GiB request takes at
    // least three.
    const DWORD ask = rest > 0x40000000u ? 0x40000000u : static_cast<DWORD>(rest);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(file_), static_cast<char*>(into) + done, ask, &got, &at)) {
      const DWORD error = GetLastError();
      // A read starting at or past the end can fail with this code instead of returning zero
      // bytes; both end the loop normally.
      if (error == ERROR_HANDLE_EOF) break;
      Fail(path_, "o arquivo não pode ser lido (erro " + std::to_string(error) + ")");
    }
    if (got == 0) break;  // the end of the file
    done += got;
  }
  return done;
}

void SourceFile::Release() noexcept {
  if (file_ != nullptr) CloseHandle(static_cast<HANDLE>(file_));
  file_ = nullptr;
  size_ = 0;
}

SourceFile::SourceFile(SourceFile&& other) noexcept
    : path_(std::move(other.path_)), size_(std::exchange(other.size_, 0)), file_(std::exchange(other.file_, nullptr)) {}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    size_ = std::exchange(other.size_, 0);
    file_ = std::exchange(other.file_, nullptr);
  }
  return *this;
}

#else

SourceFile::SourceFile(const std::filesystem::path& path) : path_(path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first because close may overwrite errno.
    int err = errno;
    ::close(fd);
    Fail(path, std::strerror(err));
  }
  // open also succeeds on a directory, so the type is checked here.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail(path, "não é um arquivo comum");
  }
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
#ifdef POSIX_FADV_SEQUENTIAL
  // Records are walked front to back: a larger read-ahead.
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

std::size_t SourceFile::ReadAt(std::uint64_t offset, void* into, std::size_t length) const {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd_, static_cast<char*>(into) + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      // A signal interrupted the call before any data arrived; the same range is asked for again.
      if (errno == EINTR) continue;
      Fail(path_, std::strerror(errno));
    }
    if (got == 0) break;  // the end of the file
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void SourceFile::Release() noexcept {
  // Descriptor 0 is valid, hence -1 as the mark for none.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

SourceFile::SourceFile(SourceFile&& other) noexcept
    : path_(std::move(other.path_)), size_(std::exchange(other.size_, 0)), fd_(std::exchange(other.fd_, -1)) {}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept {
  // Without this test, self-assignment would close the descriptor it is about to keep.
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    size_ = std::exchange(other.size_, 0);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

#endif

SourceFile::~SourceFile() { Release(); }

}  // namespace tarvo
