/*
 * The constructor claims a new, randomly named directory and the destructor deletes that tree, so
 * the object must outlive every use of its paths.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when the
// test ends.
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto candidate = std::filesystem::temp_directory_path() / ("tarvo-source-" + std::to_string(rd()));
      // False means the name already exists, so another number is drawn and a folder made
      // elsewhere is never adopted.
      if (std::filesystem::create_directory(candidate)) {
        path_ = candidate;
        return;
      }
    }
    throw std::runtime_error("cannot create a temporary folder");
  }
  ~TempFolder() {
    std::error_code ec;
    // With ec a failed removal is ignored; an exception leaving a destructor would end the
    // program.
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string Text() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};
