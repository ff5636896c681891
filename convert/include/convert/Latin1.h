#pragma once
// ISO8859_1, the character set of the target database's connection.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

// UTF-8 to ISO8859_1: each character becomes one byte, a character the set lacks (and each
// byte of an invalid sequence: a stray or missing continuation byte, an overlong form, a
// surrogate, anything above U+10FFFF, as IsUtf8 refuses them) becomes '?'. Writes at most capacity bytes; returns the count.
std::size_t Utf8ToLatin1(std::string_view utf8, char* out, std::size_t capacity);
std::string Utf8ToLatin1(std::string_view utf8);
// How many bytes Utf8ToLatin1 writes for the whole text: its characters, each byte of an
// invalid sequence counted as one.
std::size_t Utf8ToLatin1Length(std::string_view utf8);

// ISO8859_1 to UTF-8: every byte is the character of the same number.
std::string Latin1ToUtf8(std::string_view latin1);

// True when `text` is well-formed UTF-8 (no stray continuation byte, no cut or overlong
// sequence, nothing above U+10FFFF, no surrogate). An ISO8859_1 text with accented letters
// practically never is: its accented letters are single bytes of 0xC0 and above, which UTF-8
// always follows with a byte of 0x80 to 0xBF, and those are controls and signs in ISO8859_1.
bool IsUtf8(std::string_view text);

}  // namespace tarvo
