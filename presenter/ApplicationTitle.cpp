/*
 * Cuts the title out of a program path, so that "/opt/IMPORTA.v2.exe" gives "Importa".
 */
#include "presenter/ApplicationTitle.h"

namespace tarvo {

std::u16string ApplicationTitleOf(std::u16string_view programFilePath,
                                  const std::function<std::u16string(const std::u16string&)>& lower) {
#ifdef _WIN32
  const std::u16string_view::size_type folderEnd = programFilePath.find_last_of(u"/\\:");
#else
  const std::u16string_view::size_type folderEnd = programFilePath.find_last_of(u'/');
#endif
  std::u16string_view name =
      folderEnd == std::u16string_view::npos ? programFilePath : programFilePath.substr(folderEnd + 1);
  // Without a dot, find gives npos and the whole name stays; a name that begins with a dot becomes
  // empty and yields an empty title.
  name = name.substr(0, name.find(u'.'));
  if (name.empty()) return {};
  // The first letter may be a surrogate pair: keep the whole character.
  const std::size_t firstLength = name[0] >= 0xD800 && name[0] <= 0xDBFF && name.size() > 1 ? 2 : 1;
  // The first character is copied unchanged, so a small initial stays small.
  return std::u16string(name.substr(0, firstLength)) + lower(std::u16string(name.substr(firstLength)));
}

}  // namespace tarvo
