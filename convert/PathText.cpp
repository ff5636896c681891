/*
 * Passes the bytes through std::u8string, which std::filesystem reads and writes as UTF-8 whatever
 * the path's native encoding.
 */
#include "convert/PathText.h"

namespace tarvo {

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromText(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace tarvo
