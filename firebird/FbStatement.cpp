// Statement handles, descriptor areas, parameter names and text conversion.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "IB_Internal.h"
#include "RequestWatch.h"
#include "convert/Latin1.h"

namespace tarvo::firebird {

namespace {
constexpr unsigned short kDialect = 3;

// Rounds up to a multiple of 8: 13 gives 20 & ~7 = 16, while 16 stays 16. AllocateBuffers packs
// values one after another, so this keeps every value aligned for a 64-bit integer or a double.
std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

// A VARCHAR value carries a two-byte length before its text, so sqllen 10 needs 12 bytes. Masking
// with ~1 clears the NULL flag, which sits in the lowest bit of sqltype.
std::size_t BufferSize(const XSQLVAR& v) {
  switch (v.sqltype & ~1) {
    case SQL_VARYING:
      return static_cast<std::size_t>(v.sqllen) + 2;
    default:
      return static_cast<std::size_t>(v.sqllen);
  }
}

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '$'; }

}  // namespace

std::optional<std::string_view> InfoCluster(std::string_view buffer, char item) {
  std::size_t at = 0;
  // isc_info_end closes the list; isc_info_truncated says the rest did not fit the buffer.
  while (at < buffer.size() && buffer[at] != isc_info_end && buffer[at] != isc_info_truncated) {
    // An item byte and its length take three bytes. Since at is below the size here, the unsigned
    // subtraction cannot wrap.
    if (buffer.size() - at < 3) return std::nullopt;
    // The bytes go through unsigned char so that one of 0x80 or more is not sign-extended: 0x2C
    // 0x01 reads as 44 + 256 = 300.
    const std::size_t length = static_cast<unsigned char>(buffer[at + 1]) |
                               static_cast<std::size_t>(static_cast<unsigned char>(buffer[at + 2])) << 8;
    if (buffer.size() - at - 3 < length) return std::nullopt;  // a length that runs past the buffer
    if (buffer[at] == item) return buffer.substr(at + 3, length);
    at += 3 + length;
  }
  return std::nullopt;
}

std::optional<std::int64_t> InfoNumber(std::optional<std::string_view> bytes) {
  if (!bytes || bytes->size() > 8) return std::nullopt;
  // Answered here because with no bytes the sign shift below would be by bits - 1 with bits at 0.
  if (bytes->empty()) return 0;
  // Little-endian, the last byte carrying the sign, as the client's isc_vax_integer reads it.
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes->size(); ++i)
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>((*bytes)[i])) << (8 * i);
  const unsigned bits = static_cast<unsigned>(8 * bytes->size());
  // Extends the sign of a short value: the single byte 0xFE is 254, its top bit is set, and
  // filling bits 8 to 63 makes it -2. Eight bytes need no filling, and a shift by 64 would be
  // undefined.
  if (bits < 64 && (value >> (bits - 1)) != 0) value |= ~std::uint64_t{0} << bits;
  return static_cast<std::int64_t>(value);
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

std::string FieldNotFound(std::string_view name) { return "FieldName: " + std::string(name) + " not found"; }

// Copies the text in one pass, stepping over literals, quoted names and comments whole, so that a
// colon inside them stays. "A = :ID AND B = ':X'" becomes "A = ? AND B = ':X'" with the one name
// ID. A repeated name is listed again at each occurrence, which keeps names[i] matched to the i-th
// marker this function writes.
MappedText MapParameterNames(std::string_view t) {
  MappedText m;
  m.sql.reserve(t.size());
  std::size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    if (c == '\'' || c == '"') {  // a literal or a quoted name, with doubled quotes inside
      std::size_t j = i + 1;
      while (j < t.size()) {
        if (t[j] == c) {
          if (j + 1 < t.size() && t[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // j stands on the closing quote, or at the end when the quote is never closed; min keeps the
      // slice within the text in both cases.
      j = std::min(j + 1, t.size());
      m.sql.append(t.substr(i, j - i));
      i = j;
    } else if (c == '-' && i + 1 < t.size() && t[i + 1] == '-') {
      std::size_t j = t.find('\n', i);
      j = j == std::string_view::npos ? t.size() : j;
      m.sql.append(t.substr(i, j - i));
      i = j;
    } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
      std::size_t j = t.find("*/", i + 2);
      j = j == std::string_view::npos ? t.size() : j + 2;
      m.sql.append(t.substr(i, j - i));
      i = j;
    } else if (c == ':' && i + 1 < t.size() && IsIdentStart(t[i + 1])) {
      std::size_t j = i + 1;
      while (j < t.size() && IsIdentChar(t[j])) ++j;
      m.names.emplace_back(t.substr(i + 1, j - i - 1));
      m.sql += '?';
      i = j;
    } else {
      m.sql += c;
      ++i;
    }
  }
  return m;
}

std::string_view TextOf(const XSQLVAR& v) {
  if ((v.sqltype & ~1) != SQL_VARYING) return {v.sqldata, static_cast<std::size_t>(v.sqllen)};
  std::int16_t length = 0;
  std::memcpy(&length, v.sqldata, sizeof length);
  return {v.sqldata + sizeof length, static_cast<std::size_t>(length)};
}

// The scale separates the integer types: SQL_LONG with scale -2 is Fixed, with scale 0 Integer.
ColumnKind KindOf(short sqltype, short sqlscale) {
  switch (sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING:
      return ColumnKind::Text;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      return sqlscale < 0 ? ColumnKind::Fixed : ColumnKind::Integer;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return ColumnKind::Floating;
    default:
      return ColumnKind::Other;
  }
}

// Get and Count read the area without a null check, so a new descriptor already has room for one
// variable and a count of 0.
SqlDescriptor::SqlDescriptor() { Reserve(1); }

void SqlDescriptor::Reserve(int n) {
  if (n < 1) n = 1;
  std::size_t bytes = XSQLDA_LENGTH(n);
  // Rounds up to whole max_align_t units, which also gives the XSQLDA its alignment: with 16-byte
  // units, 100 bytes take 7.
  std::size_t words = (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  area_ = std::make_unique<std::max_align_t[]>(words);
  std::memset(area_.get(), 0, words * sizeof(std::max_align_t));
  XSQLDA* d = Get();
  d->version = SQLDA_VERSION1;
  d->sqln = static_cast<ISC_SHORT>(n);
  d->sqld = 0;
  // The zeroed variables no longer point into the old buffers, so AllocateBuffers must run again
  // after the next describe.
  data_.reset();
  indicators_.reset();
}

void SqlDescriptor::AllocateBuffers() {
  XSQLDA* d = Get();
  std::size_t total = 0;
  // This sum must use the same step as the loop that hands out the addresses below, or the last
  // values would run past the block.
  for (int i = 0; i < d->sqld; ++i) total += Align8(BufferSize(d->sqlvar[i]));
  std::size_t words = (total + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1;
  data_ = std::make_unique<std::max_align_t[]>(words);
  std::memset(data_.get(), 0, words * sizeof(std::max_align_t));
  indicators_ = std::make_unique<short[]>(static_cast<std::size_t>(d->sqld) + 1);
  char* p = reinterpret_cast<char*>(data_.get());
  // Every indicator starts at -1, so a nullable parameter nobody assigns is sent as NULL.
  for (int i = 0; i < d->sqld; ++i) {
    XSQLVAR& v = d->sqlvar[i];
    v.sqldata = p;
    v.sqlind = &indicators_[static_cast<std::size_t>(i)];
    *v.sqlind = -1;
    p += Align8(BufferSize(v));
  }
}

void SqlDescriptor::SetAllNull() const { std::fill_n(indicators_.get(), Count(), short{-1}); }

void ExecuteImmediate(isc_db_handle* db, isc_tr_handle* tr, const char* sql) {
  ISC_STATUS_ARRAY status{};
  {
    // The inner block ends the wait before CheckStatus can throw.
    const ServerWait wait(*db);
    Client().dsql_execute_immediate(status, db, tr, 0, sql, kDialect, nullptr);
  }
  CheckStatus(status);
}

FbStatement::~FbStatement() { Free(); }

// prepared_ is cleared first and set last, so a throw on the way leaves Prepared() false. A handle
// already allocated is kept and serves the next text.
void FbStatement::Prepare(isc_db_handle* db, isc_tr_handle* tr, const std::string& sql) {
  const FbClient& c = Client();
  ISC_STATUS_ARRAY status{};
  CloseCursor();
  prepared_ = false;
  // Kept because Execute and Fetch are not given the connection, yet their ServerWait needs it.
  db_ = *db;
  const ServerWait wait(db_);
  if (handle_ == 0) {
    c.dsql_allocate_statement(status, db, &handle_);
    CheckStatus(status);
  }
  // A length of 0 tells the client the text ends at its first NUL: the text may then be longer
  // than the 64 KB a length in 16 bits can say (a block of many rows).
  if (sql.find('\0') != std::string::npos) throw TargetError("The statement text holds a NUL");
  c.dsql_prepare(status, tr, &handle_, 0, sql.c_str(), kDialect, nullptr);
  CheckStatus(status);

  // A descriptor first of one variable, then, when the statement has more, of all of them.
  auto describe = [&](SqlDescriptor& d, decltype(c.dsql_describe) how) {
    d.Reserve(1);
    how(status, &handle_, kDialect, d.Get());
    CheckStatus(status);
    if (!d.Fits()) {
      d.Reserve(d.Count());
      how(status, &handle_, kDialect, d.Get());
      CheckStatus(status);
    }
  };
  describe(out_, c.dsql_describe);
  out_.AllocateBuffers();
  describe(in_, c.dsql_describe_bind);
  // Every parameter may carry NULL.
  for (int i = 0; i < in_.Count(); ++i) in_.Var(i).sqltype |= 1;
  in_.AllocateBuffers();

  const char item = isc_info_sql_stmt_type;
  char buffer[16] = {};
  c.dsql_sql_info(status, &handle_, 1, &item, sizeof buffer, buffer);
  CheckStatus(status);
  // Without its type the statement's changes would go uncommitted: better to refuse it.
  const std::optional<std::int64_t> type = InfoNumber(InfoCluster({buffer, sizeof buffer}, isc_info_sql_stmt_type));
  if (!type) throw TargetError("The type of the statement cannot be read");
  type_ = static_cast<int>(*type);
  prepared_ = true;
}

bool FbStatement::ChangesData() const {
  switch (type_) {
    case isc_info_sql_stmt_insert:
    case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete:
    case isc_info_sql_stmt_exec_procedure:
    // The engine applies SET GENERATOR and DDL when the transaction commits.
    case isc_info_sql_stmt_ddl:
    case isc_info_sql_stmt_set_generator:
      return true;
    default:
      return false;
  }
}

// What the caller does next depends on the type. A procedure with output columns has its single
// row in Out() on return and opens no cursor; a select opens one, and its rows come through Fetch.
void FbStatement::Execute(isc_tr_handle* tr, bool withParameters) {
  const FbClient& c = Client();
  ISC_STATUS_ARRAY status{};
  CloseCursor();
  XSQLDA* in = withParameters && in_.Count() > 0 ? in_.Get() : nullptr;
  const ServerWait wait(db_);
  if (type_ == isc_info_sql_stmt_exec_procedure && out_.Count() > 0) {
    c.dsql_execute2(status, tr, &handle_, kDialect, in, out_.Get());
    CheckStatus(status);
  } else {
    c.dsql_execute(status, tr, &handle_, kDialect, in);
    CheckStatus(status);
    // Set only after the status check, so a failed execute leaves no cursor marked open.
    cursorOpen_ = type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
  }
}

// Takes the execute2 path whatever the statement type, so no cursor is opened and Fetch is not
// needed. Out() must have been described and allocated by Prepare.
void FbStatement::ExecuteReturning(isc_tr_handle* tr) {
  const FbClient& c = Client();
  ISC_STATUS_ARRAY status{};
  CloseCursor();
  XSQLDA* in = in_.Count() > 0 ? in_.Get() : nullptr;
  const ServerWait wait(db_);
  c.dsql_execute2(status, tr, &handle_, kDialect, in, out_.Get());
  CheckStatus(status);
}

// Each call overwrites the buffers of Out(), so a view from TextOf holds only until the next one.
bool FbStatement::Fetch() {
  ISC_STATUS_ARRAY status{};
  const ServerWait wait(db_);
  ISC_STATUS r = Client().dsql_fetch(status, &handle_, kDialect, out_.Get());
  // isc_dsql_fetch returns 100 at the end of the rows, which is no error. The cursor stays marked
  // open until CloseCursor.
  if (r == 100) return false;
  CheckStatus(status);
  return true;
}

// Does nothing without an open cursor, so callers need not ask first. DSQL_close ends the cursor
// but leaves the statement prepared for another Execute.
void FbStatement::CloseCursor() noexcept {
  if (!cursorOpen_ || handle_ == 0) return;
  ISC_STATUS_ARRAY status{};
  Client().dsql_free_statement(status, &handle_, DSQL_close);
  cursorOpen_ = false;
}

// The records cluster is itself a list of clusters, one per kind of change, hence the second
// InfoCluster on its value. A missing records cluster throws; a missing insert count within it
// reads as 0.
long FbStatement::InsertedCount() {
  const FbClient& c = Client();
  ISC_STATUS_ARRAY status{};
  const char item = isc_info_sql_records;
  char buffer[64] = {};
  const ServerWait wait(db_);
  c.dsql_sql_info(status, &handle_, 1, &item, sizeof buffer, buffer);
  CheckStatus(status);
  const std::optional<std::string_view> records = InfoCluster({buffer, sizeof buffer}, isc_info_sql_records);
  if (!records) throw TargetError("Record was not inserted");
  return static_cast<long>(InfoNumber(InfoCluster(*records, isc_info_req_insert_count)).value_or(0));
}

// Since handle_ stays nonzero, the next Prepare skips the allocation.
void FbStatement::Unprepare() noexcept {
  CloseCursor();
  prepared_ = false;
}

void FbStatement::Free() noexcept {
  if (handle_ != 0) {
    // Client() can throw, and an exception leaving this noexcept function, which the destructor
    // also calls, would end the program.
    try {
      ISC_STATUS_ARRAY status{};
      Client().dsql_free_statement(status, &handle_, DSQL_drop);
    } catch (...) {
    }
  }
  Forget();
}

// Makes no library call. With handle_ at 0, a later Free or CloseCursor does nothing to the dead
// handle, and Prepare allocates a new one.
void FbStatement::Forget() noexcept {
  handle_ = 0;
  prepared_ = false;
  cursorOpen_ = false;
}

}  // namespace tarvo::firebird
