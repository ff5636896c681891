#pragma once
// Conversion of a table's texts from its code page, to UTF-8 or to ISO8859_1.
//
// Every code page a dBase language driver can name here is a single-byte one, so the
// conversion is a lookup: the code page's built-in table (dbf/CodePageTables.h) fills a
// 256-entry table once when the table opens, and each read only looks bytes up (pure-ASCII
// texts are copied as they are). The same characters on every system, iconv or not.
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/CodedText.h"

// The (iconv) name of the code page that a language driver byte (header offset 29) names;
// "CP850" for 0 and for bytes that name no code page we know.
const char* CodePageForLanguageDriver(std::uint8_t languageDriver);

class CodePage {
 public:
  // Throws SourceError when no table of that name is built in.
  explicit CodePage(const char* iconvName);

  const char* Name() const { return name_; }

  // `bytes` as a text of this code page. Every byte gives a character of its own, also the
  // bytes the code page leaves undefined (see the constructor).
  CodedText Text(std::string_view bytes) const { return CodedText(bytes, characters_); }
  std::string ToUtf8(std::string_view bytes) const { return Text(bytes).Utf8(); }

 private:
  const char* name_;
  ByteCharacters characters_;
};
