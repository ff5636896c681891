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

namespace tarvo {

// The (iconv) name of the code page that a language driver byte (header offset 29) names;
// "CP850" for 0 and for bytes that name no code page we know.
const char* CodePageForLanguageDriver(std::uint8_t languageDriver);

// Tables written by a newer program may hold UTF-8 texts; no language driver byte names it.
inline constexpr const char* kUtf8CodePage = "UTF-8";

// The reader's name of the code page a person names ("CP1252", "cp1252", "1252",
// "windows-1252", "850", "utf8", "UTF-8"...), or nullptr when the reader knows none of that name.
const char* CodePageNamed(std::string_view name);
// The names CodePageNamed answers with, for a message that lists them ("CP437, CP850, ...").
std::string KnownCodePageNames();

class CodePage {
 public:
  // Throws SourceError when no table of that name is built in.
  explicit CodePage(const char* iconvName);

  const char* Name() const { return name_; }

  // `bytes` as a text of this code page. Every byte gives a character of its own, also the
  // bytes the code page leaves undefined (see the constructor).
  CodedText Text(std::string_view bytes) const { return CodedText(bytes, characters_); }
  std::string ToUtf8(std::string_view bytes) const { return Text(bytes).Utf8(); }

  // True when the text holds a character that Portuguese text does not use (box drawing,
  // block elements, letters of other languages such as Ò, ß or þ, an undefined byte, a
  // malformed UTF-8 sequence): the mark of a table read in the wrong code page.
  bool HasOddCharacters(std::string_view bytes) const;
  // False only when no text that `bytes` holds anywhere (a record's fields side by side) can
  // have an odd character; true may also be a false alarm, to be settled text by text. In
  // UTF-8 a sequence cut at a field's end could join the next field's bytes, so there only
  // bytes below 0x80 answer false.
  bool MayHoldOddCharacters(std::string_view bytes) const;

 private:
  const char* name_;
  ByteCharacters characters_;
  bool odd_[256] = {};  // the bytes whose characters Portuguese text does not use
};

}  // namespace tarvo
