#pragma once
// Our own reader of dBase III/IV tables (.DBF).
//
// The whole file is mapped read-only and checked once when it opens: header, field
// descriptors, record length and that every counted record is really there. After that,
// walking and reading never leave the mapped bytes and never allocate, except the texts
// that ToUtf8 returns. Memory use does not grow with the size of the file: the check at open
// and a walk front to back give the pages they have passed back to the system as they go
// (see kDropChunk), so only about a megabyte of the file is resident at any time, and none of
// it once a walk has reached the end.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/CodePage.h"
#include "dbf/MappedFile.h"
#include "dbf/TTable.h"

struct DbfField {
  std::string name;       // as stored, upper or lower case
  char type = 0;          // the dBase type letter: C, N, F, L, D, M, ...
  int length = 0;         // width in bytes
  int decimals = 0;
  std::uint32_t offset = 0;  // from the start of the record (the deletion flag is byte 0)
  TFieldType fieldType = TFieldType::ftUnknown;
};

// The field type that a dBase type letter, width and decimals stand for.
TFieldType DbfFieldType(char type, int length, int decimals);

// True for fields whose bytes are text (character, numeric, logical, date, memo block
// numbers); false for the binary types of the later dBase and FoxPro versions.
bool IsTextStored(char type);

// A field's bytes without the blanks that pad it to its width (trailing only).
std::string_view WithoutPadding(std::string_view raw);

class DbfFile {
 public:
  // Opens and checks the file. Any failure, a damaged header included, is a SourceError
  // that names the file.
  explicit DbfFile(const std::filesystem::path& path);

  const std::filesystem::path& Path() const { return path_; }
  const std::vector<DbfField>& Fields() const { return fields_; }
  // Index of the field of that name, without regard to letter case; -1 when there is none.
  int FindField(std::string_view name) const;

  std::uint8_t Version() const { return version_; }
  std::uint8_t LanguageDriver() const { return languageDriver_; }
  const CodePage& Texts() const { return codePage_; }

  // Records the header counts, deleted ones included.
  std::int64_t StoredRecords() const { return storedRecords_; }
  // Records that are not marked deleted: the ones a walk visits.
  std::int64_t LiveRecords() const { return liveRecords_; }

  // The first record at or after `index` that is not marked deleted; StoredRecords() when
  // there is none.
  std::int64_t NextLive(std::int64_t index) const;

  // The bytes of record `index`, which must be in range, from its deletion flag on.
  const char* Record(std::int64_t index) const {
    return reinterpret_cast<const char*>(map_.Data()) + headerLength_ + static_cast<std::size_t>(index) * recordLength_;
  }
  // Raw bytes of field `field` of record `index`, padding included. Both must be in range.
  std::string_view Raw(std::int64_t index, int field) const {
    const DbfField& f = fields_[static_cast<std::size_t>(field)];
    return {Record(index) + f.offset, static_cast<std::size_t>(f.length)};
  }

  // The field's content without the blanks that pad it to its width (trailing only).
  std::string_view Trimmed(std::int64_t index, int field) const;
  // True when the field holds no value: only blanks (numbers and dates also when only NUL
  // bytes, logicals also when '?').
  bool IsBlank(std::int64_t index, int field) const;

 private:
  std::filesystem::path path_;
  MappedFile map_;
  std::uint8_t version_ = 0;
  std::uint8_t languageDriver_ = 0;
  std::size_t headerLength_ = 0;
  std::size_t recordLength_ = 0;
  std::int64_t storedRecords_ = 0;
  std::int64_t liveRecords_ = 0;
  std::vector<DbfField> fields_;
  CodePage codePage_;
  // Where the pages that a walk may still hold begin: NextLive gives everything before the
  // record it reaches back to the system once that is kDropChunk bytes or more.
  mutable std::size_t keptFrom_ = 0;
  // Gives the pages from keptFrom_ up to `at` (both from the first record) back, and keeps
  // from `at` on.
  void GiveBackBefore(std::size_t at) const;
};
