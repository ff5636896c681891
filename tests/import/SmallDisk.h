#pragma once
// A disk that fills: a tmpfs mounted on a folder, where a fresh database is made and the disk is
// then shrunk to the database and `room` bytes more. Mounting needs root; where it is refused,
// Mounted() is false and Problem() says why (the test skips with it), as on Windows.
#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "FirebirdServer.h"

namespace tarvo::test {

class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& at, std::uintmax_t room) : at_(at) {
    std::filesystem::create_directories(at_);
#ifdef _WIN32
    (void)room;
    problem_ = "a small disk is made with a tmpfs, which Windows has not";
#else
    if (::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64m,mode=0777") != 0) {
      problem_ = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    database_ = Server().CreateDatabase((at_ / "VALDRIM.FDB").string());
    const std::string options = "size=" + std::to_string(std::filesystem::file_size(database_) + room) + ",mode=0777";
    if (::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) != 0)
      problem_ = std::string("the tmpfs cannot be shrunk: ") + std::strerror(errno);
#endif
  }
  ~SmallDisk() {
#ifndef _WIN32
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
#endif
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Ready() const { return mounted_ && problem_.empty(); }
  const std::string& Problem() const { return problem_; }
  const std::string& Database() const { return database_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string problem_;
  std::string database_;
};

}  // namespace tarvo::test
