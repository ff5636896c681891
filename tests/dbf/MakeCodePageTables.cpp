// Writes dbf/CodePageTables.cpp from glibc's iconv: the upper half of every code page that a
// language driver byte can name.
//
//   make_code_page_tables OUTPUT.cpp
#include <array>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include "IconvCodePages.h"
#include "dbf/CodePage.h"

using namespace tarvo;

// Exit codes: 2 for a wrong argument count, 1 for a page that cannot be read or a file that cannot
// be written, 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_code_page_tables OUTPUT.cpp\n";
    return 2;
  }
  // The set drops repeats, as several driver bytes name the same page, and sorts the names, which
  // keeps the output the same from run to run.
  std::set<std::string> names;
  // An int counter, since a std::uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int driver = 0; driver < 256; ++driver)
    names.insert(CodePageForLanguageDriver(static_cast<std::uint8_t>(driver)));

  std::string text =
      "// Made from glibc's iconv by tests/dbf/MakeCodePageTables.cpp; not edited by hand. To make\n"
      "// it again: cmake --build build --target code_page_tables\n"
      "#include \"CodePageTables.h\"\n"
      "\n"
      "namespace {\n"
      "\n"
      "// The character of each byte from 0x80 up, sixteen bytes a line; 0: no character.\n"
      "constexpr CodePageTable kTables[] = {\n";
  for (const std::string& name : names) {
    std::array<char16_t, 128> upper;
    try {
      upper = tarvo::test::IconvUpperHalf(name.c_str());
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      // Stopping here leaves an existing output file untouched, because it is opened only after
      // the last page.
      return 1;
    }
    text += "    {\"" + name + "\",\n     {\n";
    for (int row = 0; row < 8; ++row) {
      text += "         ";
      for (int i = 0; i < 16; ++i) {
        char cell[16];
        std::snprintf(cell, sizeof cell, "0x%04X,", static_cast<unsigned>(upper[row * 16 + i]));
        text += cell;
        if (i != 15) text += ' ';
      }
      char first[8];
      // Row 3, for example, is labelled 0x80 + 48 = 0xB0.
      std::snprintf(first, sizeof first, "0x%02X", 0x80 + row * 16);
      text += std::string("  // ") + first + "\n";
    }
    text += "     }},\n";
  }
  text +=
      "};\n"
      "\n"
      "}  // namespace\n"
      "\n"
      "std::span<const CodePageTable> CodePageTables() { return kTables; }\n"
      "\n"
      "const CodePageTable* FindCodePageTable(std::string_view name) {\n"
      "  for (const CodePageTable& table : kTables) {\n"
      "    if (name == table.name) return &table;\n"
      "  }\n"
      "  return nullptr;\n"
      "}\n";
  std::ofstream out(argv[1], std::ios::binary);
  out << text;
  // The flush brings out a write error now, while it can still be reported; a failed open shows
  // here too.
  if (!out.flush()) {
    std::cerr << "cannot write " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
