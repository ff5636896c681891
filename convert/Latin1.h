#pragma once
// ISO8859_1, the character set of the target database's connection.
#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 to ISO8859_1: each character becomes one byte, a character the set lacks (and each
// byte of an invalid sequence) becomes '?'. Writes at most capacity bytes; returns the count.
std::size_t Utf8ToLatin1(std::string_view utf8, char* out, std::size_t capacity);
std::string Utf8ToLatin1(std::string_view utf8);
