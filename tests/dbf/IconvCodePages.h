#pragma once
// A code page as glibc's iconv reads it: the source of dbf/CodePageTables.cpp and what the
// tables are held to.
#include <array>

namespace tarvo::test {

// The character iconv reads for each byte from 0x80 up; 0 where it reads none (a byte the
// code page leaves undefined). Throws std::runtime_error when iconv lacks the code page, or
// reads a byte as anything but one character of the Basic Multilingual Plane.
std::array<char16_t, 128> IconvUpperHalf(const char* codePage);

}  // namespace tarvo::test
