#pragma once
#include <stdexcept>
#include <string>

// A value that cannot be converted: a text that is no integer, a number out of range,
// an invalid floating-point operation. The message is the one the operator reads.
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
