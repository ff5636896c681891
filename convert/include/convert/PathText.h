#pragma once
// A path as UTF-8 text (for messages, reports and the settings' texts), and a path from UTF-8
// text (the folder box's text, a command line's argument), the same on every system: on
// Windows a path's own characters are UTF-16, and its narrow string would be the system's
// code page.
#include <filesystem>
#include <string>

namespace tarvo {

std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathFromText(const std::string& utf8);

}  // namespace tarvo
