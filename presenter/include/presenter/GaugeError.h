#pragma once
#include <string>

#include "convert/Error.h"

namespace tarvo {

// Raised by the progress gauge when it refuses a value (a maximum below its minimum).
// The message is the one the operator reads in the error report.
class GaugeError : public tarvo::Error {
 public:
  explicit GaugeError(const std::string& message) : tarvo::Error(message) {}
};

}  // namespace tarvo
