#pragma once
#include <stdexcept>
#include <string>

// A failure of the target layer: its own refusals ("Cannot change while connected",
// "FieldName: X not found", "X is a required field", "Record was not inserted", ...).
class TargetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure that the database reports. The message is
//   "ISC ERROR CODE:<n>\n\nISC ERROR MESSAGE:\n<line>\n<line>..."
// with a line equal to the one before it left out.
class DatabaseError : public TargetError {
 public:
  DatabaseError(const std::string& message, long iscCode, long sqlCode)
      : TargetError(message), iscCode_(iscCode), sqlCode_(sqlCode) {}
  long IscCode() const { return iscCode_; }
  long SqlCode() const { return sqlCode_; }

 private:
  long iscCode_;
  long sqlCode_;
};
