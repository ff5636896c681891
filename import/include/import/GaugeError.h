#pragma once
#include <stdexcept>
#include <string>

// Raised by the progress gauge when it refuses a value (a maximum below its minimum).
// The message is the one the operator reads in the error report.
class GaugeError : public std::runtime_error {
 public:
  explicit GaugeError(const std::string& message) : std::runtime_error(message) {}
};
