// Blocks of rows: the rows a row writer checked, sent as one prepared EXECUTE BLOCK.
#include "firebird/TIB_BlockWriter.h"

#include <algorithm>

#include "BlockStatement.h"
#include "ColumnTypes.h"
#include "IB_Internal.h"

using namespace tarvo;

namespace tarvo::firebird {

// The values of a row in the slots, kept aside.
class SavedRow {
 public:
  explicit SavedRow(const std::vector<ColumnSlot>& slots) {
    for (const ColumnSlot& slot : slots) {
      indicators_.push_back(*slot.indicator);
      values_.emplace_back(slot.data, slot.data + (slot.type == SQL_VARYING ? slot.length + 2 : slot.length));
    }
  }
  void Restore(std::vector<ColumnSlot>& slots) const {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      *slots[i].indicator = indicators_[i];
      std::copy(values_[i].begin(), values_[i].end(), slots[i].data);
    }
  }

 private:
  std::vector<short> indicators_;
  std::vector<std::vector<char>> values_;
};

struct BlockWriterState final : StatementUser {
  TIB_RowSource* rows;
  int requested;
  std::int64_t expected = -1;  // the stage's records, when known
  BlockShape shape;
  std::vector<std::size_t> sentSlots;  // the slot of each column that travels
  int rowsPerBlock = 0;                // known once prepared
  BlockStatement block;                // holds the rows taken
  int pending = 0;
  std::vector<std::uint64_t> records;  // the record of each row held
  std::vector<char> refused;
  bool alive = true;

  BlockWriterState(TIB_RowSource& r, int n, bool goOn) : rows(&r), requested(std::max(n, 1)) {
    shape.table = r.Table();
    shape.columns = r.ColumnNames();
    shape.refusedRowsGoOn = goOn;
    Join(Access::Of(r.Connection()), this);
  }
  ~BlockWriterState() {
    if (alive) Leave(Access::Of(rows->Connection()), this);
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

  // The rows a block holds: what was asked, no more than the stage's records (a block larger than
  // its stage costs a larger prepare for nothing), and what one statement's parameters hold.
  int BlockRows() const {
    std::int64_t n = requested;
    if (expected >= 0) n = std::min<std::int64_t>(n, std::max<std::int64_t>(expected, 1));
    return RowsThatFit(static_cast<int>(n), sentSlots.size());
  }

  // Whether rows go in blocks at all: a block of one row is a row alone with a costlier prepare.
  bool Blocks() const { return BlockRows() > 1; }

  void Prepare() {
    if (!alive) throw TargetError("Not connected");
    rows->PrepareRows();
    if (block.Prepared()) return;
    // Only the columns the rules set travel; when they asked for none by name, every column.
    shape.sent.assign(shape.columns.size(), false);
    sentSlots.clear();
    for (std::size_t i = 0; i < shape.columns.size(); ++i)
      if (rows->ColumnAsked(i)) {
        shape.sent[i] = true;
        sentSlots.push_back(i);
      }
    if (sentSlots.empty()) {
      shape.sent.assign(shape.columns.size(), true);
      for (std::size_t i = 0; i < shape.columns.size(); ++i) sentSlots.push_back(i);
    }
    if (!Blocks()) {
      rowsPerBlock = 1;
      return;
    }
    isc_db_handle* db = Access::Of(rows->Connection()).Handle();
    isc_tr_handle* tr = Access::Of(rows->Transaction()).Ensure();
    shape.parameterTypes = ColumnParameterTypes(db, tr, shape.table, shape.columns);
    rowsPerBlock = BlockRows();
    block.Prepare(db, tr, shape, rowsPerBlock, rows->Slots());
    records.assign(static_cast<std::size_t>(rowsPerBlock), 0);
    pending = 0;
  }

  // Whether the row in the slots holds a value in a column that does not travel.
  bool HasValueNotSent() const {
    const std::vector<ColumnSlot>& slots = rows->Slots();
    for (std::size_t i = 0; i < slots.size(); ++i)
      if (!shape.sent[i] && *slots[i].indicator >= 0) return true;
    return false;
  }

  // Puts row `r` of the block back in the row writer's buffers, to be written alone.
  void Restore(int r) {
    std::vector<ColumnSlot>& slots = rows->Slots();
    for (ColumnSlot& slot : slots) SetNull(slot);
    for (std::size_t k = 0; k < sentSlots.size(); ++k) {
      ColumnSlot& slot = slots[sentSlots[k]];
      XSQLVAR into{};
      into.sqldata = slot.data;
      into.sqlind = slot.indicator;
      BlockStatement::CopyValue(slot, block.Var(r, k), into);
    }
  }
};

}  // namespace tarvo::firebird

using tarvo::firebird::BlockStatement;
using tarvo::firebird::BlockWriterState;

TIB_BlockWriter::TIB_BlockWriter(TIB_RowWriter& rows, int rowsPerBlock, bool refusedRowsGoOn)
    : TIB_RowSink(refusedRowsGoOn),
      state_(std::make_unique<BlockWriterState>(rows.Rows(), rowsPerBlock, refusedRowsGoOn)) {}

TIB_BlockWriter::~TIB_BlockWriter() = default;

int TIB_BlockWriter::RowsPerBlock() const { return state_->rowsPerBlock; }

const std::string& TIB_BlockWriter::Table() const { return state_->shape.table; }

void TIB_BlockWriter::Expect(std::int64_t records) {
  BlockWriterState& b = *state_;
  if (records == b.expected) return;
  b.expected = records;
  // A block prepared for another size is prepared again at its next use.
  if (b.block.Prepared() && b.pending == 0 && (!b.Blocks() || b.BlockRows() != b.rowsPerBlock)) {
    b.block.Free();
    b.rowsPerBlock = 0;
  }
}

void TIB_BlockWriter::Prepare() { state_->Prepare(); }

int TIB_BlockWriter::Pending() const { return state_->pending; }

void TIB_BlockWriter::Take(TIB_RowSource& rows, const std::string& key, const std::vector<TIB_CutText>& cuts) {
  BlockWriterState& b = *state_;
  if (&rows != b.rows) throw TargetError("The block of " + b.shape.table + " takes the rows of its own table only");
  b.Prepare();
  // A row with a value in a column the block does not carry, or rows too few for a block, go
  // alone, after the rows held before them.
  if (!b.block.Prepared() || b.HasValueNotSent()) {
    const std::uint64_t record = RecordOfRow(key, cuts);
    if (b.pending > 0) {
      // The rows held go first; a row of theirs written alone passes through the buffers, so
      // the row in them is kept aside meanwhile.
      const tarvo::firebird::SavedRow row(rows.Slots());
      Flush();
      row.Restore(rows.Slots());
    }
    WriteAlone(rows, record);
    return;
  }
  const int r = b.pending;
  const std::vector<tarvo::firebird::ColumnSlot>& slots = rows.Slots();
  for (std::size_t k = 0; k < b.sentSlots.size(); ++k) {
    const tarvo::firebird::ColumnSlot& slot = slots[b.sentSlots[k]];
    BlockStatement::CopyValue(slot, slot.data, *slot.indicator, b.block.Var(r, k));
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
  TransactionState& transaction = Access::Of(b.rows->Transaction());
  bool sent = false;
  try {
    isc_tr_handle* tr = transaction.Ensure();
    try {
      b.block.Execute(tr, n, RefusedRowsGoOn(), b.refused);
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
