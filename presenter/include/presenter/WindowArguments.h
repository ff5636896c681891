#pragma once
// The window's command line, the same for both windows: "ImportacaoTarvo [--banco CAMINHO]
// [PASTA]", read before the window is made so that a wrong one is said without a display. Qt's
// own options (one dash: -platform, -style...) are left for Qt.
#include <string>
#include <vector>

namespace tarvo {

struct WindowArguments {
  std::string folder;    // PASTA; empty: the box keeps its default text
  std::string database;  // --banco; empty: VALDRIM_BANCO, else VALDRIM.FDB in the program's folder
  std::string error;     // what is wrong with the command line, in Portuguese; empty: nothing
};

// `arguments` without the program's name.
WindowArguments ReadWindowArguments(const std::vector<std::string>& arguments);

}  // namespace tarvo
