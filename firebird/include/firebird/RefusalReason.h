#pragma once
// Why a record was left out, in the operator's words: a repeated code, a value that is not a
// number, a text or a number too long for its column, a rule of the database... Decided from
// the kind of the failure and, for the database's refusals, from the engine's own codes; the
// failure's own text (the server's, in English) stays beside it in the run's report.
#include <exception>
#include <string>

namespace tarvo {

std::string RefusalReason(const std::exception& e);

}  // namespace tarvo
