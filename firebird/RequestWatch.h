#pragma once
// The watch over the requests a connection waits on: a request the server does not answer in
// time, or one the operator asked to stop while it waits, is cancelled with the client's own
// cancel call, and, when even that gets no answer (a link that froze), the client's side of
// the connection is closed so that the waiting call returns.
#include <ibase.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "firebird/IB_Components.h"

namespace tarvo::firebird {

// Marks the request the calling thread waits on, for the watch of its connection. Requests
// are made on one thread, so one mark serves the process.
class ServerWait {
 public:
  explicit ServerWait(isc_db_handle db) noexcept;
  ~ServerWait();
  ServerWait(const ServerWait&) = delete;
  ServerWait& operator=(const ServerWait&) = delete;
};

class RequestWatch {
 public:
  RequestWatch(isc_db_handle db, TIB_RequestWatch settings);
  ~RequestWatch();  // stops the watch's thread
  RequestWatch(const RequestWatch&) = delete;
  RequestWatch& operator=(const RequestWatch&) = delete;

  TIB_Cancel Reason() const { return reason_.load(); }
  // Taken under the watch's lock: once it returns, no cancel for a stop is on its way, so a
  // detach that follows can never meet one sent for the request before it.
  void SetStoppable(bool stoppable) {
    const std::lock_guard<std::mutex> lock(mutex_);
    stoppable_.store(stoppable);
  }

 private:
  void Watch();

  isc_db_handle db_;
  TIB_RequestWatch settings_;
  std::atomic<TIB_Cancel> reason_{TIB_Cancel::None};
  std::atomic<bool> stoppable_{true};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace tarvo::firebird
