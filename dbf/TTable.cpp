#include "dbf/TTable.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "convert/Names.h"
#include "convert/Numbers.h"
#include "convert/PathText.h"
#include "convert/Words.h"
#include "dbf/CodePageGuess.h"
#include "dbf/DbfFile.h"
#include "dbf/SourceError.h"

using namespace tarvo;

const char* FieldTypeName(TFieldType t) {
  switch (t) {
    case TFieldType::ftUnknown:
      return "Unknown";
    case TFieldType::ftString:
      return "String";
    case TFieldType::ftSmallint:
      return "SmallInt";
    case TFieldType::ftInteger:
      return "Integer";
    case TFieldType::ftWord:
      return "Word";
    case TFieldType::ftBoolean:
      return "Boolean";
    case TFieldType::ftFloat:
      return "Float";
    case TFieldType::ftCurrency:
      return "Currency";
    case TFieldType::ftBCD:
      return "BCD";
    case TFieldType::ftDate:
      return "Date";
    case TFieldType::ftTime:
      return "Time";
    case TFieldType::ftDateTime:
      return "DateTime";
    case TFieldType::ftBytes:
      return "Bytes";
    case TFieldType::ftVarBytes:
      return "VarBytes";
    case TFieldType::ftAutoInc:
      return "AutoInc";
    case TFieldType::ftBlob:
      return "Blob";
    case TFieldType::ftMemo:
      return "Memo";
    case TFieldType::ftGraphic:
      return "Graphic";
    case TFieldType::ftFmtMemo:
      return "FmtMemo";
    case TFieldType::ftParadoxOle:
      return "ParadoxOle";
    case TFieldType::ftDBaseOle:
      return "DBaseOle";
    case TFieldType::ftTypedBinary:
      return "TypedBinary";
    case TFieldType::ftFixedChar:
      return "FixedChar";
    case TFieldType::ftWideString:
      return "WideString";
    case TFieldType::ftLargeint:
      return "Largeint";
    case TFieldType::ftShortint:
      return "Shortint";
    case TFieldType::ftByte:
      return "Byte";
    case TFieldType::ftTimeStamp:
      return "TimeStamp";
    case TFieldType::ftFMTBcd:
      return "FMTBcd";
  }
  return "Unknown";
}

namespace {

// A declared field binds to a file field of the same class; types outside the four classes
// bind only to themselves.
enum class TypeClass { kText, kInteger, kFloating, kBoolean, kOther };

TypeClass ClassOf(TFieldType t) {
  switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      return TypeClass::kText;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
      return TypeClass::kInteger;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return TypeClass::kFloating;
    case TFieldType::ftBoolean:
      return TypeClass::kBoolean;
    default:
      return TypeClass::kOther;
  }
}

bool Compatible(TFieldType declared, TFieldType actual) {
  TypeClass c = ClassOf(declared);
  return c == TypeClass::kOther ? declared == actual : c == ClassOf(actual);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::string JoinPath(const std::string& folder, const std::string& fileName) {
  if (!folder.empty() && IsSeparator(folder.back())) return folder + fileName;
  return folder + kSeparator + fileName;
}

// The file `fileName` in `folder`: the name as written when it exists, otherwise the one
// entry of the folder whose name differs only in letter case (the old system wrote the
// names in whatever case its copy tool left them). Several such entries: the first in
// byte order, so the choice does not depend on the directory's order.
std::filesystem::path LocateFile(const std::string& folder, const std::string& fileName) {
  namespace fs = std::filesystem;
  if (folder.empty()) throw SourceError("Nenhuma pasta de origem foi indicada");
  std::error_code ec;
  fs::path exact = PathFromText(JoinPath(folder, fileName));
  if (fs::is_regular_file(exact, ec)) return exact;

  fs::path dir = PathFromText(folder);
  if (!fs::is_directory(dir, ec)) throw SourceError("A pasta '" + folder + "' não existe");
  std::string best;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = PathText(it->path().filename());
    if (!SameNameIgnoringCase(entry, fileName)) continue;
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    if (best.empty() || entry < best) best = entry;
  }
  if (ec) throw SourceError("A pasta '" + folder + "' não pode ser lida: " + ec.message());
  if (best.empty()) throw SourceError("O arquivo '" + fileName + "' não está na pasta '" + folder + "'");
  return PathFromText(JoinPath(folder, best));
}

std::string_view BeforeNul(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t nul = words::ZeroBytes(words::Load(text.data() + i));
    if (nul != 0) return text.substr(0, i + static_cast<std::size_t>(words::BytesBefore(nul)));
  }
  for (; i < text.size(); ++i) {
    if (text[i] == '\0') return text.substr(0, i);
  }
  return text;
}

// A stored whole number in its common form, read without the general parser: blanks, an
// optional '-', one to nine digits, and blanks to the end of the field; what StrToInt gives
// for the field's text. False for every other field, which the general reading then takes.
bool ReadPlainWhole(std::string_view raw, std::int32_t& value) {
  std::size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  const bool negative = i < raw.size() && raw[i] == '-';
  if (negative) ++i;
  const std::size_t first = i;
  std::int32_t v = 0;
  for (; i < raw.size() && i - first < 9 && static_cast<unsigned char>(raw[i] - '0') <= 9; ++i)
    v = v * 10 + (raw[i] - '0');
  if (i == first) return false;
  while (i < raw.size() && raw[i] == ' ') ++i;
  if (i != raw.size()) return false;
  value = negative ? -v : v;
  return true;
}

// A stored number in its common form, read without the general parser: blanks, an optional
// '-', at most 15 digits with at most one '.' among them, blanks, and the end of the field or
// a NUL (the text ends there). The digits are an integer M below 2^53 and 10^k (k decimals) is
// exact, so M / 10^k is one rounding of the exact value, to the nearest double: the one that
// std::from_chars gives for the text. False for every other field, which the general reading
// then takes.
bool ReadPlainNumber(std::string_view raw, double& value) {
  if constexpr (!kDoubleArithmetic) return false;
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  while (i + 8 <= raw.size() && words::Load(raw.data() + i) == words::kSpaces) i += 8;
  while (i < raw.size() && raw[i] == ' ') ++i;
  const bool negative = i < raw.size() && raw[i] == '-';
  if (negative) ++i;
  std::uint64_t digits = 0;
  int count = 0, decimals = 0;
  bool point = false;
  for (; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c >= '0' && c <= '9') {
      if (++count > 15) return false;
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (count == 0) return false;
  while (i < raw.size() && raw[i] == ' ') ++i;
  if (i < raw.size() && raw[i] != '\0') return false;
  double m = static_cast<double>(digits);
  if (negative) m = -m;
  value = m / kPowersOfTen[decimals];
  return true;
}

template <typename T>
T LittleEndian(std::string_view raw) {
  static_assert(std::numeric_limits<double>::is_iec559);
  unsigned char bytes[sizeof(T)] = {};
  for (std::size_t i = 0; i < sizeof(T) && i < raw.size(); ++i) {
    bytes[i] = static_cast<unsigned char>(raw[i]);
  }
  std::uint64_t bits = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) bits = (bits << 8) | bytes[i];
  if constexpr (sizeof(T) == 8) {
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  } else {
    std::uint32_t narrow = static_cast<std::uint32_t>(bits);
    T value;
    std::memcpy(&value, &narrow, sizeof value);
    return value;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TField

TField::TField(TTable& table, std::string fieldName, TFieldType dataType, int size)
    : table_(table),
      fieldName_(std::move(fieldName)),
      name_(table.Name() + fieldName_),
      dataType_(dataType),
      size_(size) {
  table.fields_.push_back(this);
}

bool TField::IsNull() const {
  std::int64_t rec = table_.ReadableRecord(*this);
  return table_.file_->IsBlank(rec, fileIndex_);
}

SourceError TField::NotReadableAs(const char* what) const {
  const TFieldType stored = table_.file_->Fields()[static_cast<std::size_t>(fileIndex_)].fieldType;
  return SourceError(table_.name_ + ": o campo '" + fieldName_ + "' do tipo " + FieldTypeName(stored) +
                     " não pode ser lido como " + what);
}

std::string_view TField::Stored(std::int64_t rec) const {
  return {table_.file_->Record(rec) + offset_, static_cast<std::size_t>(length_)};
}

CodedText TField::Text() const {
  std::int64_t rec = table_.ReadableRecord(*this);
  const DbfFile& file = *table_.file_;
  const std::string_view stored = Stored(rec);
  if (type_ == 'C') {
    // The padding goes first, then the NUL: "AB \0" reads "AB ", as the stored text was. The
    // padding is blanks alone, so a NUL is always in what it leaves, and the text is what
    // comes before the first NUL, or, without one, the field without its padding.
    if (const void* nul = std::memchr(stored.data(), '\0', stored.size()))
      return file.Texts().Text(
          stored.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - stored.data())));
    const std::string_view text = WithoutPadding(stored);
    if (text.empty()) return {};  // nothing but blanks is no value
    return file.Texts().Text(text);
  }
  if (!IsTextStored(type_)) throw NotReadableAs("texto");
  const std::string_view text = WithoutPadding(stored);
  // Nothing but blanks is no value, nor, in these types, NULs or '?'.
  if (text.empty() || file.IsBlank(rec, fileIndex_)) return {};
  return file.Texts().Text(BeforeNul(text));
}

std::string TField::AsString() const { return Text().Utf8(); }

bool TField::HasOddCharacters() const {
  if (type_ != 'C') {
    const CodedText text = Text();
    return !IsAscii(text.Bytes()) && (table_.betterCodePage_ || table_.file_->Texts().HasOddCharacters(text.Bytes()));
  }
  // Text reads the same bytes without the blanks of the padding, which are never odd: the
  // text is all that comes before the first NUL.
  const std::string_view stored = Stored(table_.ReadableRecord(*this));
  const void* nul = std::memchr(stored.data(), '\0', stored.size());
  const std::string_view text =
      nul ? stored.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - stored.data())) : stored;
  return !IsAscii(text) && (table_.betterCodePage_ || table_.file_->Texts().HasOddCharacters(text));
}

std::int32_t TField::AsInteger() const {
  std::int64_t rec = table_.ReadableRecord(*this);
  const DbfFile& file = *table_.file_;
  if (type_ == 'I' || type_ == '+') return LittleEndian<std::int32_t>(Stored(rec));
  if (!IsTextStored(type_)) return StrToInt(AsString());  // fails with the type's message
  if (std::int32_t plain; ReadPlainWhole(Stored(rec), plain)) return plain;
  std::string_view text = file.IsBlank(rec, fileIndex_) ? std::string_view{} : BeforeNul(WithoutPadding(Stored(rec)));
  if (type_ == 'N' || type_ == 'F') {
    // dBase fills a number too wide for its field with asterisks; that value is lost, and the
    // technician must know which record to fix.
    std::string_view trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    if (!trimmed.empty() && trimmed.find_first_not_of('*') == std::string_view::npos)
      throw SourceError(table_.name_ + ": o campo '" + fieldName_ + "' do registro " + std::to_string(rec + 1) +
                        " de " + table_.tableName_ + " tem '" + std::string(trimmed) + "', que não é um número");
  }
  // Codes are plain ASCII digits; only other texts need converting for the error message.
  if (IsAscii(text)) return StrToInt(text);
  return StrToInt(file.Texts().ToUtf8(text));
}

Currency TField::AsCurrency() const {
  std::int64_t rec = table_.ReadableRecord(*this);
  const DbfFile& file = *table_.file_;
  std::string_view raw = Stored(rec);
  switch (type_) {
    case 'Y':
      return Currency::FromScaled(LittleEndian<std::int64_t>(raw));
    case 'O':
      return CurrencyFromDouble(LittleEndian<double>(raw));
    case 'I':
    case '+':
      return Currency::FromUnits(LittleEndian<std::int32_t>(raw));
    default:
      break;
  }
  if (!IsTextStored(type_)) throw NotReadableAs("número");
  double value = 0;
  if (ReadPlainNumber(raw, value)) return CurrencyFromDouble(value);
  if (file.IsBlank(rec, fileIndex_)) return Currency{};

  // dBase writes numbers right-aligned in blanks, with '.' whatever the machine's locale.
  std::string_view text = BeforeNul(raw);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string_view digits = text;
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() || !std::isfinite(value)) {
    // dBase fills a number too wide for its field with asterisks; that value is lost.
    throw SourceError(table_.name_ + ": o campo '" + fieldName_ + "' do registro " + std::to_string(rec + 1) + " de " +
                      table_.tableName_ + " tem '" + file.Texts().ToUtf8(text) + "', que não é um número");
  }
  return CurrencyFromDouble(value);
}

// ---------------------------------------------------------------------------------------
// TTable

TTable::TTable(std::string name, std::string tableName, std::string databaseName)
    : name_(std::move(name)), tableName_(std::move(tableName)), databaseName_(std::move(databaseName)) {}

TTable::~TTable() = default;

void TTable::SetDatabaseName(std::string folder) {
  if (Active()) throw SourceError(name_ + ": a pasta não pode ser mudada com a tabela aberta");
  databaseName_ = std::move(folder);
}

void TTable::SetCodePage(std::string codePage) {
  if (Active()) throw SourceError(name_ + ": a página de código não pode ser mudada com a tabela aberta");
  codePage_ = std::move(codePage);
}

void TTable::Open() {
  if (Active()) return;
  try {
    auto file = std::make_unique<DbfFile>(LocateFile(databaseName_, tableName_), codePage_.c_str());
    Bind(*file);
    file_ = std::move(file);
    JudgeCodePage();
  } catch (const SourceError& e) {
    Unbind();
    throw SourceError(name_ + ": " + e.what());
  }
  First();
}

void TTable::Bind(const DbfFile& file) {
  for (TField* field : fields_) {
    int index = file.FindField(field->fieldName_);
    if (index < 0) throw SourceError("Field '" + field->fieldName_ + "' not found");
    TFieldType actual = file.Fields()[static_cast<std::size_t>(index)].fieldType;
    if (!Compatible(field->dataType_, actual)) {
      throw SourceError("Type mismatch for field '" + field->fieldName_ +
                        "', expecting: " + FieldTypeName(field->dataType_) + " actual: " + FieldTypeName(actual));
    }
    const DbfField& stored = file.Fields()[static_cast<std::size_t>(index)];
    field->fileIndex_ = index;
    field->offset_ = stored.offset;
    field->length_ = stored.length;
    field->type_ = stored.type;
  }
}

void TTable::Unbind() {
  for (TField* field : fields_) field->fileIndex_ = -1;
}

void TTable::JudgeCodePage() {
  betterCodePage_ = nullptr;
  verdict_ = CodePageVerdict{};
  verdict_.inUse = file_->Texts().Name();
  // A sample settles it: the texts beyond ASCII of the first records, enough of them to tell
  // code pages apart, and few enough that a large table costs no more than a glance.
  constexpr std::int64_t kRecords = 20000;
  constexpr std::size_t kTexts = 3000;
  std::vector<std::vector<std::string>> records;
  std::size_t texts = 0;
  const std::int64_t stored = file_->StoredRecords();
  for (std::int64_t rec = 0; rec < stored && rec < kRecords && texts < kTexts; ++rec) {
    if (static_cast<unsigned char>(*file_->Record(rec)) != ' ') continue;  // deleted, or a damaged flag
    std::vector<std::string> record;
    for (const TField* field : fields_) {
      if (field->dataType_ != TFieldType::ftString || field->type_ != 'C') continue;
      const std::string_view text = BeforeNul(WithoutPadding(field->Stored(rec)));
      if (!IsAscii(text)) record.emplace_back(text);
    }
    texts += record.size();
    if (!record.empty()) records.push_back(std::move(record));
  }
  if (records.empty()) return;
  verdict_ = tarvo::JudgeCodePage(records, file_->Texts());
  betterCodePage_ = verdict_.suggested;
}

std::vector<std::string> TTable::ReadingNotes() const {
  std::vector<std::string> notes;
  if (!file_) return notes;
  if (file_->CountedRecords() > file_->StoredRecords()) {
    const std::string stored = std::to_string(file_->StoredRecords());
    notes.push_back(tableName_ + ": o cabeçalho conta " + std::to_string(file_->CountedRecords()) +
                    " registros, mas os dados terminam depois de " + stored +
                    " (marca de fim de arquivo); foram lidos os " + stored + " registros do arquivo.");
  }
  if (const std::int64_t damaged = file_->DamagedFlagCount(); damaged != 0) {
    std::string note = tableName_ + ": " + std::to_string(damaged) +
                       " registro(s) com a marca de apagado danificada (nem ' ' nem '*') não foram importados: ";
    for (std::size_t i = 0; i < file_->DamagedFlags().size(); ++i)
      note += (i == 0 ? "" : ", ") + std::to_string(file_->DamagedFlags()[i]);
    if (damaged > static_cast<std::int64_t>(file_->DamagedFlags().size())) note += "...";
    notes.push_back(note + ".");
  }
  return notes;
}

const char* TTable::CodePageName() const { return file_ ? file_->Texts().Name() : ""; }

void TTable::Close() {
  betterCodePage_ = nullptr;
  verdict_ = CodePageVerdict{};
  file_.reset();
  Unbind();
  recIndex_ = -1;
  eof_ = true;
}

bool TTable::Active() const { return file_ != nullptr; }

void TTable::RequireOpen() const {
  if (!file_) throw SourceError(name_ + ": a tabela não está aberta");
}

std::int32_t TTable::RecordCount() const {
  RequireOpen();
  std::int64_t n = file_->LiveRecords();
  return n > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                      : static_cast<std::int32_t>(n);
}

std::int64_t TTable::NextLive(std::int64_t index) const {
  try {
    return file_->NextLive(index);
  } catch (const SourceError& e) {
    // The file was cut short or failed a read since it opened; the message names the table
    // as a failed open does.
    throw SourceError(name_ + ": " + e.what());
  }
}

void TTable::First() {
  RequireOpen();
  std::int64_t first = NextLive(0);
  eof_ = first >= file_->StoredRecords();
  recIndex_ = eof_ ? -1 : first;
}

void TTable::Next() {
  RequireOpen();
  if (eof_) return;
  std::int64_t next = NextLive(recIndex_ + 1);
  if (next >= file_->StoredRecords()) {
    eof_ = true;  // stays on the last record
  } else {
    recIndex_ = next;
  }
}

bool TTable::Eof() const { return eof_; }

std::int64_t TTable::RecNo() const { return recIndex_ + 1; }

bool TTable::RecordHasNoOddText() const {
  if (!file_ || eof_ || recIndex_ < 0) return false;
  const std::string_view record(file_->Record(recIndex_), file_->RecordLength());
  if (betterCodePage_) return IsAscii(record);
  return !file_->Texts().MayHoldOddCharacters(record);
}

void TTable::NoReadableRecord(const TField& field) const {
  if (!file_)
    throw SourceError(name_ + ": o campo '" + field.fieldName_ + "' não pode ser lido: a tabela não está aberta");
  throw SourceError(name_ + ": o campo '" + field.fieldName_ + "' não pode ser lido: não há registro atual");
}
