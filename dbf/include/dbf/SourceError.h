#pragma once
#include <stdexcept>
#include <string>

// A source table that cannot be opened or read: a missing folder or file, a damaged .DBF,
// a declared field that is missing or of another type, a field whose content is unreadable.
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
