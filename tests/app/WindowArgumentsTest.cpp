// The window's command line, read before Qt starts: the folder, --banco, and what is refused.
#include "presenter/WindowArguments.h"

#include <gtest/gtest.h>

using namespace tarvo;

// Runs ReadWindowArguments over a table of argument lists and compares folder, database and error
// for each, so a row with an empty error also proves that nothing was refused.
TEST(WindowArguments, TakeTheFolderAndTheDatabaseAndLeaveQtsOptionsToQt) {
  struct Case {
    std::vector<std::string> arguments;
    std::string folder, database, error;
  };
  // "offscreen" must not be taken for the folder although it has no dash, because it is the value
  // of -platform. With "A", "B" the first stays the folder and the error names the second.
  const Case cases[] = {
      {{}, "", "", ""},
      {{"/srv/tarvo/DADOS"}, "/srv/tarvo/DADOS", "", ""},
      {{"--banco", "/srv/valdrim/VALDRIM.FDB", "/srv/tarvo/DADOS"}, "/srv/tarvo/DADOS", "/srv/valdrim/VALDRIM.FDB", ""},
      {{"/srv/tarvo/DADOS", "--banco=C:\\Valdrim\\VALDRIM.FDB"}, "/srv/tarvo/DADOS", "C:\\Valdrim\\VALDRIM.FDB", ""},
      {{"-platform", "offscreen", "C:\\Tarvo\\DADOS"}, "C:\\Tarvo\\DADOS", "", ""},
      {{"--banco"}, "", "", "--banco precisa do caminho do banco de dados"},
      {{"--simular"}, "", "", "a opção --simular não existe"},
      {{"A", "B"}, "A", "", "só uma PASTA pode ser dada; sobrou B"},
  };
  for (const Case& c : cases) {
    const WindowArguments read = ReadWindowArguments(c.arguments);
    // EXPECT rather than ASSERT, so one mismatch still lets the other fields and rows be checked.
    EXPECT_EQ(read.folder, c.folder);
    EXPECT_EQ(read.database, c.database);
    EXPECT_EQ(read.error, c.error);
  }
}
