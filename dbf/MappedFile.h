#pragma once
// Read-only view of a whole file, mapped into memory. The only place that knows how each
// operating system maps a file; everything above sees a pointer and a size.
#include <cstddef>
#include <filesystem>
#include <string>

// A path as UTF-8 text for messages, and a path from UTF-8 text (the folder box's text), the
// same on every system.
std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathFromText(const std::string& utf8);

class MappedFile {
 public:
  MappedFile() = default;
  // Throws SourceError naming the file when it cannot be opened or mapped.
  explicit MappedFile(const std::filesystem::path& path);
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const unsigned char* Data() const { return data_; }
  std::size_t Size() const { return size_; }

  // Lets the system take back the memory of the pages from the one holding `offset` up to the
  // one holding offset + length, that one not included,
  // which the caller has read and has no use for now. The bytes stay mapped and readable: a
  // later read brings them back from the file. Without it a walk through a large table would
  // keep every page it has passed resident until the table closes.
  void Drop(std::size_t offset, std::size_t length) const noexcept;

 private:
  void Release() noexcept;

  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
#ifdef _WIN32
  void* file_ = nullptr;     // HANDLE of the open file
  void* mapping_ = nullptr;  // HANDLE of the file mapping
#endif
};
