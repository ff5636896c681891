#pragma once
// The client library's answers changed on the way back, through the Firebird layer's own table
// of its functions: an answer lost, a request seen before it goes.
#include <ibase.h>

#include <cstring>

#include "FbClientHooks.h"

namespace tarvo::test {

using tarvo::firebird::FbClient;

// Puts `replacement` in place of one function of the client's table for as long as it lives.
template <typename Function>
class ClientWrapper {
 public:
  ClientWrapper(Function FbClient::*member, Function replacement)
      : member_(member), saved_(tarvo::firebird::ClientTableForMeasuring().*member) {
    real = saved_;
    tarvo::firebird::ClientTableForMeasuring().*member_ = replacement;
  }
  ~ClientWrapper() { tarvo::firebird::ClientTableForMeasuring().*member_ = saved_; }
  ClientWrapper(const ClientWrapper&) = delete;
  ClientWrapper& operator=(const ClientWrapper&) = delete;

  static inline Function real = nullptr;

 private:
  Function FbClient::*member_;
  Function saved_;
};

// The status vector of an answer that never came back.
inline void LoseTheAnswer(ISC_STATUS* status) {
  static const char host[] = "127.0.0.1";
  const ISC_STATUS lost[] = {isc_arg_gds, isc_network_error, isc_arg_string, reinterpret_cast<ISC_STATUS>(host),
                             isc_arg_gds, isc_net_read_err,  isc_arg_end};
  std::memcpy(status, lost, sizeof lost);
}

}  // namespace tarvo::test
