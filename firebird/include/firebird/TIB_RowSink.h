#pragma once
// Where a row writer's posted rows go: written one at a time as they are posted (TIB_RowAlone),
// or gathered and sent to the server in blocks (TIB_BlockWriter). The stage that reads a source
// table tells the sink where each of its records begins and ends; every record ends as one
// outcome (its row written, the record left out and why, or no row at all), and the stage takes
// the outcomes back in the order of the source, whatever the sink sent when. The stage never
// knows which sink it feeds.
#include <cstdint>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "firebird/IB_Components.h"
#include "firebird/TIB_RowSource.h"

// What became of one record of a stage.
struct TIB_RowOutcome {
  enum class Kind { Written, LeftOut, NoRow };
  Kind kind = Kind::NoRow;
  std::string label;              // the record's name, as the stage gave it to BeginRecord
  std::string key;                // Written: the row's first column as text, when a text of it was cut
  std::vector<TIB_CutText> cuts;  // Written: the texts cut to their column's length
  std::string error;              // LeftOut: why, the failure's own text (the server's)
  std::string reason;             // LeftOut: why, in the operator's words (RefusalReason)
};

class TIB_RowSink {
 public:
  // With `refusedRowsGoOn`, a row with a fault of its own (IsRowFault: the database refused it,
  // or its count or check failed) is left out, its outcome says why, and the sink goes on.
  // Without, the fault is thrown once the records before it have their outcomes. Any other fault
  // (of the database, the connection, the transaction) is thrown either way.
  explicit TIB_RowSink(bool refusedRowsGoOn);
  virtual ~TIB_RowSink();
  TIB_RowSink(const TIB_RowSink&) = delete;
  TIB_RowSink& operator=(const TIB_RowSink&) = delete;

  bool RefusedRowsGoOn() const { return goOn_; }

  // How many records the stage will hand over, when it is known before the first: a sink may
  // size what it prepares by it.
  virtual void Expect(std::int64_t records) { (void)records; }
  // Prepares what the sink sends, without running anything, so that a target that refuses it
  // shows before anything is written.
  virtual void Prepare() {}

  // A record of the source begins; the row posted until EndRecord is its row.
  void BeginRecord(std::string label);
  // The record is left out before its row reached the sink (a value the rules refuse): `fault`
  // is why.
  void LeaveOut(const std::exception& fault);
  // The record is done: one that posted no row and was not left out ends as NoRow.
  void EndRecord();

  // Sends every row the sink holds: each record gets its outcome.
  virtual void Flush() = 0;
  // Forgets the rows held and the records without an outcome (after a failure, before a stage).
  virtual void Reset() noexcept;

  // The outcomes settled since the last call, in the order of the records.
  std::vector<TIB_RowOutcome> TakeOutcomes();

  // A row that a writer posted and checked, held in its buffers (`rows`); `key` and `cuts` as
  // the writer's Post found them.
  virtual void Take(TIB_RowSource& rows, const std::string& key, const std::vector<TIB_CutText>& cuts) = 0;

 protected:
  // The record of a row taken, to settle once its fate is known; kNoRecord when the row was
  // posted outside a record (it gets no outcome).
  static constexpr std::uint64_t kNoRecord = ~std::uint64_t{0};
  std::uint64_t RecordOfRow(const std::string& key, const std::vector<TIB_CutText>& cuts);
  void Written(std::uint64_t record);
  // Writes the row in `rows`'s buffers alone (its insert, its count, its savepoint) and settles
  // its record: written, or left out for a row fault when refused rows go on; any other failure
  // is thrown.
  void WriteAlone(TIB_RowSource& rows, std::uint64_t record);

 private:
  void Settle(std::uint64_t record, TIB_RowOutcome::Kind kind, const std::exception* fault = nullptr);

  struct Entry {
    TIB_RowOutcome outcome;
    bool settled = false;
  };
  bool goOn_;
  std::deque<Entry> entries_;  // the records from number first_ on, not yet taken back
  std::uint64_t first_ = 0;
  bool open_ = false;      // a record has begun and not ended
  bool rowTaken_ = false;  // the open record's row reached the sink, or it was left out
};

// Writes each row as it is posted.
class TIB_RowAlone final : public TIB_RowSink {
 public:
  using TIB_RowSink::TIB_RowSink;
  void Flush() override {}
  void Take(TIB_RowSource& rows, const std::string& key, const std::vector<TIB_CutText>& cuts) override;
};
