#pragma once
// Conversion of a table's texts from its code page to UTF-8.
//
// Every code page a dBase language driver can name here is a single-byte one, so the
// conversion is a lookup: glibc iconv fills a 256-entry table once when the table opens,
// and each read only looks bytes up (pure-ASCII texts are copied as they are).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The iconv name of the code page that a language driver byte (header offset 29) names;
// "CP850" for 0 and for bytes that name no code page we know.
const char* CodePageForLanguageDriver(std::uint8_t languageDriver);

class CodePage {
 public:
  // Throws SourceError when the system's iconv lacks the code page.
  explicit CodePage(const char* iconvName);

  const char* Name() const { return name_; }

  // Appends the UTF-8 form of `bytes` to `out`. Every byte gives a character of its own,
  // also the bytes the code page leaves undefined (see the constructor).
  void AppendUtf8(std::string_view bytes, std::string& out) const;
  std::string ToUtf8(std::string_view bytes) const {
    std::string out;
    AppendUtf8(bytes, out);
    return out;
  }

 private:
  struct Utf8Char {
    std::uint8_t length = 0;
    char bytes[4] = {};
  };
  const char* name_;
  std::array<Utf8Char, 256> table_{};
};

// True when every byte is below 0x80, i.e. the text reads the same in every code page.
bool IsAscii(std::string_view bytes);
