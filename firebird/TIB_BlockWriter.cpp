// Blocks of rows: the rows a row writer checked, sent as one prepared EXECUTE BLOCK.
#include "firebird/TIB_BlockWriter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "IB_Internal.h"

namespace tarvo::firebird {

namespace {

// The most parameters a block is given (a row takes one per column): the client's descriptor
// counts its variables in 16 bits. The statement text has no cap of its own (it is prepared as
// a text that ends at its NUL, not with a length in 16 bits); Firebird 3 prepared every block
// up to this many parameters for our tables (bench_bloco_limites, bench/README.md).
constexpr std::size_t kMaxBlockParameters = 32767;

// The refusals a row of the block is caught for, by their names in procedural SQL: the ones
// DatabaseError::RowRefused names. A fault of the database or the connection is not caught:
// it fails the whole block, as it would fail the row written alone.
const char* const kRowRefusals[] = {"unique_key_violation",
                                    "no_dup",
                                    "foreign_key",
                                    "check_constraint",
                                    "not_valid",
                                    "not_valid_for_var",
                                    "arith_except",
                                    "convert_error",
                                    "string_truncation",
                                    "numeric_out_of_range",
                                    "exception_integer_overflow",
                                    "exception_float_overflow",
                                    "malformed_string",
                                    "transliteration_failed",
                                    "except",
                                    "except2",
                                    "integ_fail",
                                    "read_only_field"};

// The block's texts are built by appending: GCC 12 takes a chain of temporaries that starts
// with a literal ("P" + ...) for overlapping copies in a Release build (-Wrestrict).
std::string ParamName(int row, std::size_t column) {
  std::string name = "P";
  name += std::to_string(row);
  name += '_';
  name += std::to_string(column);
  return name;
}

// The bytes of a value of the slot's type held at `data`: a varying text's length and its
// characters, or the whole buffer.
std::size_t ValueSize(const ColumnSlot& slot, const char* data) {
  if (slot.type == SQL_VARYING) {
    short n = 0;
    std::memcpy(&n, data, sizeof n);
    return sizeof n + static_cast<std::size_t>(n);
  }
  return static_cast<std::size_t>(slot.length);
}

}  // namespace

struct BlockWriterState final : StatementUser {
  TIB_RowWriter* owner;
  RowWriterState* rows;
  int requested;
  bool refusedRowsGoOn;
  int rowsPerBlock = 0;  // known once prepared
  FbStatement full;
  FbStatement tail;  // the last, shorter block of a stage
  int tailRows = 0;
  int pending = 0;
  std::vector<std::int64_t> cutFrom;  // of each pending row's columns
  std::vector<char> refused;
  // The type of each column's parameters in the block's header: its domain, or the column when
  // its domain is not known. A domain's name is a third of the length of "TYPE OF COLUMN
  // table.column", and the header repeats it for every row: it decides how many rows fit.
  std::vector<std::string> headerTypes;
  bool alive = true;

  BlockWriterState(TIB_RowWriter& w, RowWriterState& r, int n, bool goOn)
      : owner(&w), rows(&r), requested(std::max(n, 1)), refusedRowsGoOn(goOn) {
    Access::Of(*r.connection).statements.push_back(this);
  }
  ~BlockWriterState() {
    if (rows->block == this) rows->block = nullptr;
    if (alive) {
      auto& list = Access::Of(*rows->connection).statements;
      list.erase(std::remove(list.begin(), list.end(), static_cast<StatementUser*>(this)), list.end());
    }
  }
  void ReleaseHandles() noexcept override {
    full.Free();
    tail.Free();
    tailRows = 0;
    pending = 0;
  }
  void ConnectionGone() noexcept override {
    full.Forget();
    tail.Forget();
    tailRows = 0;
    pending = 0;
    alive = false;
  }

  std::size_t Columns() const { return rows->columnNames.size(); }

  // The block of `n` rows: each row's values are parameters of the block, typed as their
  // columns (TYPE OF their domains, so the server converts them exactly as for the plain
  // insert), and one procedure of the block inserts a row, so that its text is written once.
  std::string Text(int n) const {
    const std::string& t = rows->table;
    const auto& c = rows->columnNames;
    std::string s = "EXECUTE BLOCK (\n";
    for (int r = 0; r < n; ++r)
      for (std::size_t i = 0; i < c.size(); ++i) {
        s += ParamName(r, i);
        s += ' ';
        s += headerTypes[i];
        s += " = ?";
        s += (r + 1 == n && i + 1 == c.size()) ? ")\n" : ",\n";
      }
    if (refusedRowsGoOn) {
      s += "RETURNS (RECUSADAS VARCHAR(";
      s += std::to_string(n);
      s += "))\n";
    }
    s += "AS\n";
    if (refusedRowsGoOn) s += "DECLARE VARIABLE RECUSADA CHAR(1);\n";
    s += "DECLARE PROCEDURE GRAVA (";
    for (std::size_t i = 0; i < c.size(); ++i) {
      s += 'C';
      s += std::to_string(i);
      s += " TYPE OF COLUMN ";
      s += t;
      s += '.';
      s += c[i];
      s += i + 1 == c.size() ? ")\n" : ", ";
    }
    if (refusedRowsGoOn) s += "RETURNS (RECUSADA CHAR(1))\n";
    s += "AS\nBEGIN\n";
    if (refusedRowsGoOn) s += "  RECUSADA = '0';\n";
    s += "  INSERT INTO ";
    s += t;
    s += " (";
    for (std::size_t i = 0; i < c.size(); ++i) {
      s += c[i];
      s += i + 1 == c.size() ? ")" : ", ";
    }
    s += " VALUES (";
    for (std::size_t i = 0; i < c.size(); ++i) {
      s += ":C";
      s += std::to_string(i);
      s += i + 1 == c.size() ? ");\n" : ", ";
    }
    if (refusedRowsGoOn) {
      // The handler undoes the row's insert; the block goes on with the next row.
      s += "  WHEN ";
      for (std::size_t k = 0; k < std::size(kRowRefusals); ++k) {
        s += k ? ", GDSCODE " : "GDSCODE ";
        s += kRowRefusals[k];
      }
      s += " DO RECUSADA = '1';\n";
    }
    s += "END\nBEGIN\n";
    if (refusedRowsGoOn) s += "  RECUSADAS = '';\n";
    for (int r = 0; r < n; ++r) {
      s += "  EXECUTE PROCEDURE GRAVA(";
      for (std::size_t i = 0; i < c.size(); ++i) {
        s += ':';
        s += ParamName(r, i);
        s += i + 1 == c.size() ? ")" : ", ";
      }
      s += refusedRowsGoOn ? " RETURNING_VALUES :RECUSADA;\n  RECUSADAS = RECUSADAS || RECUSADA;\n" : ";\n";
    }
    if (refusedRowsGoOn) s += "  SUSPEND;\n";
    s += "END";
    return s;
  }

  // The most rows up to the requested number whose block the client and server take.
  int FittingRows() const {
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(requested),
                                                  std::max<std::size_t>(kMaxBlockParameters / Columns(), 1)));
  }

  void PrepareBlock(FbStatement& st, int n) {
    st.Prepare(Access::Of(*rows->connection).Handle(), Access::Of(*rows->transaction).Ensure(), Text(n));
    try {
      SqlDescriptor& in = st.In();
      const std::size_t cols = Columns();
      if (in.Count() != static_cast<int>(cols * static_cast<std::size_t>(n)))
        throw TargetError("The block statement of " + rows->table + " does not match its columns");
      // Each parameter carries its value as the plain insert's parameter of its column does.
      const SqlDescriptor& plain = rows->insert.In();
      for (std::size_t i = 0; i < cols; ++i) {
        const ColumnSlot& slot = rows->slots[i];
        short subtype = 0;
        for (int p = 0; p < plain.Count(); ++p)
          if (plain.Var(p).sqldata == slot.data) subtype = plain.Var(p).sqlsubtype;
        for (int r = 0; r < n; ++r) {
          XSQLVAR& v = in.Var(static_cast<int>(static_cast<std::size_t>(r) * cols + i));
          v.sqltype = static_cast<short>(slot.type | 1);
          v.sqlscale = slot.scale;
          v.sqllen = slot.length;
          v.sqlsubtype = subtype;
        }
      }
      in.AllocateBuffers();
    } catch (...) {
      st.Unprepare();
      throw;
    }
  }

  // The domain of every column, read from the database's own tables. The type of a parameter
  // declared TYPE OF its column's domain is the column's type (neither declaration takes the
  // domain's NOT NULL or checks: the insert checks them, as for the plain insert).
  void ReadHeaderTypes() {
    const auto& c = rows->columnNames;
    headerTypes.assign(c.size(), {});
    FbStatement q;
    isc_tr_handle* tr = Access::Of(*rows->transaction).Ensure();
    q.Prepare(
        Access::Of(*rows->connection).Handle(), tr,
        "SELECT TRIM(RDB$FIELD_NAME), TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '" +
            rows->table + "'");
    q.Execute(tr, false);
    auto text = [&](int i) {
      const XSQLVAR& v = q.Out().Var(i);
      return *v.sqlind < 0 ? std::string() : std::string(TextOf(v));
    };
    while (q.Fetch()) {
      const std::string column = text(0), domain = text(1);
      for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i] == column && !domain.empty() && domain.find('"') == std::string::npos)
          headerTypes[i] = "TYPE OF \"" + domain + "\"";
    }
    q.CloseCursor();
    for (std::size_t i = 0; i < c.size(); ++i)
      if (headerTypes[i].empty()) headerTypes[i] = "TYPE OF COLUMN " + rows->table + "." + c[i];
  }

  void Prepare() {
    if (!alive) throw TargetError("Not connected");
    owner->Prepare();
    if (full.Prepared()) return;
    ReadHeaderTypes();
    rowsPerBlock = FittingRows();
    PrepareBlock(full, rowsPerBlock);
    cutFrom.assign(static_cast<std::size_t>(rowsPerBlock) * Columns(), 0);
    pending = 0;
  }

  XSQLVAR& Var(int row, std::size_t column) {
    return full.In().Var(static_cast<int>(static_cast<std::size_t>(row) * Columns() + column));
  }
};

void StageRow(BlockWriterState& b, RowWriterState& rs) {
  if (b.pending >= b.rowsPerBlock) throw TargetError("The block of " + rs.table + " is full");
  const int r = b.pending;
  for (std::size_t i = 0; i < rs.slots.size(); ++i) {
    const ColumnSlot& slot = rs.slots[i];
    XSQLVAR& v = b.Var(r, i);
    *v.sqlind = *slot.indicator;
    if (*slot.indicator >= 0) std::memcpy(v.sqldata, slot.data, ValueSize(slot, slot.data));
    b.cutFrom[static_cast<std::size_t>(r) * rs.slots.size() + i] = slot.cutFrom;
  }
  ++b.pending;
}

}  // namespace tarvo::firebird

using tarvo::firebird::BlockWriterState;

TIB_BlockWriter::TIB_BlockWriter(TIB_RowWriter& rows, int rowsPerBlock, bool refusedRowsGoOn)
    : state_(std::make_unique<BlockWriterState>(rows, *rows.state_, rowsPerBlock, refusedRowsGoOn)) {}

TIB_BlockWriter::~TIB_BlockWriter() = default;

int TIB_BlockWriter::RowsPerBlock() const { return state_->rowsPerBlock; }

const std::string& TIB_BlockWriter::Table() const { return state_->owner->Table(); }

void TIB_BlockWriter::Prepare() { state_->Prepare(); }

void TIB_BlockWriter::Attach() {
  state_->Prepare();
  state_->rows->block = state_.get();
}

void TIB_BlockWriter::Detach() noexcept {
  if (state_->rows->block == state_.get()) state_->rows->block = nullptr;
}

int TIB_BlockWriter::Pending() const { return state_->pending; }
bool TIB_BlockWriter::Full() const { return state_->pending >= state_->rowsPerBlock; }

const std::vector<char>& TIB_BlockWriter::Flush() {
  using namespace tarvo::firebird;
  BlockWriterState& b = *state_;
  const int n = b.pending;
  b.refused.assign(static_cast<std::size_t>(n), 0);
  if (n == 0) return b.refused;
  FbStatement* st = &b.full;
  if (n < b.rowsPerBlock) {
    if (!b.tail.Prepared() || b.tailRows != n) {
      b.tailRows = 0;
      b.PrepareBlock(b.tail, n);
      b.tailRows = n;
    }
    const std::size_t cols = b.Columns();
    for (int r = 0; r < n; ++r)
      for (std::size_t i = 0; i < cols; ++i) {
        const XSQLVAR& from = b.Var(r, i);
        XSQLVAR& to = b.tail.In().Var(static_cast<int>(static_cast<std::size_t>(r) * cols + i));
        *to.sqlind = *from.sqlind;
        if (*from.sqlind >= 0) std::memcpy(to.sqldata, from.sqldata, ValueSize(b.rows->slots[i], from.sqldata));
      }
    st = &b.tail;
  }
  TransactionState& transaction = tarvo::firebird::Access::Of(*b.rows->transaction);
  isc_tr_handle* tr = transaction.Ensure();
  if (b.refusedRowsGoOn) st->ExecuteReturning(tr);
  else st->Execute(tr, true);
  try {
    if (b.refusedRowsGoOn) {
      const XSQLVAR& answer = st->Out().Var(0);
      short k = 0;
      if (*answer.sqlind >= 0) std::memcpy(&k, answer.sqldata, sizeof k);
      // The rows were written but cannot be told apart: nothing of the transaction can be trusted.
      if (k != n) throw TransactionError("The block of " + b.rows->table + " did not answer for every row");
      for (int r = 0; r < n; ++r) b.refused[static_cast<std::size_t>(r)] = answer.sqldata[2 + r] == '1';
    }
    transaction.AutoCommit();
  } catch (...) {
    transaction.UndoPending();
    throw;
  }
  return b.refused;
}

void TIB_BlockWriter::PostAlone(int row) {
  using namespace tarvo::firebird;
  BlockWriterState& b = *state_;
  RowWriterState& rs = *b.rows;
  if (row < 0 || row >= b.pending) throw TargetError("No such row in the block of " + rs.table);
  for (std::size_t i = 0; i < rs.slots.size(); ++i) {
    ColumnSlot& slot = rs.slots[i];
    const XSQLVAR& v = b.Var(row, i);
    *slot.indicator = *v.sqlind;
    if (*v.sqlind >= 0) std::memcpy(slot.data, v.sqldata, ValueSize(slot, v.sqldata));
    slot.cutFrom = b.cutFrom[static_cast<std::size_t>(row) * rs.slots.size() + i];
  }
  rs.state = TIB_DatasetState::dssInsert;
  BlockWriterState* attached = rs.block;
  rs.block = nullptr;
  try {
    b.owner->Post();
  } catch (...) {
    rs.block = attached;
    rs.state = TIB_DatasetState::dssBrowse;
    throw;
  }
  rs.block = attached;
}

void TIB_BlockWriter::Clear() { state_->pending = 0; }
