#pragma once
// A free statement run many times, sent as blocks: each Add takes the statement's parameters as
// they stand for one run, and the runs held go to the server together as one EXECUTE BLOCK,
// prepared once, that runs the statement's own text once per run. Over a slow link a run alone
// costs a round trip; a block of a hundred runs costs one.
#include <cstdint>
#include <memory>

#include "firebird/IB_Components.h"

namespace tarvo::firebird {
struct QueryBlockState;
}

class TIB_QueryBlock {
 public:
  // `runsPerBlock` is capped to what one statement holds: its parameters, and the 256 contexts of
  // a request (two a run of an INSERT ... SELECT: 127 runs).
  TIB_QueryBlock(TIB_Query& query, int runsPerBlock);
  ~TIB_QueryBlock();
  TIB_QueryBlock(const TIB_QueryBlock&) = delete;
  TIB_QueryBlock& operator=(const TIB_QueryBlock&) = delete;

  // Prepares the statement and its block without running anything (a parameter of a type the
  // block cannot declare is refused here).
  void Prepare();
  int RunsPerBlock() const;  // known once prepared
  int Pending() const;       // runs held, not yet sent
  bool Full() const;

  // Holds a run with the statement's parameters as they are now. A full block must be sent
  // first (Flush): the caller decides what goes to the server before it.
  void Add();
  // Sends the runs held as one block; the rows they changed, as the server counted them. A run
  // that fails fails the block: nothing of it stays, and the error is thrown.
  std::int64_t Flush();
  void Reset() noexcept;  // forgets the runs held

 private:
  std::unique_ptr<tarvo::firebird::QueryBlockState> state_;
};
