#include "dbf/CodePage.h"

#include <cctype>
#include <cstring>

#include "CodePageTables.h"
#include "convert/Utf8.h"
#include "convert/Words.h"
#include "dbf/SourceError.h"

namespace tarvo {

namespace {

struct DriverCodePage {
  std::uint8_t id;
  const char* name;
};

// The language driver ids that dBase, FoxPro and their successors write, by the code page
// each one names. Only single-byte code pages: the far-eastern drivers fall back to the
// default like any unknown byte.
constexpr DriverCodePage kDrivers[] = {
    {0x01, "CP437"},  {0x02, "CP850"},  {0x03, "CP1252"}, {0x04, "MACINTOSH"}, {0x08, "CP865"},  {0x09, "CP437"},
    {0x0A, "CP850"},  {0x0B, "CP437"},  {0x0D, "CP437"},  {0x0E, "CP850"},     {0x0F, "CP437"},  {0x10, "CP850"},
    {0x11, "CP437"},  {0x12, "CP850"},  {0x14, "CP850"},  {0x15, "CP437"},     {0x16, "CP850"},  {0x17, "CP865"},
    {0x18, "CP437"},  {0x19, "CP437"},  {0x1A, "CP850"},  {0x1B, "CP437"},     {0x1C, "CP863"},  {0x1D, "CP850"},
    {0x1F, "CP852"},  {0x22, "CP852"},  {0x23, "CP852"},  {0x24, "CP860"},     {0x25, "CP850"},  {0x26, "CP866"},
    {0x37, "CP850"},  {0x40, "CP852"},  {0x50, "CP874"},  {0x57, "CP1252"},    {0x58, "CP1252"}, {0x59, "CP1252"},
    {0x64, "CP852"},  {0x65, "CP866"},  {0x66, "CP865"},  {0x67, "CP861"},     {0x6A, "CP737"},  {0x6B, "CP857"},
    {0x6C, "CP863"},  {0x7C, "CP874"},  {0x86, "CP737"},  {0x87, "CP852"},     {0x88, "CP857"},  {0xC8, "CP1250"},
    {0xC9, "CP1251"}, {0xCA, "CP1254"}, {0xCB, "CP1253"}, {0xCC, "CP1257"},
};

// The DOS code page of the machines the tables come from; used when the header names none.
constexpr const char* kDefaultCodePage = "CP850";

// The characters beyond ASCII that Portuguese text uses: its accented letters (and ü, ñ, è of
// names and older spellings), the ordinals and degree sign, and the signs of prices and
// addresses. Anything else in a store's names and addresses comes from reading a table in the
// wrong code page.
bool IsPortugueseCharacter(std::uint32_t cp) {
  static constexpr char16_t kCharacters[] =
      u"ÀÁÂÃÇÈÉÊÍÑÓÔÕÚÜàáâãçèéêíñóôõúü"
      u"ªº°§¢£¹²³½¼¾´¨«»±µ¬¿¡©®×÷\u00A0"
      u"€‘’“”–—•…";
  for (char16_t c : kCharacters)
    if (c != 0 && c == cp) return true;
  return false;
}

// Writes code point `cp` (below 0x10000) as UTF-8.
void SetUtf8(std::uint32_t cp, std::uint8_t& length, char* bytes) {
  if (cp < 0x80) {
    bytes[0] = static_cast<char>(cp);
    length = 1;
  } else if (cp < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    length = 2;
  } else {
    bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    length = 3;
  }
}

}  // namespace

const char* CodePageNamed(std::string_view name) {
  std::string key;
  for (char c : name)
    if (c != ' ' && c != '-' && c != '_') key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (key == "UTF8") return kUtf8CodePage;
  for (const char* prefix : {"WINDOWS", "CP", "IBM"})
    if (key.rfind(prefix, 0) == 0 && key.size() > std::strlen(prefix) &&
        std::isdigit(static_cast<unsigned char>(key[std::strlen(prefix)])))
      key = key.substr(std::strlen(prefix));
  if (!key.empty() && std::isdigit(static_cast<unsigned char>(key[0]))) key = "CP" + key;
  if (key == "MAC") key = "MACINTOSH";
  for (const CodePageTable& table : CodePageTables())
    if (key == table.name) return table.name;
  return nullptr;
}

std::string KnownCodePageNames() {
  std::string names;
  for (const CodePageTable& table : CodePageTables()) names += std::string(table.name) + ", ";
  return names + kUtf8CodePage;
}

bool CodePage::HasOddCharacters(std::string_view bytes) const {
  if (characters_.isUtf8) {
    for (std::size_t i = 0; i < bytes.size();) {
      const tarvo::Utf8Character c = tarvo::DecodeUtf8At(bytes, i);
      if (c.length == 0) return true;
      if (c.codePoint >= 0x80 && !IsPortugueseCharacter(c.codePoint)) return true;
      i += c.length;
    }
    return false;
  }
  // Bytes below 0x80 are never odd: runs of them are skipped a word at a time.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    i += words::AsciiPrefix(bytes.data() + i, bytes.size() - i);
    if (i < bytes.size() && odd_[static_cast<unsigned char>(bytes[i])]) return true;
  }
  return false;
}

bool CodePage::MayHoldOddCharacters(std::string_view bytes) const {
  if (IsAscii(bytes)) return false;
  return characters_.isUtf8 || HasOddCharacters(bytes);
}

const char* CodePageForLanguageDriver(std::uint8_t languageDriver) {
  for (const auto& d : kDrivers) {
    if (d.id == languageDriver) return d.name;
  }
  return kDefaultCodePage;
}

CodePage::CodePage(const char* iconvName) : name_(iconvName) {
  if (std::strcmp(iconvName, kUtf8CodePage) == 0) {
    characters_.isUtf8 = true;
    for (unsigned b = 0; b < 0x80; ++b) SetUtf8(b, characters_.utf8[b].length, characters_.utf8[b].bytes);
    characters_.DeriveLatin1();
    return;
  }
  const CodePageTable* table = FindCodePageTable(iconvName);
  if (table == nullptr) {
    throw SourceError(std::string("A página de código ") + iconvName + " não é conhecida por este leitor");
  }
  bool defined[256] = {};
  for (unsigned b = 0; b < 0x80; ++b) {
    // ASCII is the same in every code page of the list; reads take the fast path anyway.
    SetUtf8(b, characters_.utf8[b].length, characters_.utf8[b].bytes);
    defined[b] = true;
  }
  for (unsigned b = 0x80; b < 256; ++b) {
    const char16_t c = table->upper[b - 0x80];
    if (c == 0) continue;
    SetUtf8(c, characters_.utf8[b].length, characters_.utf8[b].bytes);
    defined[b] = true;
  }
  // A byte the code page leaves undefined (0x81 in CP1252, say) still stands for something
  // the old program stored, so it keeps a character of its own: the one of the same number,
  // or, when the code page already uses that one, a private-use character (U+F000 + byte),
  // so no two bytes ever read alike.
  for (unsigned b = 0x80; b < 256; ++b) {
    if (defined[b]) continue;
    ByteCharacters::Utf8Char own;
    SetUtf8(b, own.length, own.bytes);
    bool taken = false;
    for (unsigned other = 0x80; other < 256 && !taken; ++other) {
      const ByteCharacters::Utf8Char& used = characters_.utf8[other];
      taken = defined[other] && used.length == own.length && std::memcmp(used.bytes, own.bytes, own.length) == 0;
    }
    if (taken) SetUtf8(0xF000 + b, own.length, own.bytes);
    characters_.utf8[b] = own;
  }
  characters_.DeriveLatin1();
  for (unsigned b = 0x80; b < 256; ++b) {
    const ByteCharacters::Utf8Char& c = characters_.utf8[b];
    odd_[b] =
        !defined[b] || !IsPortugueseCharacter(tarvo::DecodeUtf8At(std::string_view(c.bytes, c.length), 0).codePoint);
  }
}

}  // namespace tarvo
