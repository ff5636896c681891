#include "RequestWatch.h"

#include "FbClient.h"

namespace tarvo::firebird {
namespace {

using Clock = std::chrono::steady_clock;

// The request waiting now: its connection, and since when (0: none).
std::atomic<isc_db_handle> waitingOn{0};
std::atomic<Clock::rep> waitingSince{0};

constexpr std::chrono::milliseconds kLookEvery{50};

}  // namespace

ServerWait::ServerWait(isc_db_handle db) noexcept {
  waitingOn.store(db);
  waitingSince.store(Clock::now().time_since_epoch().count());
}

ServerWait::~ServerWait() {
  waitingSince.store(0);
  waitingOn.store(0);
}

RequestWatch::RequestWatch(isc_db_handle db, TIB_RequestWatch settings)
    : db_(db), settings_(std::move(settings)), thread_([this] { Watch(); }) {}

RequestWatch::~RequestWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void RequestWatch::Watch() {
  Clock::rep cancelledWait = 0;  // the wait the cancel call was sent for
  Clock::time_point cancelledAt{};
  bool closed = false;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, kLookEvery, [this] { return ending_; })) {
    const Clock::rep since = waitingSince.load();
    if (since == 0 || waitingOn.load() != db_ || closed) continue;
    const Clock::time_point now = Clock::now();
    isc_db_handle db = db_;
    ISC_STATUS_ARRAY status{};
    if (cancelledWait == since) {
      // The server took no notice of the cancel (or never got it): the waiting call returns
      // only once the client's side of the connection is closed.
      if (now - cancelledAt >= settings_.cancelGrace) {
        Client().cancel_operation(status, &db, fb_cancel_abort);
        closed = true;
      }
      continue;
    }
    TIB_Cancel why = TIB_Cancel::None;
    if (settings_.noAnswer.count() > 0 && now - Clock::time_point(Clock::duration(since)) >= settings_.noAnswer)
      why = TIB_Cancel::NoAnswer;
    else if (stoppable_.load() && settings_.stopAsked && settings_.stopAsked()) why = TIB_Cancel::Stopped;
    if (why == TIB_Cancel::None) continue;
    if (reason_.load() == TIB_Cancel::None) reason_.store(why);
    Client().cancel_operation(status, &db, fb_cancel_raise);
    cancelledWait = since;
    cancelledAt = now;
  }
}

}  // namespace tarvo::firebird
