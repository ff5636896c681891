// The records of a stage and their outcomes, whatever sink writes their rows.
#include "firebird/TIB_RowSink.h"

#include "firebird/RefusalReason.h"
#include "firebird/TargetError.h"

using namespace tarvo;

TIB_RowSink::TIB_RowSink(bool refusedRowsGoOn) : goOn_(refusedRowsGoOn) {}

TIB_RowSink::~TIB_RowSink() = default;

void TIB_RowSink::BeginRecord(std::string label) {
  if (open_) EndRecord();
  Entry& entry = entries_.emplace_back();
  entry.outcome.label = std::move(label);
  open_ = true;
  rowTaken_ = false;
}

void TIB_RowSink::LeaveOut(const std::exception& fault) {
  if (!open_ || rowTaken_) return;  // outside a record, or its row is already on its way
  rowTaken_ = true;
  Settle(first_ + entries_.size() - 1, TIB_RowOutcome::Kind::LeftOut, &fault);
}

void TIB_RowSink::EndRecord() {
  if (!open_) return;
  open_ = false;
  if (!rowTaken_) Settle(first_ + entries_.size() - 1, TIB_RowOutcome::Kind::NoRow);
}

void TIB_RowSink::Reset() noexcept {
  first_ += entries_.size();
  entries_.clear();
  open_ = false;
  rowTaken_ = false;
}

std::vector<TIB_RowOutcome> TIB_RowSink::TakeOutcomes() {
  std::vector<TIB_RowOutcome> ready;
  while (!entries_.empty() && entries_.front().settled) {
    ready.push_back(std::move(entries_.front().outcome));
    entries_.pop_front();
    ++first_;
  }
  return ready;
}

std::uint64_t TIB_RowSink::RecordOfRow(const std::string& key, const std::vector<TIB_CutText>& cuts) {
  if (!open_) return kNoRecord;
  if (rowTaken_) throw TargetError("A record of the stage posted a second row");
  rowTaken_ = true;
  TIB_RowOutcome& outcome = entries_.back().outcome;
  outcome.key = key;
  outcome.cuts = cuts;
  return first_ + entries_.size() - 1;
}

void TIB_RowSink::Written(std::uint64_t record) { Settle(record, TIB_RowOutcome::Kind::Written); }

void TIB_RowSink::Settle(std::uint64_t record, TIB_RowOutcome::Kind kind, const std::exception* fault) {
  if (record == kNoRecord || record < first_ || record - first_ >= entries_.size()) return;
  Entry& entry = entries_[static_cast<std::size_t>(record - first_)];
  entry.outcome.kind = kind;
  entry.outcome.error = fault ? fault->what() : std::string();
  entry.outcome.reason = fault ? RefusalReason(*fault) : std::string();
  if (kind != TIB_RowOutcome::Kind::Written) {
    entry.outcome.key.clear();
    entry.outcome.cuts.clear();
  }
  entry.settled = true;
}

void TIB_RowSink::WriteAlone(TIB_RowSource& rows, std::uint64_t record) {
  try {
    rows.InsertAlone();
  } catch (const std::exception& e) {
    if (!goOn_ || !IsRowFault(e)) throw;
    Settle(record, TIB_RowOutcome::Kind::LeftOut, &e);
    return;
  }
  Written(record);
}

void TIB_RowAlone::Take(TIB_RowSource& rows, const std::string& key, const std::vector<TIB_CutText>& cuts) {
  WriteAlone(rows, RecordOfRow(key, cuts));
}
