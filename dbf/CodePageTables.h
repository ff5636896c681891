#pragma once
// The characters of the code pages that a dBase language driver can name, built into the
// reader so that it reads the same characters on every system, with or without iconv.
// dbf/CodePageTables.cpp is made from glibc's iconv by tests/dbf/MakeCodePageTables.cpp
// (cmake --build build --target code_page_tables), and a test holds it to iconv.
#include <span>
#include <string_view>

namespace tarvo {

struct CodePageTable {
  const char* name;  // the iconv name, as CodePageForLanguageDriver gives it
  // The character of each byte from 0x80 up (the bytes below are ASCII in every one of these
  // code pages); 0 where the code page defines no character.
  char16_t upper[128];
};

std::span<const CodePageTable> CodePageTables();

// The table of the code page of that name, or nullptr when there is none.
const CodePageTable* FindCodePageTable(std::string_view name);

}  // namespace tarvo
