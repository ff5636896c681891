#pragma once
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

// A failure of the target layer: its own refusals ("Cannot change while connected",
// "FieldName: X not found", "X is a required field", "Record was not inserted", ...).
class TargetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No client library could be loaded. The message is the system's own text ("Firebird/Interbase
// Client DLL is not installed"); the details say where the library was looked for and what to
// install.
class ClientLibraryMissing : public TargetError {
 public:
  ClientLibraryMissing(const std::string& message, std::string details)
      : TargetError(message), details_(std::move(details)) {}
  const std::string& Details() const { return details_; }

 private:
  std::string details_;
};

// The transaction can no longer be trusted: a statement's change could be neither committed
// nor undone. Nothing more may be written or committed through it.
class TransactionError : public TargetError {
 public:
  using TargetError::TargetError;
};

// A failure that the database reports. The message is
//   "ISC ERROR CODE:<n>\n\nISC ERROR MESSAGE:\n<line>\n<line>..."
// with a line equal to the one before it left out.
class DatabaseError : public TargetError {
 public:
  // `codes`: every error code of the status vector, the main one first.
  DatabaseError(const std::string& message, long iscCode, long sqlCode, std::vector<long> codes = {})
      : TargetError(message), iscCode_(iscCode), sqlCode_(sqlCode), codes_(std::move(codes)) {
    if (codes_.empty()) codes_.push_back(iscCode);
  }
  long IscCode() const { return iscCode_; }
  long SqlCode() const { return sqlCode_; }
  const std::vector<long>& Codes() const { return codes_; }
  bool Has(long code) const { return std::find(codes_.begin(), codes_.end(), code) != codes_.end(); }

  // The connection to the server is gone (network failure, server shut down or killed):
  // nothing more can be written through it.
  bool ConnectionLost() const {
    switch (iscCode_) {
      case 335544648L:  // isc_conn_lost
      case 335544721L:  // isc_network_error
      case 335544726L:  // isc_net_read_err
      case 335544727L:  // isc_net_write_err
      case 335544741L:  // isc_lost_db_connection
      case 335544528L:  // isc_shutdown
      case 335544856L:  // isc_att_shutdown
        return true;
      default:
        return false;
    }
  }

  // The database refused the row itself: a key, foreign key or check constraint, a value its
  // column or a trigger refuses, a required field. Any other failure (an I/O error such as a
  // full disk, a lost or shut-down connection, memory, a lock held by another connection) is
  // a fault of the database or the connection, which no later row escapes either.
  bool RowRefused() const {
    switch (iscCode_) {
      case 335544665L:  // isc_unique_key_violation
      case 335544349L:  // isc_no_dup
      case 335544466L:  // isc_foreign_key
      case 335544558L:  // isc_check_constraint
      case 335544347L:  // isc_not_valid (NOT NULL and domain checks)
      case 335544879L:  // isc_not_valid_for_var
      case 335544321L:  // isc_arith_except (overflow, string truncation)
      case 335544334L:  // isc_convert_error
      case 335544914L:  // isc_string_truncation
      case 335544916L:  // isc_numeric_out_of_range
      case 335544779L:  // isc_exception_integer_overflow
      case 335544775L:  // isc_exception_float_overflow
      case 335544849L:  // isc_malformed_string
      case 335544565L:  // isc_transliteration_failed
      case 335544517L:  // isc_except (an exception raised by a trigger)
      case 335544848L:  // isc_except2
      case 335544342L:  // isc_integ_fail (a trigger cancelled the row)
      case 335544359L:  // isc_read_only_field
        return true;
      default:
        return false;
    }
  }

  // Another connection holds a change to the rows (an uncommitted update or delete, a lock).
  bool LockConflict() const {
    for (long code :
         {335544336L /* isc_deadlock */, 335544345L /* isc_lock_conflict */, 335544451L /* isc_update_conflict */,
          335544878L /* isc_concurrent_transaction */, 335544510L /* isc_lock_timeout */})
      if (Has(code)) return true;
    return false;
  }

 private:
  long iscCode_;
  long sqlCode_;
  std::vector<long> codes_;
};
