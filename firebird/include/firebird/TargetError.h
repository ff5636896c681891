#pragma once
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "convert/Error.h"

namespace tarvo {

// A failure of the target layer: its own refusals ("Cannot change while connected",
// "FieldName: X not found", "X is a required field", "Record was not inserted", ...).
class TargetError : public tarvo::Error {
 public:
  using tarvo::Error::Error;
};

// No client library could be loaded. The message is the system's own text ("Firebird/Interbase
// Client DLL is not installed"); the details say where the library was looked for and what to
// install; Advice says, in one line of the operator's language, that the Firebird 3 client
// (64-bit) was not found here and what to install.
class ClientLibraryMissing : public TargetError {
 public:
  ClientLibraryMissing(const std::string& message, std::string details, std::string advice)
      : TargetError(message), details_(std::move(details)), advice_(std::move(advice)) {}
  const std::string& Details() const { return details_; }
  const std::string& Advice() const { return advice_; }

 private:
  std::string details_;
  std::string advice_;
};

// Looks for the client library and loads it (it stays loaded for the connections to come), so
// that a machine without it is told so before anything is asked of the operator. Throws
// ClientLibraryMissing when no candidate library loads.
void LoadClientLibrary();

// The transaction can no longer be trusted: a statement's change could be neither committed
// nor undone. Nothing more may be written or committed through it.
class TransactionError : public TargetError {
 public:
  using TargetError::TargetError;
};

// A failure that the database reports. The message is
//   "ISC ERROR CODE:<n>\n\nISC ERROR MESSAGE:\n<line>\n<line>..."
// with a line equal to the one before it left out. Its kind is its type, decided once, where the
// status vector is read (Throw): a caller catches the kinds it handles by their types.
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

  // The names, as the client's error list and procedural SQL's GDSCODE spell them, of the
  // refusals that make a row's failure a RowRefusedError, in the order of their codes' list.
  static const std::vector<const char*>& RowRefusalNames();

  // Throws the error of the kind its codes say: the main code decides a lost connection, a
  // refused row and an I/O failure; a lock conflict may come under a general code ("update
  // conflicts with concurrent update"), so any of the codes decides it.
  [[noreturn]] static void Throw(const std::string& message, long sqlCode, std::vector<long> codes);

 private:
  long iscCode_;
  long sqlCode_;
  std::vector<long> codes_;
};

// The connection to the server is gone (network failure, server shut down or killed): nothing
// more can be written through it.
class ConnectionLostError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// The connection went while a commit waited for its answer: the commit may have been carried out
// or not, and nothing here can tell. Thrown by the commit in place of ConnectionLostError, and no
// kind of it: a caller that handles a lost connection must not take a commit in doubt for one.
class CommitInDoubtError : public DatabaseError {
 public:
  explicit CommitInDoubtError(const ConnectionLostError& lost) : DatabaseError(lost) {}
};

// The database refused the row itself: a key, foreign key or check constraint, a value its
// column or a trigger refuses, a required field.
class RowRefusedError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// Another connection holds a change to the rows or a reservation of the table.
class LockConflictError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// The server could not read or write the database's files (a full disk, a file it may not
// write).
class IoError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// Whether `e` is a fault of one row, which a table whose refused rows are left out survives:
// the database refused the row, or the row's own values or checks failed before or after its
// insert (a value its column refuses, "Record was not inserted"). A fault of the database, the
// connection or the transaction is none: every later row would meet it too.
bool IsRowFault(const std::exception& e);

}  // namespace tarvo
