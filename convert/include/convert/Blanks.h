#pragma once
// The blanks around a text: every character of code 32 or below (space, tab, line ends and
// the other controls) counts as one, for the source's texts and for the values sent to the
// target alike.
#include <string_view>

namespace tarvo {

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

inline std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

inline std::string_view Trim(std::string_view s) {
  s = TrimRight(s);
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

}  // namespace tarvo
