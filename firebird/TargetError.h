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
  long SqlCode() const { return sqlCode_; }

 private:
  long iscCode_;
  long sqlCode_;
};
