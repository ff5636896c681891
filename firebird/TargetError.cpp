// The kinds of the database's failures, by the client's own names of its error codes.
#include "firebird/TargetError.h"

#include <ibase.h>

#include <array>
#include <new>
#include <stdexcept>

namespace tarvo {

namespace {

struct NamedCode {
  long code;
  const char* name;  // without its "isc_" prefix, as procedural SQL's GDSCODE names it
};
#define TARVO_CODE(n) \
  NamedCode { isc_##n, #n }

// The refusals of a row itself. Any other failure of an insert (an I/O error such as a full
// disk, a lost or shut-down connection, memory, a lock held by another connection) is a fault of
// the database or the connection, which no later row escapes either.
const NamedCode kRowRefusals[] = {
    TARVO_CODE(unique_key_violation),  // a primary or unique key
    TARVO_CODE(no_dup),                // a unique index
    TARVO_CODE(foreign_key),
    TARVO_CODE(check_constraint),
    TARVO_CODE(not_valid),  // NOT NULL and domain checks
    TARVO_CODE(not_valid_for_var),
    TARVO_CODE(arith_except),  // overflow, string truncation
    TARVO_CODE(convert_error),
    TARVO_CODE(string_truncation),
    TARVO_CODE(numeric_out_of_range),
    TARVO_CODE(exception_integer_overflow),
    TARVO_CODE(exception_float_overflow),
    TARVO_CODE(malformed_string),
    TARVO_CODE(transliteration_failed),
    TARVO_CODE(except),  // an exception raised by a trigger
    TARVO_CODE(except2),
    TARVO_CODE(integ_fail),  // a trigger cancelled the row
    TARVO_CODE(read_only_field),
};
#undef TARVO_CODE

const long kConnectionLost[] = {isc_conn_lost,          isc_network_error, isc_net_read_err, isc_net_write_err,
                                isc_lost_db_connection, isc_shutdown,      isc_att_shutdown};
const long kLockConflicts[] = {isc_deadlock, isc_lock_conflict, isc_update_conflict, isc_concurrent_transaction,
                               isc_lock_timeout};

template <typename List, typename Code>
bool Holds(const List& list, long code, Code codeOf) {
  for (const auto& entry : list)
    if (codeOf(entry) == code) return true;
  return false;
}

}  // namespace

const std::vector<const char*>& DatabaseError::RowRefusalNames() {
  static const std::vector<const char*> names = [] {
    std::vector<const char*> n;
    for (const NamedCode& c : kRowRefusals) n.push_back(c.name);
    return n;
  }();
  return names;
}

void DatabaseError::Throw(const std::string& message, long sqlCode, std::vector<long> codes) {
  const long main = codes.empty() ? 0 : codes.front();
  const auto plain = [](long c) { return c; };
  if (Holds(kRowRefusals, main, [](const NamedCode& c) { return c.code; }))
    throw RowRefusedError(message, main, sqlCode, std::move(codes));
  // Only a commit knows it waited for its answer: it throws CommitInDoubtError in place of this.
  if (Holds(kConnectionLost, main, plain)) throw ConnectionLostError(message, main, sqlCode, std::move(codes));
  if (main == isc_io_error) throw IoError(message, main, sqlCode, std::move(codes));
  for (long code : codes)
    if (Holds(kLockConflicts, code, plain)) throw LockConflictError(message, main, sqlCode, std::move(codes));
  throw DatabaseError(message, main, sqlCode, std::move(codes));
}

bool IsRowFault(const std::exception& e) {
  if (dynamic_cast<const TransactionError*>(&e)) return false;
  // A broken rule of the program itself is no fault of the row, nor is the memory it lacks.
  if (dynamic_cast<const std::logic_error*>(&e) || dynamic_cast<const std::bad_alloc*>(&e)) return false;
  if (dynamic_cast<const DatabaseError*>(&e)) return dynamic_cast<const RowRefusedError*>(&e) != nullptr;
  return true;
}

}  // namespace tarvo
