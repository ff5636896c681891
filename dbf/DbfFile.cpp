#include "dbf/DbfFile.h"

#include <algorithm>
#include <cstring>

#include "convert/Names.h"
#include "convert/PathText.h"
#include "convert/Words.h"
#include "dbf/SourceError.h"

namespace tarvo {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr unsigned char kHeaderTerminator = 0x0D;
// Some dBase libraries of Pascal programs end the field descriptors with a line feed instead.
constexpr unsigned char kOtherHeaderTerminator = 0x0A;
constexpr unsigned char kEndOfFile = 0x1A;
constexpr unsigned char kDeleted = '*';
constexpr unsigned char kLive = ' ';
// How many record numbers of damaged flags a table keeps for the details; it counts them all.
constexpr std::size_t kListedDamagedFlags = 20;
// How much of the file one read brings into the buffer: few enough reads that their cost is
// lost in the records', and few enough bytes that the buffer stays in the processor's second
// level cache while its records are read (a megabyte measured no faster).
constexpr std::size_t kChunkBytes = std::size_t{1} << 18;

// Asks the processor to bring the line holding `p` into its caches, without waiting for it.
constexpr std::size_t kCacheLine = 64;
inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// First bytes of the tables of dBase II+ (FoxBase), III, IV, V and FoxPro, with and without
// memo files. Anything else is not a table this reader knows.
bool KnownVersion(std::uint8_t v) {
  switch (v) {
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0x83:
    case 0x8B:
    case 0x8E:
    case 0xCB:
    case 0xF5:
    case 0xFB:
      return true;
    default:
      return false;
  }
}

std::string Hex(unsigned v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "0x";
  s += digits[(v >> 4) & 0xF];
  s += digits[v & 0xF];
  return s;
}

// The language driver byte, or 0 (the default code page) when the file has no full header;
// the header checks then report what is wrong.
std::uint8_t LanguageDriverOf(const SourceFile& file) {
  unsigned char driver = 0;
  return file.Size() >= kHeaderSize && file.ReadAt(29, &driver, 1) == 1 ? driver : 0;
}

}  // namespace

TFieldType DbfFieldType(char type, int length, int decimals) {
  switch (Upper(type)) {
    case 'C':
      return TFieldType::ftString;
    case 'L':
      return TFieldType::ftBoolean;
    case 'N':
      if (decimals > 0 || length >= 10) return TFieldType::ftFloat;
      return length <= 4 ? TFieldType::ftSmallint : TFieldType::ftInteger;
    case 'F':
      return TFieldType::ftFloat;
    case 'D':
      return TFieldType::ftDate;
    case 'M':
      return TFieldType::ftMemo;
    case 'B':
      return TFieldType::ftBlob;
    case 'G':
      return TFieldType::ftGraphic;
    case 'P':
      return TFieldType::ftGraphic;
    case '+':
      return TFieldType::ftAutoInc;
    case 'I':
      return TFieldType::ftInteger;
    case 'O':
      return TFieldType::ftFloat;
    case 'Y':
      return TFieldType::ftCurrency;
    case 'T':
      return TFieldType::ftDateTime;
    case '@':
      return TFieldType::ftTimeStamp;
    case 'Q':
      return TFieldType::ftVarBytes;
    case 'V':
      return TFieldType::ftVarBytes;
    case 'W':
      return TFieldType::ftBlob;
    case '0':
      return TFieldType::ftBytes;  // FoxPro's hidden null flags
    default:
      return TFieldType::ftUnknown;
  }
}

bool IsTextStored(char type) {
  switch (Upper(type)) {
    case 'C':
    case 'N':
    case 'F':
    case 'L':
    case 'D':
    case 'M':
      return true;
    default:
      return false;
  }
}

DbfFile::DbfFile(const std::filesystem::path& path, const char* codePage)
    : path_(path),
      file_(path),
      codePage_(codePage && *codePage ? codePage : CodePageForLanguageDriver(LanguageDriverOf(file_))) {
  auto damaged = [&](const std::string& why) -> SourceError {
    return SourceError("'" + PathText(path_) + "' não é uma tabela dBase legível: " + why);
  };
  const std::uint64_t size = file_.Size();

  if (size < kHeaderSize) {
    throw damaged("o arquivo é curto demais para ter um cabeçalho (" + std::to_string(size) + " bytes)");
  }
  unsigned char head[kHeaderSize];
  if (file_.ReadAt(0, head, kHeaderSize) != kHeaderSize) throw damaged("o arquivo foi cortado enquanto era lido");
  if (!KnownVersion(head[0])) throw damaged("byte de versão desconhecido " + Hex(head[0]));
  const std::uint32_t headerCount = U32(head + 4);
  headerLength_ = U16(head + 8);
  recordLength_ = U16(head + 10);

  if (headerLength_ < kHeaderSize + 1) {
    throw damaged("o cabeçalho de " + std::to_string(headerLength_) + " bytes é pequeno demais para um campo");
  }
  if (headerLength_ > size) {
    throw damaged("o arquivo (" + std::to_string(size) + " bytes) é menor que o seu cabeçalho (" +
                  std::to_string(headerLength_) + " bytes)");
  }
  std::vector<unsigned char> header(headerLength_);
  if (file_.ReadAt(0, header.data(), headerLength_) != headerLength_)
    throw damaged("o arquivo foi cortado enquanto era lido");
  const unsigned char* data = header.data();

  // Field descriptors follow the header up to the 0x0D terminator (or 0x0A), which must lie
  // inside the header length.
  std::size_t pos = kHeaderSize;
  std::uint32_t offset = 1;  // byte 0 of a record is the deletion flag
  for (;;) {
    if (pos >= headerLength_) throw damaged("a lista de campos não termina dentro do cabeçalho");
    if (data[pos] == kHeaderTerminator || data[pos] == kOtherHeaderTerminator) break;
    if (pos + kDescriptorSize > headerLength_) {
      if (fields_.empty())
        throw damaged("o cabeçalho de " + std::to_string(headerLength_) + " bytes é pequeno demais para um campo");
      throw damaged("a descrição do campo " + std::to_string(fields_.size() + 1) + " passa do fim do cabeçalho");
    }
    const unsigned char* d = data + pos;
    DbfField f;
    std::size_t nameLength = 0;
    while (nameLength < 11 && d[nameLength] != 0) ++nameLength;
    f.name.assign(reinterpret_cast<const char*>(d), nameLength);
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    f.type = Upper(static_cast<char>(d[11]));
    f.length = d[16];
    f.decimals = d[17];
    // Clipper and Harbour keep the high byte of a text field's width in its decimals byte:
    // their text fields run up to 64 KB, and a text has no decimals.
    if (f.type == 'C') {
      f.length = d[16] | (d[17] << 8);
      f.decimals = 0;
    }
    f.offset = offset;
    f.fieldType = DbfFieldType(f.type, f.length, f.decimals);
    if (f.name.empty()) throw damaged("o campo " + std::to_string(fields_.size() + 1) + " não tem nome");
    if (f.length == 0) throw damaged("o campo " + f.name + " tem largura 0");
    offset += static_cast<std::uint32_t>(f.length);
    fields_.push_back(std::move(f));
    pos += kDescriptorSize;
  }
  if (fields_.empty()) throw damaged("a tabela não tem campos");
  if (offset != recordLength_) {
    throw damaged("o registro de " + std::to_string(recordLength_) + " bytes não confere com os seus campos (1 + " +
                  std::to_string(offset - 1) + " bytes)");
  }
  bufferRecords_ = std::max<std::size_t>(1, kChunkBytes / recordLength_);
  buffer_ = std::make_unique_for_overwrite<char[]>(bufferRecords_ * recordLength_);

  // Every record the header counts must be in the file, or the data must end before them with
  // the end-of-file mark: the program that wrote the table put the mark after its last record
  // and left the count as it was. Without the mark the file was cut short (a copy that
  // stopped), and reading on would silently lose records. Bytes after the counted records
  // are not looked at.
  const std::uint64_t dataBytes = size - headerLength_;
  const std::int64_t whole = static_cast<std::int64_t>(dataBytes / recordLength_);  // complete records in the file
  countedRecords_ = headerCount;
  storedRecords_ = std::min<std::int64_t>(headerCount, whole);
  if (headerCount > whole) {
    std::int64_t end = -1;  // the record the mark stands in place of
    for (std::int64_t i = 0; i < storedRecords_ && end < 0; ++i)
      if (static_cast<unsigned char>(*Record(i)) == kEndOfFile) end = i;
    if (end < 0) {
      // The first missing record may have begun: the mark can stand in its place.
      unsigned char flag = 0;
      const std::uint64_t at = headerLength_ + static_cast<std::uint64_t>(whole) * recordLength_;
      if (at < size && file_.ReadAt(at, &flag, 1) == 1 && flag == kEndOfFile) end = whole;
    }
    if (end < 0) {
      throw damaged("o cabeçalho conta " + std::to_string(headerCount) + " registros, mas o arquivo tem " +
                    std::to_string(whole));
    }
    storedRecords_ = end;
  }
  for (std::int64_t i = 0; i < storedRecords_; ++i) {
    const unsigned char flag = static_cast<unsigned char>(*Record(i));
    // Deleted records are counted here so that RecordCount is the number a walk visits.
    if (flag == kLive) {
      ++liveRecords_;
    } else if (flag != kDeleted) {
      // Neither live nor deleted: whatever the record holds may be as damaged as its flag.
      if (damagedFlags_.size() < kListedDamagedFlags) damagedFlags_.push_back(i + 1);
      ++damagedFlagCount_;
    }
  }
}

const char* DbfFile::Load(std::int64_t index) const {
  const std::uint64_t count =
      std::min<std::uint64_t>(bufferRecords_, static_cast<std::uint64_t>(storedRecords_ - index));
  const std::size_t bytes = static_cast<std::size_t>(count) * recordLength_;
  bufferCount_ = 0;  // nothing valid while it is being read
  const std::size_t got =
      file_.ReadAt(headerLength_ + static_cast<std::uint64_t>(index) * recordLength_, buffer_.get(), bytes);
  if (got < recordLength_) {
    throw SourceError("'" + PathText(path_) + "' foi cortado enquanto era lido: já não tem o registro " +
                      std::to_string(index + 1) + " de " + std::to_string(storedRecords_));
  }
  bufferFirst_ = index;
  bufferCount_ = got / recordLength_;  // a cut in the middle of the chunk shows when the walk gets there
  return buffer_.get();
}

int DbfFile::FindField(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (SameNameIgnoringCase(fields_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

std::int64_t DbfFile::NextLive(std::int64_t index) const {
  for (; index < storedRecords_; ++index) {
    const char* record = Record(index);
    if (static_cast<unsigned char>(*record) != kLive) continue;  // deleted, or its flag is damaged
    // The fields are read next, in the rule's order rather than the file's: asking for all the
    // record's lines at once has them arrive together instead of one after another.
    for (std::size_t line = kCacheLine; line < recordLength_; line += kCacheLine) Prefetch(record + line);
    Prefetch(record + recordLength_ - 1);
    return index;
  }
  return storedRecords_;
}

std::string_view DbfFile::Trimmed(std::int64_t index, int field) const { return WithoutPadding(Raw(index, field)); }

std::string_view WithoutPadding(std::string_view raw) {
  std::size_t n = raw.size();
  for (; n >= 8; n -= 8) {
    const std::uint64_t other = words::Load(raw.data() + n - 8) ^ words::kSpaces;  // 0 for a blank
    if (other != 0) return raw.substr(0, n - static_cast<std::size_t>(words::BytesAfterLast(other)));
  }
  while (n > 0 && raw[n - 1] == ' ') --n;
  return raw.substr(0, n);
}

bool DbfFile::IsBlank(std::int64_t index, int field) const {
  const DbfField& f = fields_[static_cast<std::size_t>(field)];
  if (!IsTextStored(f.type)) return false;
  std::string_view raw = Raw(index, field);
  const char type = Upper(f.type);
  const bool nulIsBlank = type == 'N' || type == 'F' || type == 'D';
  // Whole words first: eight blanks, or eight bytes each a blank or a NUL (only bit 5 set, if any).
  std::size_t i = 0;
  for (; i + 8 <= raw.size(); i += 8) {
    const std::uint64_t word = words::Load(raw.data() + i);
    if (word == words::kSpaces) continue;
    if (nulIsBlank && (word & ~words::kSpaces) == 0) continue;
    break;
  }
  for (char c : raw.substr(i)) {
    if (c == ' ' || (nulIsBlank && c == '\0') || (type == 'L' && c == '?')) continue;
    return false;
  }
  return true;
}

}  // namespace tarvo
