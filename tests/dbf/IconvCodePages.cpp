/*
 * Converts each high byte of a code page on its own through one iconv descriptor, and gathers the
 * resulting UTF-32 values into a table.
 */
#include "IconvCodePages.h"

#include <iconv.h>

#include <stdexcept>
#include <string>

namespace tarvo::test {

std::array<char16_t, 128> IconvUpperHalf(const char* codePage) {
  // Naming the byte order keeps iconv from prefixing a byte order mark, which would break the
  // four-byte check below.
  iconv_t cd = iconv_open("UTF-32LE", codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv lacks ") + codePage);
  std::array<char16_t, 128> upper{};
  for (unsigned b = 0x80; b < 0x100; ++b) {
    char in[1] = {static_cast<char>(b)};
    unsigned char out[16] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const std::size_t produced = sizeof out - outLeft;
    if (r == static_cast<std::size_t>(-1) || inLeft != 0 || produced == 0) continue;  // undefined
    // Output AC 20 00 00 gives 0x20AC; the cast keeps the top byte's shift unsigned.
    const char32_t c = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    // Two characters would produce 8 bytes. Nothing else releases cd, so it is closed before
    // throwing.
    if (produced != 4 || c == 0 || c > 0xFFFF) {
      iconv_close(cd);
      throw std::runtime_error(std::string(codePage) + " reads byte " + std::to_string(b) +
                               " as something other than one character of the first plane");
    }
    upper[b - 0x80] = static_cast<char16_t>(c);
  }
  iconv_close(cd);
  return upper;
}

}  // namespace tarvo::test
