#pragma once
#include <stdexcept>
#include <string>

namespace tarvo {

// The root of the program's own errors: a value that cannot be converted (ConvertError), a
// source table that cannot be read (SourceError), a refusal of the target layer or of the
// database (TargetError and its kinds), a gauge that refuses a value (GaugeError). The message
// is the one the operator reads.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tarvo
