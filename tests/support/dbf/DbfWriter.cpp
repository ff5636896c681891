/*
 * Turns field descriptors and rows of text into the bytes of a dBase table and puts them on disk.
 * WriteTable takes UTF-8 rows keyed by field name, converts the values to one code page and places
 * them by field position; WriteDbf hands such raw records to BuildDbf, which lays out header,
 * descriptors and records in one vector, and WriteBytes stores it. A test can enter this chain at
 * any of these points. No state is kept between calls, and a value too wide for its field throws
 * instead of being cut.
 */
#include "support/dbf/DbfWriter.h"

#if __has_include(<iconv.h>)
#include <iconv.h>
// Chooses the branch compiled in FromUtf8. Only one of the two is built on a given platform, so a
// change in the behaviour of one has to be made in the other as well.
#define TARVO_WRITER_ICONV 1
#else
#include "CodePageTables.h"
#endif

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace tarvo::test {

namespace {

// Plain ASCII arithmetic instead of toupper: the result does not depend on the locale, and bytes
// from 0x80 up pass unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The sizes are compared first because std::equal takes its length from a alone and would read
// past the end of a shorter b.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

bool IsNumeric(char type) { return Upper(type) == 'N' || Upper(type) == 'F'; }

// The code page a test table's texts are written in, by language driver byte. Only the
// drivers tests use; any other byte must be written through BuildDbf with raw bytes.
const char* CodePageOf(std::uint8_t driver) {
  // The byte 0x00 is written as CP850, just like 0x02. The names are string literals, so
  // WriteTable can keep the bare pointer.
  switch (driver) {
    case 0x00:
    case 0x02:
      return "CP850";
    case 0x01:
      return "CP437";
    case 0x03:
      return "CP1252";
    case 0x08:
    case 0x66:
      return "CP865";
    case 0x24:
      return "CP860";
    case 0x26:
    case 0x65:
      return "CP866";
    case 0x64:
      return "CP852";
    case 0xC8:
      return "CP1250";
    case 0xC9:
      return "CP1251";
    default:
      throw std::invalid_argument("no code page known for language driver " + std::to_string(driver));
  }
}

// Two cases return the text as it is: a target of UTF-8, and a text of ASCII bytes only, which
// needs no table and so does not check the code page name either. Otherwise the length in bytes
// changes: "SÃO" takes 4 bytes in UTF-8 and 3 in CP850.
std::string FromUtf8(const std::string& text, const char* codePage) {
  if (std::string_view(codePage) == "UTF-8") return text;
  // An empty text passes here too, as all_of is true for an empty range. Without the cast, 0xC3
  // would be negative where char is signed and would count as below 0x80.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return text;
  }
#ifdef TARVO_WRITER_ICONV
  iconv_t cd = iconv_open(codePage, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::invalid_argument(std::string("iconv lacks ") + codePage);
  std::string in = text;
  // Far more room than a single-byte page needs, so one call to iconv is enough and there is no
  // loop for a full buffer. iconv advances the two pointers and lowers the two counts as it goes.
  std::string out(text.size() * 4 + 8, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size();
  std::size_t outLeft = out.size();
  std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // Closed before the result is looked at, so that the throw below does not leak the descriptor.
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) {
    throw std::invalid_argument("'" + text + "' cannot be written in " + codePage);
  }
  // outLeft is what iconv did not use. For "ção", 5 bytes, the buffer has 28 bytes, 3 are written,
  // 25 are left, and the string shrinks to 3.
  out.resize(out.size() - outLeft);
  return out;
#else
  // No iconv (Windows): the reader's own tables, read backwards.
  const CodePageTable* table = FindCodePageTable(codePage);
  if (table == nullptr) throw std::invalid_argument(std::string("no table of ") + codePage);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence, and 0x7F >> n keeps its payload bits: 0x1F
    // for two bytes, 0x0F for three, 0x07 for four. For "é", C3 A9, that is 0x03, shifted by 6 and
    // joined with 0x29, which makes U+00E9.
    const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    // The second condition keeps a sequence cut off at the end of the text from reading beyond it.
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // The table holds the characters of the bytes from 0x80 up, so the position found is the byte
    // less 0x80: "é" stands at index 2 in CP850 and is written as 0x82. A code point above 0xFFFF
    // matches no char16_t entry and throws.
    const char16_t* found = std::find(std::begin(table->upper), std::end(table->upper), c);
    if (found == std::end(table->upper)) throw std::invalid_argument("'" + text + "' cannot be written in " + codePage);
    out.push_back(static_cast<char>(0x80 + (found - table->upper)));
  }
  return out;
#endif
}

}  // namespace

// For the four fields of OrigSubSecaoLayout this is 32 + 128 + 1 = 161.
std::size_t DbfHeaderLength(const DbfLayout& fields) { return 32 + 32 * fields.size() + 1; }

// For OrigSubSecaoLayout: 1 + 3 + 40 + 15 + 15 = 74. The widths are not checked here; BuildDbf
// does that field by field.
std::size_t DbfRecordLength(const DbfLayout& fields) {
  std::size_t n = 1;
  for (const auto& f : fields) n += static_cast<std::size_t>(f.length);
  return n;
}

// The low byte goes first: 161 is stored as A1 00. A position beyond the vector throws
// std::out_of_range through at(), so the table must already have its header.
void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value & 0xFF);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The header and descriptors are filled in place, the records appended behind them. Bad input of
// any kind throws std::invalid_argument, and as the vector is local, the caller gets a whole table
// or none.
std::vector<std::uint8_t> BuildDbf(const DbfLayout& fields, const std::vector<DbfRecord>& records,
                                   const DbfOptions& options) {
  const std::size_t headerLength = DbfHeaderLength(fields);
  const std::size_t recordLength = DbfRecordLength(fields);
  // Both lengths are stored in 16 bits, so they are checked before the casts below could cut them.
  // The header limit allows 2046 fields: 32 + 32 * 2046 + 1 = 65505, and one more would pass
  // 65535.
  if (headerLength > 0xFFFF || recordLength > 0xFFFF) throw std::invalid_argument("table too wide for dBase");

  // Filled with zeros, so header and descriptor bytes not set below, including the rest of a short
  // field name, are 0.
  std::vector<std::uint8_t> bytes(headerLength, 0);
  bytes[0] = options.version;
  bytes[1] = 124;  // last update 2024-01-01: fixed, so the same input gives the same file
  bytes[2] = 1;
  bytes[3] = 1;
  PutU32(bytes, kDbfRecordCountAt, static_cast<std::uint32_t>(records.size()));
  PutU16(bytes, kDbfHeaderLengthAt, static_cast<std::uint16_t>(headerLength));
  PutU16(bytes, kDbfRecordLengthAt, static_cast<std::uint16_t>(recordLength));
  bytes[kDbfLanguageDriverAt] = options.languageDriver;

  // Descriptors start right after the 32 fixed bytes. The first field has offset 1 because byte 0
  // of a record is the deletion flag.
  std::size_t pos = 32;
  std::uint32_t offset = 1;
  for (const auto& f : fields) {
    // The name has 11 bytes in the descriptor, up to the type letter at pos + 11. The limit of 10
    // leaves at least one zero to end it.
    if (f.name.empty() || f.name.size() > 10) throw std::invalid_argument("bad field name '" + f.name + "'");
    const bool longText = Upper(f.type) == 'C' && f.length > 255;
    // A long C field must have 0 decimals because its high length byte takes that place. A length
    // of 300 is 0x012C: 0x2C goes to byte 16 and 0x01 to byte 17.
    if (f.length < 1 || f.length > (longText ? 0xFFFF : 255) || f.decimals < 0 || f.decimals > 255 ||
        (longText && f.decimals != 0)) {
      throw std::invalid_argument("bad width for field " + f.name);
    }
    std::copy(f.name.begin(), f.name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos));
    bytes[pos + 11] = static_cast<std::uint8_t>(f.type);
    // Where the field starts in the record. In OrigSubSecaoLayout the offsets are 1, 4, 44 and 59.
    PutU32(bytes, pos + 12, offset);
    bytes[pos + 16] = static_cast<std::uint8_t>(f.length & 0xFF);
    bytes[pos + 17] = static_cast<std::uint8_t>(longText ? f.length >> 8 : f.decimals);
    offset += static_cast<std::uint32_t>(f.length);
    pos += 32;
  }
  // pos now stands behind the last descriptor, at headerLength - 1, which is the byte
  // DbfHeaderLength adds for this mark.
  bytes[pos] = options.descriptorEnd;

  // The final size, with one byte for the end mark, so that appending does not reallocate.
  bytes.reserve(headerLength + records.size() * recordLength + 1);
  for (const auto& rec : records) {
    if (rec.values.size() > fields.size()) throw std::invalid_argument("record has more values than fields");
    bytes.push_back(rec.flag != 0 ? rec.flag : rec.deleted ? '*' : ' ');
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const DbfFieldSpec& f = fields[i];
      const std::string value = i < rec.values.size() ? rec.values[i] : std::string();
      const std::size_t width = static_cast<std::size_t>(f.length);
      // Must come before the subtraction: both sizes are unsigned, and a longer value would wrap
      // pad to a huge count. The size is in bytes after conversion.
      if (value.size() > width) {
        throw std::invalid_argument("value '" + value + "' is wider than field " + f.name);
      }
      const std::size_t pad = width - value.size();
      // Only one of the two pads is inserted, and the field always fills its width. "12.50" in an
      // N field of 15 gets 10 blanks in front. The text is not checked against the type or the
      // decimals.
      if (IsNumeric(f.type)) bytes.insert(bytes.end(), pad, ' ');
      bytes.insert(bytes.end(), value.begin(), value.end());
      if (!IsNumeric(f.type)) bytes.insert(bytes.end(), pad, ' ');
    }
  }
  if (options.endOfFileMark) bytes.push_back(0x1A);
  return bytes;
}

// An existing file is replaced. Binary mode keeps Windows from turning a 0x0A byte into two, which
// would shift all that follows.
void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test comes after it; a failed open or write has also left
  // the stream in error and is caught by the same test.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteDbf(const std::filesystem::path& file, const DbfLayout& fields, const std::vector<DbfRecord>& records,
              const DbfOptions& options) {
  // BuildDbf runs before the file is opened, so a table it rejects leaves an existing file as it
  // was.
  WriteBytes(file, BuildDbf(fields, records, options));
}

// A replaced field keeps its position, so only the offsets of the fields after it can move. Only
// the first match is replaced.
DbfLayout WithField(DbfLayout layout, const DbfFieldSpec& field) {
  for (auto& f : layout) {
    if (SameName(f.name, field.name)) {
      f = field;
      return layout;
    }
  }
  layout.push_back(field);
  return layout;
}

DbfLayout WithoutField(DbfLayout layout, std::string_view name) {
  // Removes every match; a name that is not there leaves the layout unchanged.
  std::erase_if(layout, [&](const DbfFieldSpec& f) { return SameName(f.name, name); });
  return layout;
}

void WriteTable(const std::filesystem::path& folder, const std::string& fileName, const DbfLayout& layout,
                const std::vector<DbfRow>& rows, const DbfOptions& options) {
  // With textCodePage set, the driver byte is not looked up, so any byte can be combined with any
  // text encoding. Otherwise an unknown driver throws here, even for a table without rows. The
  // pointer may refer to the string in options and is valid only for this call.
  const char* codePage =
      options.textCodePage.empty() ? CodePageOf(options.languageDriver) : options.textCodePage.c_str();
  std::vector<DbfRecord> records;
  records.reserve(rows.size());
  for (const DbfRow& row : rows) {
    DbfRecord rec;
    // One empty value per field up front, so that values can be placed by position and unnamed
    // fields come out blank.
    rec.values.resize(layout.size());
    // The map is walked in name order, not field order. Two keys that differ only in case meet in
    // the same field, and the later one, the lower case spelling, wins.
    for (const auto& [name, value] : row) {
      auto it =
          std::find_if(layout.begin(), layout.end(), [&](const DbfFieldSpec& f) { return SameName(f.name, name); });
      if (it == layout.end()) throw std::invalid_argument("no field " + name + " in " + fileName);
      rec.values[static_cast<std::size_t>(it - layout.begin())] = FromUtf8(value, codePage);
    }
    records.push_back(std::move(rec));
  }
  WriteDbf(folder / fileName, layout, records, options);
}

// The same options apply to all the tables. They are written one after another, so a throw leaves
// those before it on disk.
void WriteTableSet(const std::filesystem::path& folder, const TableSetRows& rows, const DbfOptions& options) {
  std::filesystem::create_directories(folder);
  WriteTable(folder, "CLIEN01I.DBF", OrigClientesLayout(), rows.clientes, options);
  WriteTable(folder, "MATER03I.DBF", OrigProdutosLayout(), rows.produtos, options);
  WriteTable(folder, "GRUPO21I.DBF", OrigSubSecaoLayout(), rows.subSecao, options);
  WriteTable(folder, "FORNE02I.DBF", OrigFornecedoresLayout(), rows.fornecedores, options);
  WriteTable(folder, "CONVE23I.DBF", OrigConveniosLayout(), rows.convenios, options);
}

// The declared fields of the five tables, one per line in the declared order.
DbfLayout OrigClientesLayout() {
  // Each entry is name, type, length, decimals. The order fixes the offsets in the record, so an
  // inserted or resized field moves all those after it; tests that need a variation can use
  // WithField or WithoutField on the copy returned.
  return {
      {"CODCLIE1", 'C', 4, 0},  {"NOMCLIE1", 'C', 50, 0}, {"FANCLIE1", 'C', 40, 0}, {"CGCCLIE1", 'C', 14, 0},
      {"IESCLIE1", 'C', 15, 0}, {"DOCCLIE1", 'C', 20, 0}, {"ENDCLIE1", 'C', 50, 0}, {"BAICLIE1", 'C', 25, 0},
      {"CIDCLIE1", 'C', 25, 0}, {"CEPCLIE1", 'C', 8, 0},  {"ESTCLIE1", 'C', 2, 0},  {"TELCLIE1", 'C', 11, 0},
      {"FAXCLIE1", 'C', 11, 0}, {"CELCLIE1", 'C', 11, 0}, {"ATTCLIE1", 'C', 20, 0}, {"PESCLIE1", 'C', 1, 0},
      {"CIVCLIE1", 'C', 1, 0},  {"OBSCLIE1", 'C', 44, 0}, {"MAECLIE1", 'C', 35, 0}, {"COJCLIE1", 'C', 35, 0},
      {"PAICLIE1", 'C', 35, 0}, {"LIMCLIE1", 'N', 15, 2}, {"DTNCLIE1", 'C', 8, 0},  {"DCDCLIE1", 'C', 8, 0},
      {"INACLIE1", 'C', 8, 0},  {"ATICLIE1", 'C', 1, 0},  {"CO1CLIE1", 'C', 35, 0}, {"CO2CLIE1", 'C', 35, 0},
      {"BO1CLIE1", 'C', 30, 0}, {"BO2CLIE1", 'C', 30, 0}, {"ELECLIE1", 'C', 60, 0}, {"VENCLIE1", 'C', 2, 0},
      {"TRACLIE1", 'C', 30, 0}, {"PROCLIE1", 'C', 30, 0}, {"DT1CLIE1", 'C', 8, 0},  {"DT2CLIE1", 'C', 8, 0},
      {"DT3CLIE1", 'C', 8, 0},  {"DT4CLIE1", 'C', 8, 0},  {"OB1CLIE1", 'C', 30, 0}, {"OB2CLIE1", 'C', 30, 0},
      {"OB3CLIE1", 'C', 30, 0}, {"OB4CLIE1", 'C', 30, 0}, {"SPCCLIE1", 'L', 1, 0},  {"SERCLIE1", 'L', 1, 0},
      {"PTTCLIE1", 'L', 1, 0},  {"CCFCLIE1", 'L', 1, 0},  {"MALCLIE1", 'C', 1, 0},  {"FOTCLIE1", 'C', 80, 0},
      {"CLACLIE1", 'C', 1, 0},  {"EN2CLIE1", 'C', 50, 0}, {"BA2CLIE1", 'C', 25, 0}, {"CI2CLIE1", 'C', 25, 0},
      {"CE2CLIE1", 'C', 8, 0},  {"ES2CLIE1", 'C', 2, 0},  {"NFICLIE1", 'N', 4, 0},  {"RENCLIE1", 'N', 15, 2},
      {"ROTCLIE1", 'C', 2, 0},  {"MENSAL01", 'N', 15, 2}, {"COVCLIE1", 'C', 2, 0},
  };
}

// APLMAT03_1 is a field of its own beside APLMAT03, and with 10 characters it has the longest name
// BuildDbf accepts.
DbfLayout OrigProdutosLayout() {
  return {
      {"CODMAT03", 'C', 13, 0}, {"ATIMAT03", 'C', 1, 0},  {"DESMAT03", 'C', 50, 0}, {"UNIENT03", 'C', 3, 0},
      {"UNISAI03", 'C', 3, 0},  {"GRUMAT03", 'C', 3, 0},  {"MARMAT03", 'C', 30, 0}, {"FORMAT03", 'C', 4, 0},
      {"CUSMAT03", 'N', 15, 2}, {"CUSANT03", 'N', 15, 2}, {"MEDMAT03", 'N', 15, 2}, {"VENMAT03", 'N', 15, 2},
      {"VENPRO03", 'N', 15, 2}, {"VENPRA03", 'N', 15, 2}, {"OBSMAT03", 'C', 44, 0}, {"CLAMAT03", 'C', 1, 0},
      {"LOCMAT03", 'C', 20, 0}, {"COMISS03", 'N', 15, 2}, {"SEGMAT03", 'N', 15, 2}, {"PEDMAT03", 'N', 15, 2},
      {"ATUCOM03", 'C', 8, 0},  {"ATUVEN03", 'C', 8, 0},  {"ATUDTA03", 'C', 8, 0},  {"TRIMAT03", 'C', 1, 0},
      {"TRIVEN03", 'N', 15, 2}, {"MARGEM03", 'N', 15, 2}, {"MARGE103", 'N', 15, 2}, {"QTDUNI03", 'N', 4, 0},
      {"FATUNI03", 'N', 15, 2}, {"PERDES03", 'N', 15, 2}, {"PERIPI03", 'N', 15, 2}, {"PERCRE03", 'N', 15, 2},
      {"PERDNF03", 'N', 15, 2}, {"APLMAT03", 'C', 40, 0}, {"PADMAT03", 'C', 1, 0},  {"CODFAB03", 'C', 15, 0},
      {"SITMAT03", 'C', 3, 0},  {"QTDMAT03", 'N', 15, 2}, {"FOTMAT03", 'C', 80, 0}, {"TEMPIS03", 'C', 1, 0},
      {"TEMCOF03", 'C', 1, 0},  {"GRAMAT03", 'C', 30, 0}, {"PERRED03", 'N', 15, 2}, {"CODDCB03", 'C', 12, 0},
      {"CODNBM03", 'C', 15, 0}, {"RMSMAT03", 'C', 13, 0}, {"DATRMS03", 'C', 8, 0},  {"APLMAT03_1", 'C', 80, 0},
      {"PROMAT03", 'C', 9, 0},  {"PORMAT03", 'C', 2, 0},  {"TIPLIS03", 'C', 1, 0},  {"TIPPRE03", 'C', 1, 0},
      {"DTAVIG03", 'C', 8, 0},  {"CODFAR03", 'C', 6, 0},  {"NOMSAL03", 'C', 80, 0}, {"APRMAT03", 'C', 40, 0},
      {"ESTMAX03", 'N', 15, 2}, {"CLAFIS03", 'C', 10, 0}, {"TARMAT03", 'C', 10, 0}, {"QTDCAI03", 'N', 15, 2},
      {"CUST1203", 'N', 15, 2}, {"VEND1203", 'N', 15, 2}, {"CUST1903", 'N', 15, 2}, {"VEND1903", 'N', 15, 2},
      {"CUST1703", 'N', 15, 2}, {"VEND1703", 'N', 15, 2}, {"BONMAT03", 'N', 15, 2}, {"BONCAD03", 'N', 15, 2},
      {"NUMLOT03", 'C', 15, 0},
  };
}

// The smallest of the layouts, handy for checking offsets by hand.
DbfLayout OrigSubSecaoLayout() {
  return {
      {"CODGRU21", 'C', 3, 0},
      {"DESGRU21", 'C', 40, 0},
      {"DESMAX21", 'N', 15, 2},
      {"PERCOM21", 'N', 15, 2},
  };
}

// Character fields throughout, so all values are padded on the right, codes and phone numbers
// included.
DbfLayout OrigFornecedoresLayout() {
  return {
      {"CODFORN2", 'C', 4, 0},  {"NOMFORN2", 'C', 50, 0}, {"FANFORN2", 'C', 40, 0}, {"CGCFORN2", 'C', 14, 0},
      {"IESFORN2", 'C', 15, 0}, {"ENDFORN2", 'C', 50, 0}, {"BAIFORN2", 'C', 25, 0}, {"CIDFORN2", 'C', 25, 0},
      {"CEPFORN2", 'C', 8, 0},  {"ESTFORN2", 'C', 2, 0},  {"TELFORN2", 'C', 11, 0}, {"TE1FORN2", 'C', 11, 0},
      {"FAXFORN2", 'C', 11, 0}, {"CXPFORN2", 'C', 5, 0},  {"RMLFORN2", 'C', 4, 0},  {"ATTFORN2", 'C', 20, 0},
      {"PESFORN2", 'C', 1, 0},  {"SITFORN2", 'C', 1, 0},  {"OBSFORN2", 'C', 44, 0}, {"ELEFORN2", 'C', 60, 0},
      {"HOMFORN2", 'C', 60, 0}, {"DCDFORN2", 'C', 8, 0},  {"RNOFORN2", 'C', 35, 0}, {"RENFORN2", 'C', 40, 0},
      {"RCIFORN2", 'C', 25, 0}, {"RBAFORN2", 'C', 25, 0}, {"RCPFORN2", 'C', 8, 0},  {"RTEFORN2", 'C', 11, 0},
      {"RFAFORN2", 'C', 11, 0}, {"RCEFORN2", 'C', 11, 0}, {"RESFORN2", 'C', 2, 0},  {"TRAFORN2", 'C', 2, 0},
      {"CONFORN2", 'C', 30, 0}, {"PRAFORN2", 'C', 15, 0}, {"TIPFORN2", 'C', 1, 0},
  };
}

// DESCON23 is the only numeric field here, and so the only one padded on the left.
DbfLayout OrigConveniosLayout() {
  return {
      {"CODCON23", 'C', 2, 0},  {"NOMCON23", 'C', 35, 0}, {"CGCCON23", 'C', 14, 0}, {"IESCON23", 'C', 15, 0},
      {"ENDCON23", 'C', 50, 0}, {"BAICON23", 'C', 25, 0}, {"CIDCON23", 'C', 25, 0}, {"CEPCON23", 'C', 8, 0},
      {"ESTCON23", 'C', 2, 0},  {"TELCON23", 'C', 11, 0}, {"DESCON23", 'N', 15, 2}, {"FAXCON23", 'C', 11, 0},
      {"ATTCON23", 'C', 30, 0},
  };
}
}  // namespace tarvo::test
