#pragma once
// A text as a table of the old system stores it: bytes of a single-byte code page, read
// through that code page's table of characters. It reads as UTF-8, or goes byte for byte into
// ISO8859_1 without a UTF-8 string between, which is how most texts of a store reach the
// target's columns.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

// The character of each byte of a single-byte code page. Bytes below 0x80 must be ASCII, as
// they are in every code page a table can name: the conversions copy runs of them as they are.
struct ByteCharacters {
  struct Utf8Char {
    std::uint8_t length = 0;
    char bytes[4] = {};
  };
  std::array<Utf8Char, 256> utf8{};
  // Each character in ISO8859_1, as Utf8ToLatin1 writes it: '?' for one that set lacks.
  std::array<char, 256> latin1{};
  // The texts are UTF-8 themselves (a table written by a newer program): the tables above
  // are not used, and a malformed sequence reads as U+FFFD.
  bool isUtf8 = false;

  // Fills `latin1` from `utf8`.
  void DeriveLatin1();
};

class CodedText {
 public:
  CodedText() = default;  // no text
  CodedText(std::string_view bytes, const ByteCharacters& characters) : bytes_(bytes), characters_(&characters) {}

  std::string_view Bytes() const { return bytes_; }

  void AppendUtf8(std::string& out) const;
  std::string Utf8() const {
    std::string out;
    AppendUtf8(out);
    return out;
  }

  // How many characters the text holds: one a byte, or one a UTF-8 sequence.
  std::size_t Length() const;

  // The text without the characters at its end that are ISO8859_1 blanks or controls
  // (at most ' '), as the target trims what it stores.
  CodedText TrimmedRight() const;
  // Writes the ISO8859_1 form of the first `capacity` characters, one byte each, and returns
  // how many it wrote: what Utf8ToLatin1(Utf8(), out, capacity) writes.
  std::size_t ToLatin1(char* out, std::size_t capacity) const;

 private:
  std::string_view bytes_;
  const ByteCharacters* characters_ = nullptr;
};

// True when every byte is below 0x80, i.e. the text reads the same in every code page.
bool IsAscii(std::string_view bytes);

}  // namespace tarvo
