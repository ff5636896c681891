#pragma once
// The requests a Windows test program under Wine sends to fbserver-host on the host, and the
// answers, over a loopback connection: one message each way, a list of texts. On the wire,
// the count of texts, then each text's length and bytes (lengths 4 bytes, low byte first).
//
//   request                      answer
//   isql DATABASE SCRIPT         ok OUTPUT
//   create DATABASE              ok
//   restore BACKUP DATABASE      ok
//   kill | stop | restart |      ok
//   pause | resume
//   running                      ok 1|0
//   interrupt PROGRAM            ok COUNT   SIGINT to the processes running PROGRAM (a path)
//   run PROGRAM ARGUMENTS...     ok STATUS OUTPUT
//                                           a program of the host, pointed at this server
//                                           (VALDRIM_SERVIDOR, ISC_PASSWORD), its input empty;
//                                           its standard output and error together
//   screenshot DISPLAY FILE      ok         the rectangle of the X display's screen (pixels)
//     X Y WIDTH HEIGHT                      as a picture file, by ImageMagick's import
//   any failure                  error TEXT
//
// Paths may come as Wine's drive Z: gives them ("Z:/tmp/...", "Z:\tmp\..."): the host takes
// them for its own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::test::host {

using Message = std::vector<std::string>;

// The environment of a test program that fbserver-host runs.
inline constexpr const char* kHostPortVariable = "TARVO_FB_HOST_PORT";  // the port of the requests
inline constexpr const char* kServerPortVariable = "TARVO_FB_PORT";     // the Firebird server's port
inline constexpr const char* kRootVariable = "TARVO_FB_ROOT";           // its private root, the host's path
inline constexpr const char* kPasswordVariable = "TARVO_FB_PASSWORD";   // SYSDBA's password

inline std::string Encode(const Message& message) {
  std::string out;
  const auto add = [&out](std::uint32_t n) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
  };
  add(static_cast<std::uint32_t>(message.size()));
  for (const std::string& text : message) {
    add(static_cast<std::uint32_t>(text.size()));
    out += text;
  }
  return out;
}

// One message read with read(buffer, n), which fills all n bytes or answers false.
template <typename Read>
std::optional<Message> Decode(Read&& read) {
  const auto number = [&read]() -> std::optional<std::uint32_t> {
    unsigned char b[4];
    if (!read(reinterpret_cast<char*>(b), 4)) return std::nullopt;
    return static_cast<std::uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
  };
  const std::optional<std::uint32_t> count = number();
  if (!count || *count > 64) return std::nullopt;
  Message message;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::optional<std::uint32_t> length = number();
    if (!length || *length > (1u << 28)) return std::nullopt;
    std::string text(*length, '\0');
    if (*length > 0 && !read(text.data(), *length)) return std::nullopt;
    message.push_back(std::move(text));
  }
  return message;
}

// A path as the host names it: drive Z: is the host's root.
inline std::string HostPath(std::string path) {
  if (path.size() >= 3 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) {
    path.erase(0, 2);
    for (char& c : path)
      if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace tarvo::test::host
