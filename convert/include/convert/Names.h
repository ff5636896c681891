#pragma once
#include <string_view>

namespace tarvo {

// Field, column, parameter and file names compare without regard to letter case. The names
// are ASCII (dBase field names, SQL identifiers, 8.3 file names), so only a to z fold.
inline bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace tarvo
