#pragma once
// Our own reader of dBase III/IV tables (.DBF).
//
// The file is checked once when it opens: header, field descriptors, record length and that
// every counted record is really there (or that the end-of-file mark ends the data before). Records are then read from the file a quarter of a
// megabyte at a time (kChunkBytes) into a buffer of the reader's own, and walking and reading
// look at that buffer and never allocate, except the texts that ToUtf8 returns. Memory use
// does not grow with the size of the file. A file cut short while it is read (another program writing
// over it) makes the next read of the missing records a SourceError naming the file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/CodePage.h"
#include "dbf/SourceFile.h"
#include "dbf/TTable.h"

namespace tarvo {

struct DbfField {
  std::string name;  // as stored, upper or lower case
  char type = 0;     // the dBase type letter: C, N, F, L, D, M, ...
  int length = 0;    // width in bytes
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
  // `codePage` (the reader's name, see CodePageNamed) overrides what the language driver byte
  // names; nullptr or empty: the byte decides.
  explicit DbfFile(const std::filesystem::path& path, const char* codePage = nullptr);

  const std::filesystem::path& Path() const { return path_; }
  const std::vector<DbfField>& Fields() const { return fields_; }
  // Index of the field of that name, without regard to letter case; -1 when there is none.
  int FindField(std::string_view name) const;

  const CodePage& Texts() const { return codePage_; }

  // Records the file holds, deleted ones included: those the header counts, or those before
  // the end-of-file mark when it comes first.
  std::int64_t StoredRecords() const { return storedRecords_; }
  // Records the header counts; more than StoredRecords when the end-of-file mark comes first.
  std::int64_t CountedRecords() const { return countedRecords_; }
  // Records marked live (a blank flag): the ones a walk visits.
  std::int64_t LiveRecords() const { return liveRecords_; }
  // Records whose flag is neither a blank (live) nor '*' (deleted): a walk does not visit them.
  // Their number, and the record numbers (1-based) of the first of them.
  std::int64_t DamagedFlagCount() const { return damagedFlagCount_; }
  const std::vector<std::int64_t>& DamagedFlags() const { return damagedFlags_; }

  // The first record at or after `index` that is marked live; StoredRecords() when there is
  // none.
  std::int64_t NextLive(std::int64_t index) const;

  // The bytes of record `index`, which must be in range, from its deletion flag on. A record
  // outside the buffer is read from the file first, with the ones after it; the bytes stay
  // valid until a record outside the buffer is asked for. Throws SourceError naming the file
  // when the file no longer holds the record (it was cut short since it opened) or the system
  // fails the read.
  const char* Record(std::int64_t index) const {
    const std::uint64_t inBuffer = static_cast<std::uint64_t>(index - bufferFirst_);
    if (inBuffer >= bufferCount_) [[unlikely]]
      return Load(index);
    return buffer_.get() + inBuffer * recordLength_;
  }
  // The bytes of a record, its deletion flag included.
  std::size_t RecordLength() const { return recordLength_; }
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
  // Reads record `index` and the ones after it into the buffer, as many as it holds; returns
  // the bytes of record `index`.
  const char* Load(std::int64_t index) const;

  std::filesystem::path path_;
  SourceFile file_;
  std::size_t headerLength_ = 0;
  std::size_t recordLength_ = 0;
  std::int64_t storedRecords_ = 0;
  std::int64_t countedRecords_ = 0;
  std::int64_t liveRecords_ = 0;
  std::int64_t damagedFlagCount_ = 0;
  std::vector<std::int64_t> damagedFlags_;
  std::vector<DbfField> fields_;
  CodePage codePage_;
  // Records bufferFirst_ .. bufferFirst_ + bufferCount_ - 1, as read from the file; room for
  // bufferRecords_ of them.
  mutable std::unique_ptr<char[]> buffer_;
  std::size_t bufferRecords_ = 0;
  mutable std::int64_t bufferFirst_ = 0;
  mutable std::uint64_t bufferCount_ = 0;
};

}  // namespace tarvo
