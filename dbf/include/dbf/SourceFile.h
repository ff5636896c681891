#pragma once
// A source file opened for reading by position. The only place that knows how each operating
// system reads a file; everything above asks for bytes at an offset.
//
// The file is read, not mapped: another program may cut a table short while the import reads
// it (a copy being written over it, say), and bytes of a mapping that the file no longer has
// end the process on some systems instead of failing a read.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace tarvo {

class SourceFile {
 public:
  SourceFile() = default;
  // Throws SourceError naming the file when it cannot be opened or is no regular file.
  explicit SourceFile(const std::filesystem::path& path);
  ~SourceFile();
  SourceFile(SourceFile&& other) noexcept;
  SourceFile& operator=(SourceFile&& other) noexcept;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  // The size when the file was opened.
  std::uint64_t Size() const { return size_; }

  // Reads up to `length` bytes at `offset` into `into`; returns how many it read, fewer only
  // where the file now ends before offset + length. Throws SourceError naming the file when
  // the system fails the read.
  std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t length) const;

 private:
  void Release() noexcept;

  std::filesystem::path path_;
  std::uint64_t size_ = 0;
#ifdef _WIN32
  void* file_ = nullptr;  // HANDLE of the open file
#else
  int fd_ = -1;
#endif
};

}  // namespace tarvo
