#pragma once
// Writes real dBase III tables for tests: given field descriptors, records and a language
// driver byte. BuildDbf gives the bytes so a test can damage them before writing them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::test {

struct DbfFieldSpec {
  std::string name;  // up to 10 characters
  char type = 'C';   // dBase type letter
  int length = 10;   // width in bytes, 1 to 255; a C field up to 65535, its high byte in the
                     // decimals byte as Clipper writes it
  int decimals = 0;
};
using DbfLayout = std::vector<DbfFieldSpec>;

struct DbfRecord {
  // Raw bytes per field, in field order (no code page conversion). Missing trailing values
  // are blank. Character, logical and date values are padded on the right with blanks,
  // numeric (N, F) values on the left; a value longer than its field throws
  // std::invalid_argument.
  std::vector<std::string> values;
  bool deleted = false;
  char flag = 0;  // the record's first byte when not 0, whatever `deleted` says (a damaged flag)
};

struct DbfOptions {
  std::uint8_t version = 0x03;         // dBase III without memo
  std::uint8_t languageDriver = 0x02;  // DOS 850
  bool endOfFileMark = true;           // the 0x1A after the last record
  std::uint8_t descriptorEnd = 0x0D;   // the byte after the field descriptors
  // The code page WriteTable writes the texts in ("UTF-8" for the tables of newer programs);
  // empty: the one the language driver names.
  std::string textCodePage;
};

// Offsets of the header fields a test may want to damage.
inline constexpr std::size_t kDbfRecordCountAt = 4;    // uint32
inline constexpr std::size_t kDbfHeaderLengthAt = 8;   // uint16
inline constexpr std::size_t kDbfRecordLengthAt = 10;  // uint16
inline constexpr std::size_t kDbfLanguageDriverAt = 29;

// 32 + 32 per field + 1: where the first record starts.
std::size_t DbfHeaderLength(const DbfLayout& fields);
// 1 (deletion flag) + the widths of the fields.
std::size_t DbfRecordLength(const DbfLayout& fields);

std::vector<std::uint8_t> BuildDbf(const DbfLayout& fields, const std::vector<DbfRecord>& records,
                                   const DbfOptions& options = {});
void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
void WriteDbf(const std::filesystem::path& file, const DbfLayout& fields, const std::vector<DbfRecord>& records,
              const DbfOptions& options = {});

// Little-endian stores into a built table, for damaging it.
void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value);
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);

// ---------------------------------------------------------------------------------------
// The five tables of the old system, with every field the import declares, in dBase types
// that bind: C with the declared width for String, N(15,2) for Float, N(4,0) for SmallInt,
// L for Boolean.

DbfLayout OrigClientesLayout();      // CLIEN01I.DBF
DbfLayout OrigProdutosLayout();      // MATER03I.DBF
DbfLayout OrigSubSecaoLayout();      // GRUPO21I.DBF
DbfLayout OrigFornecedoresLayout();  // FORNE02I.DBF
DbfLayout OrigConveniosLayout();     // CONVE23I.DBF

// A copy of `layout` with the field of the same name (any letter case) replaced by `field`,
// or `field` appended when there is none.
DbfLayout WithField(DbfLayout layout, const DbfFieldSpec& field);
// A copy of `layout` without the field `name` (any letter case).
DbfLayout WithoutField(DbfLayout layout, std::string_view name);

// A record by field name; the value is UTF-8 text, converted to the code page of the
// options' language driver when written. Fields a row does not name are blank.
using DbfRow = std::map<std::string, std::string>;

// Writes folder/fileName with one record per row. A row naming a field the layout lacks,
// or a text the code page cannot hold, throws std::invalid_argument.
void WriteTable(const std::filesystem::path& folder, const std::string& fileName, const DbfLayout& layout,
                const std::vector<DbfRow>& rows, const DbfOptions& options = {});

struct TableSetRows {
  std::vector<DbfRow> clientes;      // CLIEN01I.DBF
  std::vector<DbfRow> produtos;      // MATER03I.DBF
  std::vector<DbfRow> subSecao;      // GRUPO21I.DBF
  std::vector<DbfRow> fornecedores;  // FORNE02I.DBF
  std::vector<DbfRow> convenios;     // CONVE23I.DBF
};

// Writes the five tables into `folder` (created when missing); a table without rows is
// written empty.
void WriteTableSet(const std::filesystem::path& folder, const TableSetRows& rows, const DbfOptions& options = {});

}  // namespace tarvo::test
