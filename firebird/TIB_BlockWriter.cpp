// Blocks of rows: the rows a row writer checked, sent as one prepared EXECUTE BLOCK.
#include "firebird/TIB_BlockWriter.h"

#include <algorithm>

#include "BlockStatement.h"
#include "ColumnTypes.h"
#include "IB_Internal.h"

using namespace tarvo;

namespace tarvo::firebird {

struct BlockWriterState final : StatementUser {
  TIB_RowWriter* owner;
  RowWriterState* rows;
  int requested;
  BlockShape shape;
  int rowsPerBlock = 0;  // known once prepared
  BlockStatement full;   // holds the rows taken
  BlockStatement tail;   // the last, shorter block of a stage
  int pending = 0;
  std::vector<std::uint64_t> records;  // the record of each row held
  std::vector<char> refused;
  bool alive = true;

  BlockWriterState(TIB_RowWriter& w, RowWriterState& r, int n, bool goOn)
      : owner(&w), rows(&r), requested(std::max(n, 1)) {
    shape.table = r.table;
    shape.columns = r.columnNames;
    shape.refusedRowsGoOn = goOn;
    Access::Of(*r.connection).statements.push_back(this);
  }
  ~BlockWriterState() {
    if (alive) {
      auto& list = Access::Of(*rows->connection).statements;
      list.erase(std::remove(list.begin(), list.end(), static_cast<StatementUser*>(this)), list.end());
    }
  }
  void ReleaseHandles() noexcept override {
    full.Free();
    tail.Free();
    pending = 0;
  }
  void ConnectionGone() noexcept override {
    full.Forget();
    tail.Forget();
    pending = 0;
    alive = false;
  }

  void Prepare() {
    if (!alive) throw TargetError("Not connected");
    owner->Prepare();
    if (full.Prepared()) return;
    isc_db_handle* db = Access::Of(*rows->connection).Handle();
    isc_tr_handle* tr = Access::Of(*rows->transaction).Ensure();
    shape.parameterTypes = ColumnParameterTypes(db, tr, shape.table, shape.columns);
    rowsPerBlock = RowsThatFit(requested, shape.columns.size());
    full.Prepare(db, tr, shape, rowsPerBlock, rows->slots, rows->insert.In());
    records.assign(static_cast<std::size_t>(rowsPerBlock), 0);
    pending = 0;
  }

  // The statement that sends the `n` rows held: the full block, or a shorter one with the rows
  // copied into it.
  BlockStatement& StatementFor(int n) {
    if (n == rowsPerBlock) return full;
    if (!tail.Prepared() || tail.Rows() != n)
      tail.Prepare(Access::Of(*rows->connection).Handle(), Access::Of(*rows->transaction).Ensure(), shape, n,
                   rows->slots, rows->insert.In());
    for (int r = 0; r < n; ++r)
      for (std::size_t i = 0; i < rows->slots.size(); ++i)
        BlockStatement::CopyValue(rows->slots[i], full.Var(r, i), tail.Var(r, i));
    return tail;
  }

  // Puts row `r` of the block back in the row writer's buffers, to be written alone.
  void Restore(int r) {
    for (std::size_t i = 0; i < rows->slots.size(); ++i) {
      ColumnSlot& slot = rows->slots[i];
      const XSQLVAR& v = full.Var(r, i);
      XSQLVAR into{};
      into.sqldata = slot.data;
      into.sqlind = slot.indicator;
      BlockStatement::CopyValue(slot, v, into);
    }
  }
};

}  // namespace tarvo::firebird

using tarvo::firebird::BlockStatement;
using tarvo::firebird::BlockWriterState;

TIB_BlockWriter::TIB_BlockWriter(TIB_RowWriter& rows, int rowsPerBlock, bool refusedRowsGoOn)
    : TIB_RowSink(refusedRowsGoOn),
      state_(std::make_unique<BlockWriterState>(rows, *rows.state_, rowsPerBlock, refusedRowsGoOn)) {}

TIB_BlockWriter::~TIB_BlockWriter() = default;

int TIB_BlockWriter::RowsPerBlock() const { return state_->rowsPerBlock; }

const std::string& TIB_BlockWriter::Table() const { return state_->shape.table; }

void TIB_BlockWriter::Prepare() { state_->Prepare(); }

int TIB_BlockWriter::Pending() const { return state_->pending; }

void TIB_BlockWriter::Take(tarvo::firebird::RowWriterState& rows, const std::string& key,
                           const std::vector<TIB_CutText>& cuts) {
  BlockWriterState& b = *state_;
  if (&rows != b.rows) throw TargetError("The block of " + b.shape.table + " takes the rows of its own table only");
  b.Prepare();
  const int r = b.pending;
  for (std::size_t i = 0; i < rows.slots.size(); ++i) {
    const tarvo::firebird::ColumnSlot& slot = rows.slots[i];
    BlockStatement::CopyValue(slot, slot.data, *slot.indicator, b.full.Var(r, i));
  }
  b.records[static_cast<std::size_t>(r)] = RecordOfRow(key, cuts);
  if (++b.pending == b.rowsPerBlock) Flush();
}

void TIB_BlockWriter::Flush() {
  using namespace tarvo::firebird;
  BlockWriterState& b = *state_;
  const int n = b.pending;
  if (n == 0) return;
  b.pending = 0;  // whatever happens, the rows leave the block
  TransactionState& transaction = Access::Of(*b.rows->transaction);
  bool sent = false;
  try {
    BlockStatement& st = b.StatementFor(n);
    isc_tr_handle* tr = transaction.Ensure();
    try {
      st.Execute(tr, RefusedRowsGoOn(), b.refused);
      transaction.AutoCommit();
    } catch (...) {
      transaction.UndoPending();
      throw;
    }
    sent = true;
  } catch (const TransactionError&) {
    throw;
  } catch (const ConnectionLostError&) {
    throw;
  } catch (const DatabaseError&) {
    // Nothing of the block stays: its rows are written one at a time.
  }
  for (int r = 0; r < n; ++r) {
    const std::uint64_t record = b.records[static_cast<std::size_t>(r)];
    if (sent && !b.refused[static_cast<std::size_t>(r)]) {
      Written(record);
      continue;
    }
    b.Restore(r);
    WriteAlone(*b.rows, record);
  }
}

void TIB_BlockWriter::Reset() noexcept {
  state_->pending = 0;
  TIB_RowSink::Reset();
}
