#pragma once
#include <string>

#include "convert/Error.h"

namespace tarvo {

// A source table that cannot be opened or read: a missing folder or file, a damaged .DBF,
// a declared field that is missing or of another type, a field whose content is unreadable.
class SourceError : public tarvo::Error {
 public:
  using tarvo::Error::Error;
};

}  // namespace tarvo
