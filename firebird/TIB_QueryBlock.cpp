// A free statement's runs sent as one prepared EXECUTE BLOCK.
#include "firebird/TIB_QueryBlock.h"

#include <algorithm>
#include <cstring>

#include "BlockText.h"
#include "IB_Internal.h"

using namespace tarvo;

namespace tarvo::firebird {

namespace {

// How the block declares a parameter of the type the statement described for it.
std::string DeclaredType(const XSQLVAR& v) {
  const int decimals = -v.sqlscale;
  const auto numeric = [&](int precision, const char* whole) {
    std::string type = whole;
    if (decimals > 0) {
      type = "NUMERIC(";
      type += std::to_string(precision);
      type += ',';
      type += std::to_string(decimals);
      type += ')';
    }
    return type;
  };
  switch (v.sqltype & ~1) {
    case SQL_SHORT:
      return numeric(4, "SMALLINT");
    case SQL_LONG:
      return numeric(9, "INTEGER");
    case SQL_INT64:
      return numeric(18, "BIGINT");
    case SQL_FLOAT:
      return "FLOAT";
    case SQL_DOUBLE:
      return "DOUBLE PRECISION";
    default:
      throw TargetError("A block of the statement cannot declare its parameter of type " +
                        std::to_string(v.sqltype & ~1));
  }
}

// A request holds at most 256 contexts (Firebird 3): a run of an INSERT ... SELECT takes two, its
// insert's table and its select's.
constexpr int kMostRuns = 127;

// The texts here are built by appending: GCC 12 takes a chain of temporaries that starts with a
// literal ("A" + ...) for overlapping copies in a Release build (-Wrestrict).
std::string RunParam(int run, int position) {
  std::string name = "A";
  name += std::to_string(run);
  name += '_';
  name += std::to_string(position);
  return name;
}

// The statement's text for run `run`: each "?" the parameter of its position in that run.
std::string RunText(const std::string& mapped, int run) {
  std::string text;
  int position = 0;
  for (const char c : mapped) {
    if (c == '?') {
      text += ':';
      text += RunParam(run, position++);
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

struct QueryBlockState final : StatementUser {
  QueryState* query;
  int requested;
  int runsPerBlock = 0;
  int pending = 0;
  FbStatement block;
  bool alive = true;

  QueryBlockState(QueryState& q, int n) : query(&q), requested(std::max(n, 1)) {
    Join(Access::Of(*q.connection), this);
  }
  ~QueryBlockState() {
    if (alive) Leave(Access::Of(*query->connection), this);
  }
  void ReleaseHandles() noexcept override {
    block.Free();
    pending = 0;
  }
  void ConnectionGone() noexcept override {
    block.Forget();
    pending = 0;
    alive = false;
  }

  int Params() const { return query->statement.In().Count(); }

  void Prepare() {
    if (!alive) throw TargetError("Not connected");
    if (!query->statement.Prepared()) query->Prepare();
    if (block.Prepared()) return;
    const SqlDescriptor& in = query->statement.In();
    const int params = in.Count();
    MappedText mapped = MapParameterNames(JoinLines(query->lines));
    if (static_cast<int>(std::count(mapped.sql.begin(), mapped.sql.end(), '?')) != params)
      throw TargetError("A block of the statement cannot place its parameters");
    const int n = std::min(RowsThatFit(requested, static_cast<std::size_t>(params)), kMostRuns);
    std::string s = "EXECUTE BLOCK (\nN INTEGER = ?";
    for (int r = 0; r < n; ++r)
      for (int p = 0; p < params; ++p) {
        s += ",\n";
        s += RunParam(r, p);
        s += ' ';
        s += DeclaredType(in.Var(p));
        s += " = ?";
      }
    s += ")\nRETURNS (LINHAS BIGINT)\nAS\nBEGIN\n  LINHAS = 0;\n";
    for (int r = 0; r < n; ++r) {
      // The first run always goes: a block is sent with at least one.
      if (r == 0) {
        s += "  ";
      } else {
        s += "  IF (N > ";
        s += std::to_string(r);
        s += ") THEN BEGIN\n    ";
      }
      s += RunText(mapped.sql, r);
      s += ";\n    LINHAS = LINHAS + ROW_COUNT;\n";
      if (r > 0) s += "  END\n";
    }
    s += "  SUSPEND;\nEND";
    isc_db_handle* db = Access::Of(*query->connection).Handle();
    isc_tr_handle* tr = Access::Of(*query->transaction).Ensure();
    block.Prepare(db, tr, Utf8ToLatin1(s));
    try {
      SqlDescriptor& b = block.In();
      if (b.Count() != 1 + n * params || block.Out().Count() != 1)
        throw TargetError("The block of the statement does not match its parameters");
      XSQLVAR& count = b.Var(0);
      count.sqltype = SQL_LONG | 1;
      count.sqlscale = 0;
      count.sqllen = sizeof(std::int32_t);
      for (int r = 0; r < n; ++r)
        for (int p = 0; p < params; ++p) {
          XSQLVAR& v = b.Var(1 + r * params + p);
          v.sqltype = static_cast<short>(in.Var(p).sqltype | 1);
          v.sqlscale = in.Var(p).sqlscale;
          v.sqllen = in.Var(p).sqllen;
          v.sqlsubtype = in.Var(p).sqlsubtype;
        }
      b.AllocateBuffers();
      XSQLVAR& answer = block.Out().Var(0);
      answer.sqltype = SQL_INT64 | 1;
      answer.sqlscale = 0;
      answer.sqllen = sizeof(std::int64_t);
      block.Out().AllocateBuffers();
    } catch (...) {
      block.Unprepare();
      throw;
    }
    runsPerBlock = n;
    pending = 0;
  }
};

}  // namespace tarvo::firebird

using tarvo::firebird::Access;
using tarvo::firebird::QueryBlockState;

TIB_QueryBlock::TIB_QueryBlock(TIB_Query& query, int runsPerBlock)
    : state_(std::make_unique<QueryBlockState>(Access::Of(query), runsPerBlock)) {}

TIB_QueryBlock::~TIB_QueryBlock() = default;

void TIB_QueryBlock::Prepare() { state_->Prepare(); }
int TIB_QueryBlock::RunsPerBlock() const { return state_->runsPerBlock; }
int TIB_QueryBlock::Pending() const { return state_->pending; }
bool TIB_QueryBlock::Full() const { return state_->block.Prepared() && state_->pending == state_->runsPerBlock; }

void TIB_QueryBlock::Add() {
  QueryBlockState& b = *state_;
  b.Prepare();
  if (b.pending == b.runsPerBlock) throw TargetError("The block of the statement is full");
  const tarvo::firebird::SqlDescriptor& in = b.query->statement.In();
  const int params = in.Count();
  for (int p = 0; p < params; ++p) {
    const XSQLVAR& from = in.Var(p);
    XSQLVAR& to = b.block.In().Var(1 + b.pending * params + p);
    const bool null = (from.sqltype & 1) && from.sqlind && *from.sqlind < 0;
    *to.sqlind = null ? -1 : 0;
    if (!null) std::memcpy(to.sqldata, from.sqldata, static_cast<std::size_t>(from.sqllen));
  }
  ++b.pending;
}

std::int64_t TIB_QueryBlock::Flush() {
  using namespace tarvo::firebird;
  QueryBlockState& b = *state_;
  const int n = b.pending;
  if (n == 0) return 0;
  b.pending = 0;  // whatever happens, the runs leave the block
  TransactionState& transaction = Access::Of(*b.query->transaction);
  isc_tr_handle* tr = transaction.Ensure();
  XSQLVAR& count = b.block.In().Var(0);
  const std::int32_t runs = n;
  std::memcpy(count.sqldata, &runs, sizeof runs);
  *count.sqlind = 0;
  std::int64_t rows = 0;
  try {
    b.block.ExecuteReturning(tr);
    const XSQLVAR& answer = b.block.Out().Var(0);
    if (*answer.sqlind >= 0) std::memcpy(&rows, answer.sqldata, sizeof rows);
    transaction.AutoCommit();
  } catch (...) {
    transaction.UndoPending();
    throw;
  }
  return rows;
}

void TIB_QueryBlock::Reset() noexcept { state_->pending = 0; }
