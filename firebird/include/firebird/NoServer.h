#pragma once
// Whether a connect failed because no server answered at the address (nothing listens there,
// or the host cannot be reached): the client's network error, not a refusal of a server that
// answered (a wrong password, a database that does not exist).
#include <exception>

namespace tarvo {

bool NoServerAnswered(const std::exception& e);

}  // namespace tarvo
