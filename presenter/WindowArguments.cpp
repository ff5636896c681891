/*
 * Reads the window's command line in one left-to-right pass, stopping at the first error with what
 * was read so far; a repeated --banco replaces the earlier one.
 */
#include "presenter/WindowArguments.h"

namespace tarvo {

WindowArguments ReadWindowArguments(const std::vector<std::string>& arguments) {
  WindowArguments read;
  bool folderGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--banco") {
      if (i + 1 == arguments.size()) {
        read.error = "--banco precisa do caminho do banco de dados";
        return read;
      }
      read.database = arguments[++i];
    } else if (a.rfind("--banco=", 0) == 0) {
      // The 8 is the length of "--banco="; an empty value leaves the database empty, which
      // WindowSettings treats as not given.
      read.database = a.substr(8);
    } else if (a.rfind("--", 0) == 0) {
      read.error = "a opção " + a + " não existe";
      return read;
    } else if (a.size() > 1 && a[0] == '-') {
      // Qt's own option, with its value when it takes one; Qt reads both.
      static const char* const kWithValue[] = {
          "-platform",     "-style",           "-stylesheet",         "-display",       "-geometry", "-title",
          "-qwindowtitle", "-qwindowgeometry", "-platformpluginpath", "-platformtheme", "-session"};
      // Skips the value so that in "-style fusion" the word fusion is not taken as the folder.
      for (const char* option : kWithValue)
        if (a == option) ++i;
    } else if (!folderGiven) {
      read.folder = a;
      folderGiven = true;
    } else {
      read.error = "só uma PASTA pode ser dada; sobrou " + a;
      return read;
    }
  }
  return read;
}

}  // namespace tarvo
