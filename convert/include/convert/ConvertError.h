#pragma once
#include <string>

#include "convert/Error.h"

namespace tarvo {

// A value that cannot be converted: a text that is no integer, a number out of range,
// an invalid floating-point operation. The message is the one the operator reads.
class ConvertError : public tarvo::Error {
 public:
  using tarvo::Error::Error;
};

}  // namespace tarvo
